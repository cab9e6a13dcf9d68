/*
 * Builds the script that gives a page its command interface, and the texts that pass between page
 * and core. A call made in the page arrives as a JSON message, which parse_bridge_message takes
 * apart and route_command sends to the application's handler, to a plug-in or to a refusal. The
 * outcome goes back as answer_json text that the script parses to settle its promise; events go in
 * as a script calling __dispatch. The field names cmd, args, key, ok, value and error are written
 * both in the script and in the C++ code, so they must change together.
 */
#include "webview/bridge.h"

namespace webview {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// The page interface. @KEY@, @OS@, @CHANNEL@, @LISTEN@ and @UNLISTEN@ become JSON strings.
constexpr std::string_view kBridgeTemplate = R"JS((function () {
  'use strict';
  if (window.__webview__) return;
  const KEY = @KEY@;
  const OS = @OS@;
  const LISTEN = @LISTEN@;
  const UNLISTEN = @UNLISTEN@;
  const channel = window.webkit.messageHandlers[@CHANNEL@];
  const listeners = new Map();

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      const message = { cmd: String(cmd), args: args === undefined ? {} : args, key: KEY };
      channel.postMessage(message).then(function (text) {
        const answer = JSON.parse(text);
        if (answer.ok) resolve(answer.value); else reject(answer.error);
      }, reject);
    });
  }

  function listen(event, handler) {
    return invoke(LISTEN, { event: event }).then(function (id) {
      listeners.set(id, { event: event, handler: handler });
      return function unlisten() {
        listeners.delete(id);
        return invoke(UNLISTEN, { event: event, eventId: id });
      };
    });
  }

  function dispatch(event, payload) {
    listeners.forEach(function (entry, id) {
      if (entry.event !== event) return;
      try {
        entry.handler({ event: event, id: id, payload: payload });
      } catch (error) {
        console.error(error);
      }
    });
  }

  Object.defineProperty(window, '__webview__', {
    value: Object.freeze({ invoke: invoke, listen: listen, os: OS, __dispatch: dispatch }),
    writable: false,
    configurable: false,
  });
})();
)JS";

void replace_all(std::string& text, std::string_view marker, const std::string& value) {
  // The search goes on behind the inserted value, so a value that contains its own marker is not
  // expanded again and the loop ends.
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
}

std::string json_string(std::string_view text) {
  // dump adds the quotes and escapes, so the result can stand in a script as a literal. It throws
  // when the text is not valid UTF-8.
  return nlohmann::json(std::string(text)).dump();
}

std::string not_allowed_text(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

Route refused(std::string text) {
  return Route{Route::Kind::kRefused, {}, {}, std::move(text)};
}

}  // namespace

std::string bridge_script(std::string_view key, std::string_view os_name,
                          std::string_view channel) {
  std::string script(kBridgeTemplate);
  replace_all(script, "@KEY@", json_string(key));
  replace_all(script, "@OS@", json_string(os_name));
  replace_all(script, "@CHANNEL@", json_string(channel));
  replace_all(script, "@LISTEN@", json_string(kListenCommand));
  replace_all(script, "@UNLISTEN@", json_string(kUnlistenCommand));
  return script;
}

status::Result<BridgeMessage> parse_bridge_message(std::string_view json_text) {
  // The last argument turns exceptions off: bad text gives a discarded value, which the next line
  // tests.
  nlohmann::json message = nlohmann::json::parse(json_text, nullptr, false);
  if (message.is_discarded()) return status::Error{"invalid bridge message: not JSON"};
  if (!message.is_object()) return status::Error{"invalid bridge message: not an object"};
  auto cmd = message.find("cmd");
  auto key = message.find("key");
  if (cmd == message.end() || !cmd->is_string()) {
    return status::Error{"invalid bridge message: no command name"};
  }
  if (key == message.end() || !key->is_string()) {
    return status::Error{"invalid bridge message: no key"};
  }
  // Without "args" the command gets an empty object. When present, the value is taken as it is,
  // whatever its JSON type, so a command must not count on an object.
  BridgeMessage parsed{cmd->get<std::string>(), nlohmann::json::object(), key->get<std::string>()};
  if (auto args = message.find("args"); args != message.end()) parsed.args = std::move(*args);
  return parsed;
}

// Splits a plug-in command at its first bar: "plugin:dialog|open" gives plug-in "dialog" and
// command "open", while a second bar would stay in the command. The permission tables are asked
// with the whole name, prefix included.
Route route_command(std::string_view name, const Caller& caller, const PermissionTables& tables) {
  if (!name.starts_with(kPluginPrefix)) {
    // The application's own commands carry no permissions; only its own content may call them.
    if (!caller.local) return refused(not_allowed_text(name));
    return Route{Route::Kind::kHandler, {}, std::string(name), {}};
  }
  std::string_view rest = name.substr(kPluginPrefix.size());
  std::size_t bar = rest.find('|');
  // An empty plug-in or command part is refused before the tables are asked, and with the same
  // text as a missing permission, so the page cannot tell the cases apart.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size() ||
      !command_allowed(tables, name, caller.local, caller.window, caller.webview)) {
    return refused(not_allowed_text(name));
  }
  return Route{Route::Kind::kPlugin,
               std::string(rest.substr(0, bar)),
               std::string(rest.substr(bar + 1)),
               {}};
}

std::string not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

// `value_json` is pasted in unchecked, so the caller must pass valid JSON: true with 7 gives
// {"ok":true,"value":7}. Responder::resolve checks its text first, and reject passes dumped JSON.
std::string answer_json(bool ok, std::string_view value_json) {
  std::string text = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  text += value_json;
  text += '}';
  return text;
}

// Only the name is quoted here; the payload goes in as code, which is why EventHub::emit first
// checks that it is JSON. Name "tick" with payload 3 gives window.__webview__.__dispatch("tick",
// 3);
std::string event_dispatch_script(std::string_view name, std::string_view payload_json) {
  return "window.__webview__.__dispatch(" + json_string(name) + ", " + std::string(payload_json) +
         ");";
}

}  // namespace webview
