// The page interface script run in node against a stand-in of WebKit's message channel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "webview/bridge.h"

namespace webview {
namespace {

// The channel answers as the native side would, recording what the page sent.
constexpr std::string_view kHarness = R"JS(
const sent = [];
let answer = () => ({ ok: true, value: null });
globalThis.window = { webkit: { messageHandlers: { __webview__: {
  postMessage(message) {
    structuredClone(message);  // WebKit copies the message the same way
    sent.push(message);
    return Promise.resolve(JSON.stringify(answer(message)));
  },
} } } };
globalThis.console.error = () => {};
eval(SCRIPT);
const api = window.__webview__;
eval(SCRIPT);  // a second run keeps the first interface
(async () => {
  const out = { same: window.__webview__ === api, frozen: Object.isFrozen(api), os: api.os };
  answer = (m) => m.cmd === 'echo' ? { ok: true, value: m.args } : { ok: false, error: { code: 1 } };
  out.value = await api.invoke('echo', { a: [1, 'b'] });
  out.noArgs = await api.invoke('echo');
  out.error = await api.invoke('bad').then(() => 'resolved', (e) => e);
  out.badArgs = await api.invoke('echo', { f() {} }).then(() => 'resolved', (e) => e.name);
  out.keys = [...new Set(sent.map((m) => m.key))];
  let id = 40;
  answer = (m) => ({ ok: true, value: m.cmd === 'plugin:event|listen' ? ++id : null });
  const seen = [];
  await api.listen('e', () => { throw new Error('a failing handler'); });
  const unlisten = await api.listen('e', (event) => seen.push(event));
  api.__dispatch('e', { p: 1 });
  api.__dispatch('other', 2);
  await unlisten();
  api.__dispatch('e', 3);
  out.seen = seen;
  out.listen = sent.find((m) => m.cmd === 'plugin:event|listen').args;
  out.unlisten = sent[sent.length - 1];
  console.log(JSON.stringify(out));
})();
)JS";

// The harness and the script under test go into one temporary file. Node runs it and prints a
// single JSON object, whose fields are checked one by one below.
TEST(PageInterface, InvokesListensAndUnlistensThroughTheChannel) {
  std::string script = bridge_script("0123456789abcdefghij", "linux", kBridgeChannel);
  // The process id keeps test processes running side by side from sharing a file.
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("webview-page-interface-" + std::to_string(getpid()) + ".js");
  {
    std::ofstream out(file);
    // Dumping the script as a JSON string gives a valid JavaScript literal, so the harness can
    // hand the whole text to eval, quotes and line breaks included.
    out << "const SCRIPT = " << nlohmann::json(script).dump() << ";\n" << kHarness;
  }
  // The timeout ends a node that hangs. Errors join the output so that a failed parse can show
  // them; the harness mutes console.error, as extra text would spoil the JSON.
  std::string command = "timeout 30 node " + file.string() + " 2>&1";
  std::string output;
  if (FILE* node = popen(command.c_str(), "r")) {
    char chunk[4096];
    while (std::size_t got = fread(chunk, 1, sizeof chunk, node)) output.append(chunk, got);
    pclose(node);
  }
  std::filesystem::remove(file);
  // Parsing without exceptions yields a discarded value on bad text, and also on the empty output
  // left when node could not be run.
  nlohmann::json result = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(result.is_discarded()) << "node said: " << output;
  EXPECT_EQ(result["same"], true);
  EXPECT_EQ(result["frozen"], true);
  EXPECT_EQ(result["os"], "linux");
  EXPECT_EQ(result["value"], nlohmann::json({{"a", {1, "b"}}}));
  // The echo shows that a call without arguments sends an empty object.
  EXPECT_EQ(result["noArgs"], nlohmann::json::object());
  EXPECT_EQ(result["error"], nlohmann::json({{"code", 1}}));  // the error value itself
  EXPECT_EQ(result["badArgs"], "DataCloneError");             // a rejection, not a throw
  // The keys were gathered into a set, so a single entry means that the recorded messages all
  // carried the same key.
  EXPECT_EQ(result["keys"], nlohmann::json({"0123456789abcdefghij"}));
  EXPECT_EQ(result["listen"], nlohmann::json({{"event", "e"}}));
  // The harness counts ids up from 40: the throwing handler gets 41 and the recording one 42. One
  // entry here shows that the throw did not stop the second handler, and that neither the other
  // event nor the one after unlisten reached it.
  EXPECT_EQ(result["seen"], nlohmann::json::parse(R"([{"event":"e","id":42,"payload":{"p":1}}])"));
  EXPECT_EQ(result["unlisten"]["cmd"], "plugin:event|unlisten");
  // This is the last message sent, and it names the listener by the id it was given.
  EXPECT_EQ(result["unlisten"]["args"], nlohmann::json({{"event", "e"}, {"eventId", 42}}));
}

}  // namespace
}  // namespace webview
