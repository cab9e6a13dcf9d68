/*
 * Checks which event names are accepted and how the hub carries an event to pages and native
 * listeners. The hub tests register listeners, emit with a list of page targets, then compare what
 * the targets and the native listeners recorded. The records and the id counter live in the
 * fixture, so each hub test starts with empty records and a counter at zero.
 */
#include <gtest/gtest.h>

#include "webview/events.h"

namespace webview {
namespace {

TEST(EventName, FollowsTheRule) {
  for (const char* name : {"win-max", "progress", "a/b:c_d-1", "Z9"}) {
    EXPECT_TRUE(is_valid_event_name(name)) << name;
  }
  for (const char* name : {"", "win max", "a.b", "é", "a\"b", "a;b", "x\n"}) {
    EXPECT_FALSE(is_valid_event_name(name)) << name;
  }
}

// Pages that record the scripts they are given, one of them failing on demand.
struct Pages {
  std::vector<std::string> seen;
  // The callbacks write to this object, so it must outlive the list. With the default argument no
  // label matches and all three deliveries succeed.
  std::vector<PageTarget> targets(const std::string& failing = "") {
    std::vector<PageTarget> list;
    for (std::string label : {"a", "b", "c"}) {
      list.push_back({label, [this, label, failing](const std::string& script) -> status::Status {
                        // Returning before the record is made keeps a failed page out of `seen`.
                        if (label == failing) return status::Error{"page " + label + " is gone"};
                        seen.push_back(label + ": " + script);
                        return {};
                      }});
    }
    return list;
  }
};

class EventHubTest : public ::testing::Test {
 protected:
  // The counter must stay declared before the hub, which is constructed from it.
  std::atomic<std::uint64_t> ids{0};
  EventHub hub{ids};
  Pages pages;
  std::vector<std::string> natives;
  void listen_natively(const char* name) {
    hub.listen_native(name, [this](std::string_view event, std::string_view payload) {
      natives.push_back(std::string(event) + "=" + std::string(payload));
    });
  }
};

TEST_F(EventHubTest, DeliversToListeningPagesThenNativeListeners) {
  hub.listen_page("a", "progress");
  hub.listen_page("c", "progress");
  hub.listen_page("b", "other");
  listen_natively("progress");
  listen_natively("other");
  // Page b listens to another event and is skipped. The name goes into the script as a quoted
  // string, the payload as bare JSON.
  ASSERT_TRUE(hub.emit("progress", R"({"pct":5})", pages.targets()));
  EXPECT_EQ(pages.seen, (std::vector<std::string>{
                            R"(a: window.__webview__.__dispatch("progress", {"pct":5});)",
                            R"(c: window.__webview__.__dispatch("progress", {"pct":5});)"}));
  EXPECT_EQ(natives, std::vector<std::string>{R"(progress={"pct":5})"});
}

TEST_F(EventHubTest, FirstFailedDeliveryStopsTheRest) {
  for (const char* page : {"a", "b", "c"}) hub.listen_page(page, "e");
  listen_natively("e");
  // Page a is served, b fails and c is not reached, which leaves one script recorded.
  status::Status sent = hub.emit("e", "1", pages.targets("b"));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "page b is gone");
  EXPECT_EQ(pages.seen.size(), 1u);
  EXPECT_TRUE(natives.empty());
}

TEST_F(EventHubTest, RefusesBadNamesAndPayloads) {
  hub.listen_page("a", "e");
  status::Status bad_name = hub.emit("e e", "1", pages.targets());
  ASSERT_FALSE(bad_name);
  EXPECT_EQ(bad_name.error(), "invalid event name: e e");
  // Put into the script as it is, this payload would end the call early: __dispatch("e", 1);
  // alert(1);
  status::Status bad_payload = hub.emit("e", "1); alert(1", pages.targets());
  ASSERT_FALSE(bad_payload);
  EXPECT_EQ(bad_payload.error(), "invalid event payload: not JSON");
  EXPECT_TRUE(pages.seen.empty());
}

TEST_F(EventHubTest, UnlistenAndForgetStopDelivery) {
  std::uint64_t first = hub.listen_page("a", "e");
  hub.listen_page("b", "e");
  std::uint64_t native = hub.listen_native("e", [](auto, auto) { FAIL(); });
  EXPECT_FALSE(hub.unlisten_page("b", first));  // only its own page may drop it
  EXPECT_TRUE(hub.unlisten_page("a", first));
  hub.forget_page("b");
  EXPECT_TRUE(hub.unlisten_native(native));
  // With no listener left, emitting still succeeds.
  ASSERT_TRUE(hub.emit("e", "null", pages.targets()));
  EXPECT_TRUE(pages.seen.empty());
  EXPECT_LT(first, native);  // ids come from the one counter
}

}  // namespace
}  // namespace webview
