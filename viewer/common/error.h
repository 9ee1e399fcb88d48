// The one kind of failure inside kxview: a message for the user, which
// says what went wrong and what to do. main() prints it and exits with
// status 2. Nothing of it ever crosses into the filter: the functions the
// filter calls back (file functions, sinks) record failures instead.
#pragma once

#include <stdexcept>
#include <string>

namespace kxv::viewer {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Exit statuses of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNotFound = 1;  // search: no hit
inline constexpr int kExitFailure = 2;   // an error or a usage error

}  // namespace kxv::viewer
