#pragma once
// Refusals of the stand-in, each mapped to its HTTP status by the server.

#include <stdexcept>
#include <string>

namespace grivvet::standin {

class Refusal : public std::runtime_error {
 public:
  Refusal(int status, std::string message)
      : std::runtime_error(std::move(message)), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The state file given at start cannot be read. It is left untouched.
class StateFileError : public std::runtime_error {
 public:
  StateFileError(const std::string& path, const std::string& why)
      : std::runtime_error("the state file " + path + " cannot be read (" + why +
                           "). It was left as it is: move it away (or delete it) to start with "
                           "an empty state, or put back a good copy.") {}
};

inline Refusal badRequest(std::string m) {
  return Refusal(400, std::move(m));
}
inline Refusal unauthorized() {
  return Refusal(401, "");
}
inline Refusal forbidden() {
  return Refusal(403, "");
}
inline Refusal notFound(std::string m = "") {
  return Refusal(404, std::move(m));
}

}  // namespace grivvet::standin
