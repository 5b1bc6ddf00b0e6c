// Exception classes of the program. Every failure is an exception carrying a message:
// loaders raise Exception with a fixed text followed by the file's name, bad picture data
// raises EInvalidGraphic, failed operating-system calls raise EOSError.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// The general exception class: a message and nothing else.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// Picture data that a decoder cannot accept ("Image PCX incorrecte" for PCX).
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A system call that failed; the message carries the error code and the system's text for it.
class EOSError : public Exception {
public:
    EOSError(int code, const std::string& message) : Exception(message), ErrorCode(code) {}
    int ErrorCode;
};

} // namespace platform
