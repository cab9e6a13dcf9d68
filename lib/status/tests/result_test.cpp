#include "status/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(Prefixed, PutsTheStepInFrontOfTheCause) {
  EXPECT_EQ(status::prefixed("mkdir: ", "File exists (os error 17)").text,
            "mkdir: File exists (os error 17)");
  EXPECT_EQ(status::prefixed("copy a b: ", "").text, "copy a b: ");
  EXPECT_EQ(status::prefixed("", "unsafe path").text, "unsafe path");
  EXPECT_EQ(status::prefixed("zip: ", status::Error{"i/o error"}).text, "zip: i/o error");
}

TEST(Result, HoldsAValueOrAnError) {
  status::Result<std::unique_ptr<int>> value(std::make_unique<int>(7));
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(**value, 7);
  std::unique_ptr<int> moved = std::move(value).value();
  EXPECT_EQ(*moved, 7);

  status::Result<int> failed(status::Error{"zip: unsafe path"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "zip: unsafe path");
  EXPECT_EQ(std::move(failed).take_error().text, "zip: unsafe path");

  status::Status done;
  EXPECT_TRUE(done.ok());
  status::Status refused(status::Error{"tmp: x"});
  EXPECT_EQ(refused.error(), "tmp: x");
}

// Each wrong access aborts with its line on standard error, never returns something made up.
TEST(ResultDeathTest, WrongAccessAbortsWithItsMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const status::Result<std::string> failed(status::Error{"mkdir: File exists (os error 17)"});
  const status::Result<std::string> value(std::string("x"));
  const status::Status success;
  EXPECT_DEATH((void)failed.value(), "status::Result: value\\(\\) of an error: mkdir: File exists");
  EXPECT_DEATH((void)*failed, "value\\(\\) of an error");
  EXPECT_DEATH((void)failed->size(), "value\\(\\) of an error");
  EXPECT_DEATH((void)value.error(), "status::Result: error\\(\\) of a value");
  EXPECT_DEATH((void)status::Result<std::string>(value).take_error(), "error\\(\\) of a value");
  EXPECT_DEATH((void)success.error(), "status::Result: error\\(\\) of a success");
  EXPECT_DEATH((void)status::Status().take_error(), "error\\(\\) of a success");
}

}  // namespace
