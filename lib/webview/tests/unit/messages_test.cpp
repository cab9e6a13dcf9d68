// A page's messages through the core alone: the checks, the routing and the event plug-in, with a
// backend that has no windows.
#include <gtest/gtest.h>

#include "core/app_state.h"

namespace webview {
namespace {

// Posted jobs run inside the call that posts them, and the current thread passes for the loop
// thread, so an answer that goes through the loop is ready when receive_message returns.
class WindowlessApp final : public detail::AppState {
 public:
  bool on_loop_thread_impl() const override { return true; }
  status::Status post_impl(std::function<void()> job) override {
    job();
    return {};
  }
  int run_impl() override { return 0; }
  status::Status exit_impl(int) override { return {}; }
  status::Status open_impl() override { return {}; }
  status::Status create_window_impl(const WindowConfig&) override { return {}; }
  std::optional<Window> window_impl(std::string_view) const override { return std::nullopt; }
  std::vector<std::string> window_labels_impl() const override { return {}; }
  std::vector<PageTarget> pages_impl() const override { return {}; }
};

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    app->key = "k";
    // The handler knows one command; returning false for another is what becomes "Command wave not
    // found".
    app->handler = [](Invocation& call) {
      if (call.command() != "greet") return false;
      // The answer is JSON text, so the quotes belong to it.
      call.resolve("\"hello " + call.webview_label() + "\"");
      return true;
    };
    // Listening is granted to "main", while unlisten gets no entry and is therefore refused.
    app->permissions.allowed[std::string(kListenCommand)] = {Grant{true, {"main"}, {}}};
  }

  // The answer the page gets for `message` from the window "main".
  std::string answer(const std::string& message, bool local = true) {
    // The callback writes to this local, so the answer has to arrive before the function returns.
    // No call at all and a call without text both come out as "(none)".
    std::optional<std::string> answered;
    Responder responder([&](std::optional<std::string> text) { answered = std::move(text); });
    detail::receive_message(*app, message, Caller{local, "main", "main"}, std::move(responder));
    return answered.value_or("(none)");
  }

  std::shared_ptr<WindowlessApp> app = std::make_shared<WindowlessApp>();
};

// "greet" has no permission entry, yet a local caller gets through while the same message from a
// non-local one is refused. The bad event name comes with the permitted listen command, so there
// the refusal is about the name.
TEST_F(Messages, AreCheckedAndRouted) {
  auto rejected = [](const std::string& error) {
    return answer_json(false, nlohmann::json(error).dump());
  };
  struct Case {
    std::string message;
    bool local;
    std::string expected;
  } cases[] = {
      {"[", true, rejected("invalid bridge message: not JSON")},
      {R"({"cmd":"greet","args":{},"key":"k"})", true, answer_json(true, "\"hello main\"")},
      {R"({"cmd":"greet","args":{},"key":"x"})", true, rejected("invalid bridge key")},
      {R"({"cmd":"greet","args":{},"key":"k"})", false,
       rejected("Command greet not allowed by ACL")},
      {R"({"cmd":"wave","args":{},"key":"k"})", true, rejected("Command wave not found")},
      {R"({"cmd":"plugin:event|unlisten","args":{},"key":"k"})", true,
       rejected("Command plugin:event|unlisten not allowed by ACL")},
      {R"({"cmd":"plugin:event|listen","args":{"event":"a b"},"key":"k"})", true,
       rejected("invalid event name: a b")},
  };
  for (const Case& c : cases) EXPECT_EQ(answer(c.message, c.local), c.expected) << c.message;
}

TEST_F(Messages, ListenRegistersThePageWithTheEventHub) {
  std::string listened =
      answer(R"({"cmd":"plugin:event|listen","args":{"event":"ping"},"key":"k"})");
  // The listener's id is left open, so the test compares the start of the answer; rfind with
  // position 0 matches there or nowhere.
  EXPECT_EQ(listened.rfind(R"({"ok":true,"value":)", 0), 0u) << listened;
  EXPECT_TRUE(app->events.page_listens("main", "ping"));
  EXPECT_FALSE(app->events.page_listens("other", "ping"));
}

}  // namespace
}  // namespace webview
