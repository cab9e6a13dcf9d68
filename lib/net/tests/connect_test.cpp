// The connection deadline, with a clock and attempts of the test's own.
#include "net/connect.h"

#include <gtest/gtest.h>

namespace net {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A clock that moves only when an attempt spends time, and attempts that fail after spending a
// given share of their budget (or succeed when told to).
struct FakeNetwork {
  Clock::time_point now{};
  std::vector<Clock::duration> budgets;
  std::vector<int> succeed_on;  // attempt numbers that connect
  double spend = 1.0;           // share of the budget a failing attempt uses up
  std::string failure = "connection timed out";

  // The callbacks hold `this`, so the FakeNetwork must outlive the connector and stay where it is.
  Connector connector() {
    Connector c;
    c.now = [this] { return now; };
    c.resolve = [this](const std::string&, std::uint16_t) {
      return status::Result<std::vector<Endpoint>>(std::vector<Endpoint>(addresses));
    };
    c.attempt = [this](const Endpoint&, Clock::duration budget) -> status::Result<os::UniqueFd> {
      budgets.push_back(budget);
      // The budget is recorded first, so attempts count from 1, as succeed_on does.
      const int number = int(budgets.size());
      if (std::find(succeed_on.begin(), succeed_on.end(), number) != succeed_on.end()) {
        // A duplicate is a real descriptor of its own; closing it leaves standard input open.
        return os::UniqueFd(dup(0));
      }
      // Scaling by a double gives a floating-point duration, which must be cast back to the
      // clock's type.
      now += std::chrono::duration_cast<Clock::duration>(budget * spend);
      return status::Error{failure};
    };
    return c;
  }
  std::size_t addresses = 1;
};

TEST(ConnectDeadline, HalvesWhatIsLeftWhileSeveralAddressesRemain) {
  FakeNetwork network;
  network.addresses = 3;
  auto result = connect_host(network.connector(), "host", 443);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Connection Failed: Connect error: connection timed out");
  // Each attempt spends its whole budget: 30 s gives 15, the remaining 15 s gives 7.5, and the
  // remaining 7.5 s gives 3.75. The last of several addresses gets half as well, not all that is
  // left.
  EXPECT_EQ(network.budgets,
            (std::vector<Clock::duration>{seconds(15), milliseconds(7500), milliseconds(3750)}));
}

TEST(ConnectDeadline, GivesASingleAddressAllOfIt) {
  FakeNetwork network;
  // Failing without spending time shows that the budget of 30 s comes from the address count
  // alone.
  network.spend = 0.0;
  network.failure = "Connection refused (os error 111)";
  auto result = connect_host(network.connector(), "host", 443);
  EXPECT_EQ(result.error(), "Connection Failed: Connect error: Connection refused (os error 111)");
  EXPECT_EQ(network.budgets, std::vector<Clock::duration>{seconds(30)});
}

TEST(ConnectDeadline, UsesTheFirstAddressThatAccepts) {
  FakeNetwork network;
  network.addresses = 2;
  // The first attempt uses up 15 s, so the second gets half of the other 15 s and connects.
  network.succeed_on = {2};
  auto result = connect_host(network.connector(), "host", 443);
  EXPECT_TRUE(result);
  EXPECT_EQ(network.budgets, (std::vector<Clock::duration>{seconds(15), milliseconds(7500)}));
}

TEST(ConnectDeadline, StopsWhenNoTimeIsLeft) {
  FakeNetwork network;
  network.addresses = 2;
  // The resolver took the whole 30 s.
  Connector connector = network.connector();
  // The copy is needed because the replacement calls it; calling connector.resolve there would
  // recurse.
  auto resolve = connector.resolve;
  connector.resolve = [&](const std::string& host, std::uint16_t port) {
    network.now += seconds(30);
    return resolve(host, port);
  };
  auto result = connect_host(connector, "host", 443);
  // Time spent resolving counts against the deadline, so no address is tried and the error is a
  // time-out, not a failed connection.
  EXPECT_EQ(result.error(), "Network Error: timed out reading response");
  EXPECT_TRUE(network.budgets.empty());
}

// An empty address list and an error from the resolver are separate cases, but both carry the "Dns
// Failed: " prefix.
TEST(ConnectDeadline, ReportsResolverFailures) {
  FakeNetwork network;
  network.addresses = 0;
  EXPECT_EQ(connect_host(network.connector(), "nowhere.test", 443).error(),
            "Dns Failed: No ip address for nowhere.test");
  Connector connector = network.connector();
  connector.resolve = [](const std::string&, std::uint16_t) {
    return status::Result<std::vector<Endpoint>>(status::Error{"Name or service not known"});
  };
  EXPECT_EQ(connect_host(connector, "nowhere.test", 443).error(),
            "Dns Failed: Name or service not known");
}

TEST(SystemConnector, ConnectsAndReportsRefusal) {
  // A port that was just free on 127.0.0.1 refuses at once.
  Connector system = system_connector();
  // Uses the real resolver and real sockets, so nothing may be listening on port 1 of the loopback
  // address.
  auto endpoints = system.resolve("127.0.0.1", 1);
  ASSERT_TRUE(endpoints);
  ASSERT_EQ(endpoints->size(), 1u);
  // connect_any takes a point in time, not a span. The 5 s are an upper limit, as a refusal comes
  // back at once.
  auto result = connect_any(system, *endpoints, system.now() + seconds(5));
  ASSERT_FALSE(result);
  // 111 is the number Linux gives to a refused connection, so the expected text holds on that
  // platform.
  EXPECT_EQ(result.error(), "Connection Failed: Connect error: Connection refused (os error 111)");
}

}  // namespace
}  // namespace net
