#pragma once
// Result<T>: a value, or one line of error text made where the error arose. Errors travel up
// unchanged; no exception crosses a step.
//
// A wrong access is a bug in the caller, never a state to recover from, so it aborts the process
// after one line on standard error, in both Result<T> and Result<void>:
//   value(), operator*, operator-> of an error   "status::Result: value() of an error: <text>"
//   error(), take_error() of a value            "status::Result: error() of a value"
//   error(), take_error() of a success (void)   "status::Result: error() of a success"
// Check ok() first.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace status {

struct Error {
  std::string text;
};

// The error of a step that failed because of `cause`: `prefix` + the cause's text, e.g.
// prefixed("mkdir: ", made.error()) is "mkdir: File exists (os error 17)". The prefix carries
// its own separator, so "copy " + name + ": " and "zip: " are both written as they appear. This
// is the one way a step's error is made from a cause.
inline Error prefixed(std::string_view prefix, std::string_view cause) {
  std::string text;
  text.reserve(prefix.size() + cause.size());
  text.append(prefix).append(cause);
  return Error{std::move(text)};
}
inline Error prefixed(std::string_view prefix, Error cause) {
  cause.text.insert(0, prefix);
  return cause;
}

namespace detail {

[[noreturn]] inline void wrong_access(const char* what, const std::string* error) {
  std::fprintf(stderr, "status::Result: %s%s%s\n", what, error ? ": " : "",
               error ? error->c_str() : "");
  std::abort();
}

}  // namespace detail

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return value_of(*this); }
  const T& value() const& { return value_of(*this); }
  T&& value() && { return std::move(value_of(*this)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return error_of(*this).text; }
  Error take_error() && { return std::move(error_of(*this)); }

 private:
  template <class Self>
  static auto& value_of(Self& self) {
    if (auto* value = std::get_if<0>(&self.state_)) return *value;
    detail::wrong_access("value() of an error", &std::get_if<1>(&self.state_)->text);
  }
  template <class Self>
  static auto& error_of(Self& self) {
    if (auto* error = std::get_if<1>(&self.state_)) return *error;
    detail::wrong_access("error() of a value", nullptr);
  }

  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : failed_(true), error_(std::move(error.text)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const {
    if (!failed_) detail::wrong_access("error() of a success", nullptr);
    return error_;
  }
  Error take_error() && {
    if (!failed_) detail::wrong_access("error() of a success", nullptr);
    return Error{std::move(error_)};
  }

 private:
  bool failed_ = false;
  std::string error_;
};

using Status = Result<void>;

}  // namespace status
