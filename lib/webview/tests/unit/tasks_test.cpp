/*
 * Checks tasks, from start to joined result, and the responder that carries a command's answer.
 * Task failures come back as error texts built from the task's id, so the tests assemble the
 * expected text from the handle. Where threads have to meet, promises and futures set the order
 * instead of sleeps.
 */
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "webview/responder.h"
#include "webview/tasks.h"

namespace webview {
namespace {

TEST(QuoteDebug, EscapesLikeADebugString) {
  struct Case {
    // A std::string with an explicit length can hold the zero byte: "nul\0end" is 7 bytes, and a
    // plain C string would stop after 3.
    std::string text;
    const char* quoted;
  } cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("nul\0end", 7), R"("nul\0end")"},
      {"\x1b[0m\x7f", R"("\u{1b}[0m\u{7f}")"},
      {"Привет, мир", R"("Привет, мир")"},
      {"soft\u00adhyphen\u200bzero", R"("soft\u{ad}hyphen\u{200b}zero")"},
      {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},
      {"", R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(tasks::quote_debug(c.text), c.quoted);
}

TEST(Tasks, JoinGivesTheValue) {
  auto task = tasks::spawn([] { return 41 + 1; });
  auto blocking = tasks::spawn_blocking([] { return std::string("done"); });
  auto result = task.join();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, 42);
  auto text = blocking.join();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "done");
  EXPECT_NE(task.id(), blocking.id());
  // Numbering starts at 1 or above, so 0 is not a task's id.
  EXPECT_GE(task.id(), 1u);
}

// An exception derived from std::exception gives its text, quoted and escaped; a thrown int has
// none, so the error ends at "panicked".
TEST(Tasks, PanicsBecomeTheirTexts) {
  auto with_message =
      tasks::spawn_blocking([]() -> int { throw std::runtime_error("no \"disk\"\n"); });
  auto without = tasks::spawn([] { throw 7; });
  auto failed = with_message.join();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "task " + std::to_string(with_message.id()) +
                                R"( panicked with message "no \"disk\"\n")");
  status::Status other = without.join();
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "task " + std::to_string(without.id()) + " panicked");
}

TEST(Tasks, AbortBeforeStartCancels) {
  // Every worker thread waits at the gate, so the last task cannot have started when aborted.
  std::promise<void> gate;
  // Shared, because each of the waiting tasks needs its own copy to wait on.
  std::shared_future<void> open = gate.get_future().share();
  std::vector<tasks::JoinHandle<void>> busy;
  // hardware_concurrency may return 0 when the count is unknown; the maximum still starts one
  // task.
  for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
    busy.push_back(tasks::spawn([open] { open.wait(); }));
  }
  auto queued = tasks::spawn([] { return 1; });
  // The abort has to come before the gate opens, or a freed worker could run the task first.
  queued.abort();
  gate.set_value();
  auto result = queued.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "task " + std::to_string(queued.id()) + " was cancelled");
  for (auto& task : busy) EXPECT_TRUE(task.join());
}

TEST(Tasks, NumbersRiseFromOneCounter) {
  auto first = tasks::spawn([] {});
  auto second = tasks::spawn_blocking([] {});
  auto third = tasks::spawn([] {});
  // Neighbouring numbers hold as long as nothing else starts a task in between.
  EXPECT_EQ(second.id(), first.id() + 1);
  EXPECT_EQ(third.id(), second.id() + 1);
  EXPECT_TRUE(first.join());
  EXPECT_TRUE(second.join());
  EXPECT_TRUE(third.join());
}

TEST(Tasks, OnDoneHandsOnTheResultWithoutWaiting) {
  std::promise<std::string> got;
  auto job = tasks::spawn_blocking([]() -> int { throw std::logic_error("x"); });
  // Joining this outer task waits until the callback is registered, not for the job. The job's
  // result travels through the promise.
  tasks::spawn([job, &got]() mutable {
    job.on_done(
        [&got](status::Result<int> result) { got.set_value(result ? "value" : result.error()); });
  })
      .join()
      .ok();
  auto future = got.get_future();
  // The limit turns a callback that never comes into a failure instead of a hang.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(future.get(), "task " + std::to_string(job.id()) + R"( panicked with message "x")");
}

TEST(Tasks, BlockingCallsRunSideBySide) {
  // Two blocking calls that each wait for the other would never end on a single thread.
  std::promise<void> a, b;
  auto fa = a.get_future();
  auto fb = b.get_future();
  // With a single thread this wait would run out after ten seconds and return false, so the test
  // would fail rather than hang.
  auto first = tasks::spawn_blocking([&] {
    a.set_value();
    return fb.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  });
  auto second = tasks::spawn_blocking([&] {
    b.set_value();
    return fa.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  });
  EXPECT_TRUE(*first.join());
  EXPECT_TRUE(*second.join());
}

TEST(Responder, AnswersOnce) {
  std::vector<std::optional<std::string>> delivered;
  {
    Responder responder([&](std::optional<std::string> answer) { delivered.push_back(answer); });
    // Copies share one answer: resolving through the copy makes the later reject on the original
    // return false.
    Responder copy = responder;
    EXPECT_TRUE(copy.resolve(R"({"a":1})"));
    EXPECT_FALSE(responder.reject("late"));
    EXPECT_TRUE(responder.answered());
  }
  // Counted after both copies are gone, so a second delivery on destruction would show.
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0], R"({"ok":true,"value":{"a":1}})");
}

TEST(Responder, RejectsBadJsonAndReportsADroppedAnswer) {
  std::vector<std::optional<std::string>> delivered;
  auto record = [&](std::optional<std::string> answer) { delivered.push_back(answer); };
  // The broken JSON is turned into a rejection, which uses up the answer; destroying this
  // responder then adds nothing.
  Responder(record).resolve("{oops");
  { Responder unanswered(record); }
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0], R"({"ok":false,"error":"invalid command answer: not JSON"})");
  // A responder destroyed without an answer delivers an empty optional.
  EXPECT_EQ(delivered[1], std::nullopt);
}

}  // namespace
}  // namespace webview
