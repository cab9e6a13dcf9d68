#pragma once
// The report of a failure a program cannot go on from, on standard error:
//   thread 'NAME' failed at FILE:LINE:
//   MESSAGE
// NAME is "main" on the main thread, else the thread's own name.
#include <string>
#include <string_view>

namespace webview {

// Writes the report and flushes it. Allocates nothing, so it can report exhausted memory.
// The builtins stand in for std::source_location, which clang 14 cannot give with libstdc++ 12.
void report_failure(std::string_view message, const char* file = __builtin_FILE(),
                    unsigned line = __builtin_LINE());

// Writes the report, then ends the process with exit code 101.
[[noreturn]] void fatal(std::string_view message, const char* file = __builtin_FILE(),
                        unsigned line = __builtin_LINE());

// The debug form of the system error `code`: Os { code: 11, message: "Resource temporarily
// unavailable" }.
std::string os_error_debug(int code);

}  // namespace webview
