#pragma once
// The report of a failure the installer cannot go on from: the thread's name, where it arose and
// the message on standard error, then exit code 101.
#include <string_view>

namespace nelvo::shell {

// The builtins stand in for std::source_location, which clang 14 cannot give with libstdc++ 12.
[[noreturn]] void fatal(std::string_view message, const char* file = __builtin_FILE(),
                        unsigned line = __builtin_LINE());

}  // namespace nelvo::shell
