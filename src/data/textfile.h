// Reading a whole text file for the program's readers (a measured curve, the window's row list):
// one set of checks, one size limit and one set of messages for every file the program reads.
// Standard library and rtl's exceptions only: no Qt, so the batch command reads the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/exceptions.h"

namespace data {

// The largest file ReadTextFile reads: 64 MiB, some three million rows of a scan, far beyond any
// measurement. A larger file is refused before it is read, so a wrong choice (a disk image, a
// video) fails at once instead of filling memory.
inline constexpr std::uintmax_t kTextFileLimit = std::uintmax_t{64} << 20;

// The reason given for bytes that are no UTF-8 text (a NUL byte, a malformed sequence).
inline constexpr std::string_view kNotUtf8Text = "UTF-8 のテキストではありません";

// A file that cannot be read: "ファイル 'path' を読み込めません: reason". The path is shown as
// the caller passes it.
class EFileRead : public rtl::Exception {
public:
  EFileRead(const std::string& path, std::string_view reason);
};

// The bytes of the file at path, unchanged. Throws EFileRead with the reason: the file is missing,
// a folder, not a regular file (a device or a pipe, which has no size and may never end), cannot
// be opened or read (with the system's reason in parentheses), or is larger than kTextFileLimit.
std::string ReadTextFile(const std::string& path);

// Whether two paths name one file however they are spelt (relative or absolute, through "./" or
// "..", through a symbolic link): the same device and inode. Paths that cannot be examined (a
// file that is missing) are compared as normalised absolute paths.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace data
