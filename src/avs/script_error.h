// The one error type of the script host: a message and the script line it
// belongs to (0 when no line applies, e.g. an unreadable file).
#pragma once

#include <stdexcept>
#include <string>

namespace qs::avs {

class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

}  // namespace qs::avs
