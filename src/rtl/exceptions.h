// The exception classes through which every failure of the program travels, each with the exact
// message the user is shown. Standard library only: no window code may be needed to raise them.
#pragma once

#include <stdexcept>
#include <string>

namespace rtl {

// Base of every failure the program reports; Message() is the user-visible text (UTF-8).
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};

// A text that is not a number; the message names the text.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A result beyond the double range.
class EOverflow : public Exception {
public:
  EOverflow() : Exception("浮動小数点数のオーバーフロー") {}
};

// A finite non-zero value divided by zero.
class EZeroDivide : public Exception {
public:
  EZeroDivide() : Exception("0 による浮動小数点数除算") {}
};

// An operation without a defined result: 0 / 0, ∞ − ∞, 0 × ∞, a comparison with NaN.
class EInvalidOp : public Exception {
public:
  EInvalidOp() : Exception("不正な浮動小数点数演算命令") {}
};

// Memory ran out in the middle of a command.
class EOutOfMemory : public Exception {
public:
  EOutOfMemory() : Exception("メモリが足りません") {}
};

// A silent abort: the error display drops it without a message.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};

// The text the error display shows for a message: "." is appended when the message is not empty
// and its last character (a UTF-8 code point) sorts after ".".
std::string DisplayMessage(const std::string& message);

}  // namespace rtl
