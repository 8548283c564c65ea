#pragma once
// Every failure the protocol client raises. One base, so callers can catch them all; distinct
// kinds, so callers can tell a time-out from a refusal from a body that did not decode.

#include <memory>
#include <stdexcept>
#include <string>

namespace grivvet::protocol {

struct SignInException;

class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A JSON value of the wrong kind, or a required field without a value.
class TypeError : public ProtocolError {
 public:
  using ProtocolError::ProtocolError;
};

// Text that does not read as what it must be: JSON, a UUID, a date-time, a class name.
class FormatError : public ProtocolError {
 public:
  using ProtocolError::ProtocolError;
};

// A value nested deeper than any record goes; refused before it can exhaust the stack. Not a
// FormatError on purpose: class-name dispatch must not retry such a value another way.
class NestingTooDeepError : public ProtocolError {
 public:
  using ProtocolError::ProtocolError;
};

// A requested type that no reader knows.
class TypeNotFoundError : public ProtocolError {
 public:
  using ProtocolError::ProtocolError;
};

// A value outside an enumeration (a species name that is not one of the twenty).
class ArgumentError : public ProtocolError {
 public:
  using ProtocolError::ProtocolError;
};

// A value that cannot be written; the call is not sent.
class EncodingError : public ProtocolError {
 public:
  using ProtocolError::ProtocolError;
};

// A call the server answered with a status other than 200, or that could not use a connection
// (statusCode -1).
class ServerCallError : public ProtocolError {
 public:
  ServerCallError(std::string message, int statusCode)
      : ProtocolError(std::move(message)), statusCode_(statusCode) {}
  int statusCode() const { return statusCode_; }

 private:
  int statusCode_;
};

// The connection or the answer's headers did not come within their time limit.
class TimeoutError : public ProtocolError {
 public:
  using ProtocolError::ProtocolError;
};

class TlsError : public ProtocolError {
 public:
  using ProtocolError::ProtocolError;
};

// A malformed HTTP exchange (bad status line, broken chunking and the like).
class HttpProtocolError : public ProtocolError {
 public:
  using ProtocolError::ProtocolError;
};

// An answer body that is not UTF-8.
class InvalidUtf8Error : public ProtocolError {
 public:
  using ProtocolError::ProtocolError;
};

// An exception record of the sign-in module that the server sent as the body of a failed call.
class AuthException : public ProtocolError {
 public:
  explicit AuthException(const SignInException& record);
  const SignInException& record() const { return *record_; }

 private:
  std::shared_ptr<const SignInException> record_;
};

}  // namespace grivvet::protocol
