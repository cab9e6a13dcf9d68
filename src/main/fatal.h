#pragma once
// The report of a failure the installer cannot go on from: the thread's name, where it arose and
// the message on standard error, then exit code 101.
#include <source_location>
#include <string_view>

namespace nelvo::shell {

[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace nelvo::shell
