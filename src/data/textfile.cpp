#include "data/textfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace data {
namespace {

// The system's reason for a failed open or read. The common reasons read in the same fixed
// English words whatever the user's locale, as the window has always shown them; any other as
// the C library words it.
std::string SystemReason(int errorNumber) {
  switch (errorNumber) {
    case 0:  // no reason given
      return "Unknown error";
    case EACCES:
      return "Permission denied";
    case EMFILE:
      return "Too many open files";
    case ENOENT:
      return "No such file or directory";
    case ENOSPC:
      return "No space left on device";
    default:
      return std::strerror(errorNumber);
  }
}

struct TFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

EFileRead::EFileRead(const std::string& path, std::string_view reason)
    : rtl::Exception("ファイル '" + path + "' を読み込めません: " + std::string(reason)) {}

std::string ReadTextFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Only a missing file is "missing": a folder without search permission or a loop of links
  // gives the system's own reason.
  if (error && error.value() != ENOENT)
    throw EFileRead(path, "開けません (" + SystemReason(error.value()) + ")");
  if (!fs::exists(status)) throw EFileRead(path, "ファイルがありません");
  if (fs::is_directory(status)) throw EFileRead(path, "フォルダーです");
  // A device or pipe has no size to check and may never end; opening a pipe would wait for
  // its writer.
  if (!fs::is_regular_file(status)) throw EFileRead(path, "通常のファイルではありません");

  errno = 0;
  const std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw EFileRead(path, "開けません (" + SystemReason(errno) + ")");
  const std::string tooLarge = std::to_string(kTextFileLimit >> 20) + " MiB を超えています";
  if (fs::file_size(path, error) > kTextFileLimit && !error) throw EFileRead(path, tooLarge);

  // Read in chunks rather than trusting the size: the file may have grown since it was checked.
  std::string bytes;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  while (true) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kChunk);
    errno = 0;
    const std::size_t got = std::fread(bytes.data() + had, 1, kChunk, file.get());
    bytes.resize(had + got);
    if (std::ferror(file.get()))
      throw EFileRead(path, "読み取りに失敗しました (" + SystemReason(errno) + ")");
    if (bytes.size() > kTextFileLimit) throw EFileRead(path, tooLarge);
    if (got < kChunk) return bytes;
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  if (!error) return same;
  const auto normal = [](const std::string& path) {
    std::error_code ignored;
    return std::filesystem::absolute(path, ignored).lexically_normal();
  };
  return normal(a) == normal(b);
}

}  // namespace data
