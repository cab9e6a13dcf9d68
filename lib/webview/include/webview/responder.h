#pragma once
// The one-shot answer to a page's command. Copies share one answer: the first resolve or reject
// wins, later ones do nothing. Usable from any thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace webview {

class Responder {
 public:
  // What `deliver` receives: the answer as the page interface's JSON text (see answer_json), or
  // nothing when the last copy went away unanswered. Called exactly once, on the answering
  // thread; the backend carries it to the event loop.
  using Deliver = std::function<void(std::optional<std::string> answer)>;

  explicit Responder(Deliver deliver);

  // Fulfils the page's promise with the value of the JSON text `json_text`; text that is not
  // JSON rejects it with "invalid command answer: not JSON" instead. False when already answered.
  bool resolve(std::string_view json_text) const;
  // Rejects the page's promise with `error`. False when already answered.
  bool reject(const nlohmann::json& error) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace webview
