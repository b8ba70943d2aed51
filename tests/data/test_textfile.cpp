// The one way the program reads a file: the bytes come back unchanged, and every refusal names
// the file and its reason in the words the window and tscscan show.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data/textfile.h"

namespace {

namespace fs = std::filesystem;

class ReadTextFile : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) /
              ("textfile_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // A file of size zero bytes that takes no disk space.
  std::string Sparse(const std::string& name, std::uintmax_t size) {
    const std::string path = Write(name, "");
    fs::resize_file(path, size);
    return path;
  }

  // The message ReadTextFile refuses path with.
  static std::string Message(const std::string& path) {
    try {
      data::ReadTextFile(path);
    } catch (const data::EFileRead& e) {
      return e.Message();
    }
    return "read without error";
  }

  static std::string Refusal(const std::string& path, const std::string& reason) {
    return "ファイル '" + path + "' を読み込めません: " + reason;
  }

  fs::path folder_;
};

TEST_F(ReadTextFile, GivesTheBytesUnchanged) {
  // Line ends, a byte order mark, a NUL and bytes that are no UTF-8: judging them is the
  // caller's business.
  const std::string bytes(
      "\xEF\xBB\xBF"
      "a\r\nb\rc\n\0\xff",
      12);
  EXPECT_EQ(data::ReadTextFile(Write("mixed.txt", bytes)), bytes);
  EXPECT_EQ(data::ReadTextFile(Write("empty.txt", "")), "");
}

TEST_F(ReadTextFile, ReadsAFileAtTheLimitWhole) {
  // More than one read's worth, so the pieces must join up in order.
  const std::string path = Sparse("limit.txt", data::kTextFileLimit);
  const std::string bytes = data::ReadTextFile(path);
  ASSERT_EQ(bytes.size(), data::kTextFileLimit);
  EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos);
}

TEST_F(ReadTextFile, RefusalsNameTheFileAndTheReason) {
  const std::string missing = Path("missing.txt");
  EXPECT_EQ(Message(missing), Refusal(missing, "ファイルがありません"));
  const std::string folder = folder_.string();
  EXPECT_EQ(Message(folder), Refusal(folder, "フォルダーです"));
  EXPECT_EQ(Message("/dev/null"), Refusal("/dev/null", "通常のファイルではありません"));
  // Refused before it is opened: opening a pipe would wait for a writer that never comes.
  const std::string pipe = Path("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(Message(pipe), Refusal(pipe, "通常のファイルではありません"));
  // One byte over the limit is refused before a byte is read.
  const std::string huge = Sparse("huge.txt", data::kTextFileLimit + 1);
  EXPECT_EQ(Message(huge), Refusal(huge, "64 MiB を超えています"));
}

TEST_F(ReadTextFile, APathThatCannotBeFollowedGivesTheSystemsReason) {
  // Not "missing": the file may well be there, behind a loop of links or a file named as a folder.
  const std::string loop = Path("loop");
  fs::create_symlink(Path("loop2"), loop);
  fs::create_symlink(loop, Path("loop2"));
  EXPECT_EQ(Message(loop), Refusal(loop, "開けません (Too many levels of symbolic links)"));
  const std::string underFile = Write("plain.txt", "200\n") + "/curve.txt";
  EXPECT_EQ(Message(underFile), Refusal(underFile, "開けません (Not a directory)"));
}

TEST_F(ReadTextFile, AnUnreadableFileGivesTheSystemsReason) {
  const std::string path = Write("locked.txt", "200\n");
  fs::permissions(path, fs::perms::owner_write);
  if (std::ifstream(path).is_open()) GTEST_SKIP() << "the file stays readable (run as root)";
  // In the same words whatever the locale, as the window has always shown it.
  EXPECT_EQ(Message(path), Refusal(path, "開けません (Permission denied)"));
}

}  // namespace
