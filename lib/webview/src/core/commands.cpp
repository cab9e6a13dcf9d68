// A page's messages: their checks and where their commands go, the framework's event plug-in
// among them.
#include "app_state.h"
#include "webview/bridge.h"

namespace webview::detail {
namespace {

// The framework's own event plug-in: a page listening to and unlistening from events.
bool handle_event_command(AppState& app, std::string_view command, Invocation& call) {
  if (command == "listen") {
    auto name = call.args().find("event");
    if (name == call.args().end() || !name->is_string() ||
        !is_valid_event_name(name->get<std::string>())) {
      call.reject(invalid_event_name_text(
          name != call.args().end() && name->is_string() ? name->get<std::string>() : ""));
      return true;
    }
    call.resolve(
        std::to_string(app.events.listen_page(call.webview_label(), name->get<std::string>())));
    return true;
  }
  if (command == "unlisten") {
    auto id = call.args().find("eventId");
    if (id != call.args().end() && id->is_number_unsigned()) {
      app.events.unlisten_page(call.webview_label(), id->get<std::uint64_t>());
    }
    call.resolve("null");
    return true;
  }
  return false;
}

bool dispatch(AppState& app, const Route& route, Invocation& call) {
  if (route.kind == Route::Kind::kHandler) return app.handler && app.handler(call);
  if (route.plugin == "event") return handle_event_command(app, route.command, call);
  for (Plugin& plugin : app.plugins) {
    if (plugin.name == route.plugin) return plugin.handle && plugin.handle(route.command, call);
  }
  return false;
}

}  // namespace

void receive_message(AppState& app, std::string_view json_text, const Caller& caller,
                     Responder responder) {
  status::Result<BridgeMessage> message = parse_bridge_message(json_text);
  if (!message) {
    responder.reject(message.error());
    return;
  }
  // Only the page interface knows the key: anything else posting here is not ours.
  if (!key_matches(app.key, message->key)) {
    responder.reject("invalid bridge key");
    return;
  }
  Route route = route_command(message->command, caller, app.permissions);
  if (route.kind == Route::Kind::kRefused) {
    responder.reject(route.error);
    return;
  }
  Invocation call(message->command, std::move(message->args), std::string(caller.webview),
                  Application(app.shared_from_this()), responder);
  if (!dispatch(app, route, call)) responder.reject(not_found_text(message->command));
}

}  // namespace webview::detail
