/*
 * Turns the outcome of a command into answer text and hands it on once. resolve and reject both go
 * through State::answer, where a flag under the mutex picks the first caller; the destructor of
 * the shared state reports a command left unanswered.
 */
#include "webview/responder.h"

#include "os/mutex.h"
#include "webview/bridge.h"

namespace webview {

struct Responder::State {
  explicit State(Deliver to) : deliver(std::move(to)) {}
  ~State() {
    if (!answered && deliver) deliver(std::nullopt);
  }

  // Hands `answer` on once; false when an answer went before.
  bool answer(std::string text) {
    Deliver to;
    {
      os::MutexLock lock(mutex);
      if (answered) return false;
      answered = true;
      // Moving the function out lets it run after the lock is released, so it may call answered()
      // without a deadlock.
      to = std::move(deliver);
    }
    to(std::move(text));
    return true;
  }

  os::Mutex mutex;
  bool answered OS_GUARDED_BY(mutex) = false;
  Deliver deliver OS_GUARDED_BY(mutex);
};

Responder::Responder(Deliver deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

bool Responder::resolve(std::string_view json_text) const {
  // answer_json pastes the text unchecked, so bad JSON must be caught here. The rejection uses up
  // the one answer.
  if (!nlohmann::json::accept(json_text)) {
    return reject("invalid command answer: not JSON");
  }
  return state_->answer(answer_json(true, json_text));
}

bool Responder::reject(const nlohmann::json& error) const {
  return state_->answer(answer_json(false, error.dump()));
}

bool Responder::answered() const {
  os::MutexLock lock(state_->mutex);
  return state_->answered;
}

}  // namespace webview
