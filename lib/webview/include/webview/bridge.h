#pragma once
// The command bridge between a page and the native side, without any toolkit: the per-run key,
// the page interface script, the parsing and checking of the page's messages and the routing of
// a command name. The toolkit backend moves the bytes; everything decided lives here.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "status/result.h"
#include "webview/acl.h"

namespace webview {

// The Z85 text of `bytes` (ZeroMQ RFC 32): every 4 bytes, read big-endian, become 5 characters.
// The length must be a multiple of 4; otherwise the result is nothing.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// A fresh bridge key: 16 bytes of the system's random source in Z85 (20 characters), or the
// error text "failed to draw the bridge key: <os error>".
status::Result<std::string> make_bridge_key();

// True when `presented` equals `key`; the comparison takes the same time wherever they differ.
bool key_matches(std::string_view key, std::string_view presented);

// The script installed in every page before the page's own: it defines window.__webview__ with
// invoke(cmd, args) → promise of the answer (rejected with the error value) and
// listen(event, handler) → promise of an unlisten function; the handler is called with
// { event, id, payload }. The script carries `key`, `os_name` and the names of the event
// plug-in's commands, and posts to the message handler named `channel`.
std::string bridge_script(std::string_view key, std::string_view os_name, std::string_view channel);

// The name of the script message handler the page interface posts to.
inline constexpr std::string_view kBridgeChannel = "__webview__";
// The event plug-in's commands, used by listen().
inline constexpr std::string_view kListenCommand = "plugin:event|listen";
inline constexpr std::string_view kUnlistenCommand = "plugin:event|unlisten";

// One message of the page: {"cmd": text, "args": any, "key": text}.
struct BridgeMessage {
  std::string command;
  nlohmann::json args;
  std::string key;
};

// Parses a message's JSON text; errors: "invalid bridge message: <why>".
status::Result<BridgeMessage> parse_bridge_message(std::string_view json_text);

// Where a checked command goes.
struct Route {
  enum class Kind { kPlugin, kHandler, kRefused };
  Kind kind;
  std::string plugin;   // for `kPlugin`: "event" of "plugin:event|listen"
  std::string command;  // for `kPlugin`: "listen"; for `kHandler`: the whole name
  std::string error;    // for `kRefused`: the rejection text
};

// Who sent a message: whether the page is the application's own content, and the labels of its
// window and web view.
struct Caller {
  bool local = false;
  std::string_view window;
  std::string_view webview;
};

// Routes the command `name`: names beginning "plugin:" must have the form
// "plugin:NAME|COMMAND" and be allowed by `tables` for `caller`; any other name goes to the
// command handler when the caller is local content. Refusals carry
// "Command <name> not allowed by ACL".
Route route_command(std::string_view name, const Caller& caller, const PermissionTables& tables);

// The rejection text of a command nobody accepted: "Command <name> not found".
std::string not_found_text(std::string_view name);

// The JSON text the page interface receives as a command's answer: {"ok":true,"value":V} or
// {"ok":false,"error":E}. `value_json` must be JSON text.
std::string answer_json(bool ok, std::string_view value_json);

// The script that hands an event to a page's listeners; `payload_json` must be JSON text.
std::string event_dispatch_script(std::string_view name, std::string_view payload_json);

}  // namespace webview
