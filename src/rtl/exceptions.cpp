#include "rtl/exceptions.h"

namespace rtl {

namespace {

// The last code point of a UTF-8 text (the text is not empty).
char32_t LastCodePoint(const std::string& text) {
  std::size_t start = text.size() - 1;
  // Step back over continuation bytes (10xxxxxx) to the lead byte of the last character.
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const auto lead = static_cast<unsigned char>(text[start]);
  const std::size_t length = text.size() - start;
  char32_t code = lead;
  if (lead >= 0xF0 && length == 4)
    code = lead & 0x07;
  else if (lead >= 0xE0 && length == 3)
    code = lead & 0x0F;
  else if (lead >= 0xC0 && length == 2)
    code = lead & 0x1F;
  else
    return static_cast<unsigned char>(text.back());  // malformed tail: judge its last byte
  for (std::size_t i = start + 1; i < text.size(); ++i)
    code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return code;
}

}  // namespace

std::string DisplayMessage(const std::string& message) {
  if (!message.empty() && LastCodePoint(message) > U'.') return message + ".";
  return message;
}

}  // namespace rtl
