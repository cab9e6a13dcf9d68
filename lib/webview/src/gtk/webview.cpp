// Web views: the web context with its data folder, the application scheme, the page interface
// and the messages of the command bridge.
#include <libsoup/soup.h>

#include "os/env.h"
#include "os/path.h"
#include "state.h"
#include "webview/bridge.h"

namespace webview::detail {
namespace {

// $XDG_DATA_HOME, else $HOME/.local/share (likewise for the cache).
status::Result<os::Path> user_folder(const char* variable, const char* fallback) {
  // A variable set to an empty string counts as unset. With HOME=/home/u and the fallback
  // .local/share the result is /home/u/.local/share.
  if (auto value = os::env_text(variable); value && !value->empty()) return os::Path(*value);
  if (auto home = os::env_text("HOME"); home && !home->empty()) {
    return os::Path(*home) / fallback;
  }
  return status::Error{std::string("no data folder: neither ") + variable + " nor HOME is set"};
}

// Answers a request of the application scheme from the embedded assets. The data pointer is the
// one given when the scheme was registered.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& app = *static_cast<AppState*>(data);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  // The path after the origin, without query or fragment.
  std::size_t authority = uri.find("://");
  std::size_t path_start =
      authority == std::string_view::npos ? uri.size() : uri.find('/', authority + 3);
  std::string_view path = path_start == std::string_view::npos ? "" : uri.substr(path_start);
  path = path.substr(0, path.find_first_of("?#"));
  AssetResponse answer = serve_asset(*app.assets, path, kAppOrigin);

  // g_bytes_new copies the body, so the stream can be read after this function has returned. The
  // stream holds its own reference to the bytes, hence the release right after.
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The content type above is only the resource's type; the page's fetch sees these headers.
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A page's pending answer. Released on the loop thread; one still held when the process ends is
// left to it.
struct PendingReply {
  // Takes a reference on the reply so that it can be answered after on_message has returned.
  // Copying is ruled out because each copy would give the same reference back.
  PendingReply(WebKitScriptMessageReply* message_reply, std::shared_ptr<AppState> owner)
      : reply(webkit_script_message_reply_ref(message_reply)), app(std::move(owner)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  WebKitScriptMessageReply* const reply;
  const std::shared_ptr<AppState> app;
  // WebKit's objects belong to the loop thread, so the reference is given back there and nowhere
  // else.
  ~PendingReply() {
    if (app->on_loop_thread()) webkit_script_message_reply_unref(reply);
  }
  // Must run on the loop thread, which responder_for sees to. The script context is made on the
  // first answer and then shared by all later ones.
  void answer(const std::string& text) {
    // The answer is copied out to the page, so it is made in a script context of our own.
    if (!app->answer_context) app->answer_context.reset(jsc_context_new());
    JSCValue* value = jsc_value_new_string(app->answer_context.get(), text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

// Wraps a pending reply so that an answer may come from any thread: on the loop thread it goes out
// at once, elsewhere it is queued. The lambdas share ownership, so the reply lives as long as
// someone can still answer.
Responder responder_for(const std::shared_ptr<PendingReply>& pending) {
  return Responder([pending](std::optional<std::string> answer) {
    auto job = [pending, answer = std::move(answer)]() mutable {
      // Without an answer the job sends nothing, but it still carries its share of the reply to
      // the loop thread.
      if (answer) pending->answer(*answer);
    };
    // A failed post is ignored: once the loop's queue is closed the answer is dropped.
    run_on_loop(*pending->app, std::move(job)).ok();
  });
}

bool own_address(const char* uri) {
  std::string origin = std::string(kAppOrigin) + "/";
  return uri && std::string_view(uri).starts_with(origin);
}

bool local_content(WebKitWebView* view) {
  return own_address(webkit_web_view_get_uri(view));
}

// The web view never leaves the application's content: a dropped file or link, a script or a
// link sending it elsewhere, and new windows are refused. WebKit does not say which frame a
// navigation is for, so frames keep to the application's content too.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves the decision to WebKit's default handling; TRUE at the end says it was made here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (own_address(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))))
      return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The framework's own event plug-in: a page listening to and unlistening from events.
bool handle_event_command(AppState& app, std::string_view command, Invocation& call) {
  if (command == "listen") {
    auto name = call.args().find("event");
    // A missing or non-string name is refused like an invalid one and reported as an empty name.
    // The command still counts as handled, so the result is true and the page gets a single
    // answer.
    if (name == call.args().end() || !name->is_string() ||
        !is_valid_event_name(name->get<std::string>())) {
      call.reject(invalid_event_name_text(
          name != call.args().end() && name->is_string() ? name->get<std::string>() : ""));
      return true;
    }
    // The answer is the listener's number, which the page passes back as eventId to unlisten.
    call.resolve(
        std::to_string(app.events.listen_page(call.webview_label(), name->get<std::string>())));
    return true;
  }
  if (command == "unlisten") {
    auto id = call.args().find("eventId");
    // An id that is missing, negative or not a number removes nothing, and the page still gets
    // null.
    if (id != call.args().end() && id->is_number_unsigned()) {
      app.events.unlisten_page(call.webview_label(), id->get<std::uint64_t>());
    }
    call.resolve("null");
    return true;
  }
  return false;
}

// Tells whether someone took the command; on false the caller rejects it as not found. A taken
// command may be answered later through its invocation. The name event is served here before the
// plug-ins are searched, so a plug-in of that name is not reached, and of two plug-ins with the
// same name the first decides.
bool dispatch(AppState& app, const Route& route, Invocation& call) {
  if (route.kind == Route::Kind::kHandler) return app.handler && app.handler(call);
  if (route.plugin == "event") return handle_event_command(app, route.command, call);
  for (Plugin& plugin : app.plugins) {
    if (plugin.name == route.plugin) return plugin.handle && plugin.handle(route.command, call);
  }
  return false;
}

// Carries a shared window through the signal's plain pointer. The connection owns it, so the
// window state lives as long as messages can arrive.
struct ViewLink {
  std::shared_ptr<WindowState> window;
};

// Takes a page's message through parsing, the key check, routing and dispatch, in that order; the
// first step that fails rejects it. TRUE tells WebKit the message was taken, while the answer may
// follow later through the reply.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  const std::shared_ptr<WindowState>& window = static_cast<ViewLink*>(data)->window;
  std::shared_ptr<AppState> app = window->app;
  auto pending = std::make_shared<PendingReply>(reply, app);
  // The view must not be touched after this point has been passed for a destroyed window, so the
  // check comes before anything reads it.
  if (window->destroyed) return TRUE;
  Responder responder = responder_for(pending);

  gchar* json = jsc_value_to_json(value, 0);
  // The conversion can yield null; the parser then gets empty text. The string is ours to free,
  // and parsing is done by then.
  status::Result<BridgeMessage> message = parse_bridge_message(json ? json : "");
  g_free(json);
  if (!message) {
    responder.reject(message.error());
    return TRUE;
  }
  // Only the page interface knows the key: anything else posting here is not ours.
  if (!key_matches(app->key, message->key)) {
    responder.reject("invalid bridge key");
    return TRUE;
  }
  // Whether the caller is local is judged by the view's current address, not by anything the
  // message says. The label stands for both window and web view, which share it.
  Caller caller{local_content(window->view), window->label, window->label};
  Route route = route_command(message->command, caller, app->permissions);
  if (route.kind == Route::Kind::kRefused) {
    responder.reject(route.error);
    return TRUE;
  }
  Invocation call(message->command, std::move(message->args), window->label, Application(app),
                  responder);
  // Just the arguments were moved out of the message, so its command can still be read here.
  if (!dispatch(*app, route, call)) responder.reject(not_found_text(message->command));
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document has none of the old one's listeners.
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto& window = *static_cast<WindowState*>(data);
    window.app->events.forget_page(window.label);
  }
}

// Zooms with Ctrl and plus, minus or 0. Two steps in go from 1 to 1.2 and 1.44, and two steps out
// lead back. Other keys return FALSE and go on to the page.
gboolean on_zoom_keys(GtkWidget* widget, GdkEventKey* event, gpointer) {
  if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  double zoom = webkit_web_view_get_zoom_level(view);
  switch (event->keyval) {
    case GDK_KEY_plus:
    // On many layouts plus is the shifted equals key, so Ctrl with that key works without Shift.
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      zoom *= 1.2;
      break;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      zoom /= 1.2;
      break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      zoom = 1;
      break;
    default:
      return FALSE;
  }
  webkit_web_view_set_zoom_level(view, zoom);
  return TRUE;
}

void add_script(WebKitUserContentManager* manager, const std::string& source) {
  // Only the application's own content gets the page interface and its key.
  const std::string own = std::string(kAppOrigin) + "/*";
  // The list of allowed addresses ends with a null entry. Scripts run in the top frame at document
  // start, before the page's own scripts, which can therefore rely on the interface being there.
  const gchar* allow[] = {own.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The manager keeps its own reference to the script.
  webkit_user_script_unref(script);
}

}  // namespace

// Must succeed before create_web_view is called, since views are built on the context stored here.
// On an early error no context is set.
status::Status create_web_context(AppState& app) {
  // The identifier names the application's own folder under both the data and the cache root.
  if (app.config.identifier.empty()) return status::Error{"the configuration has no identifier"};
  status::Result<os::Path> data = user_folder("XDG_DATA_HOME", ".local/share");
  if (!data) return std::move(data).take_error();
  status::Result<os::Path> cache = user_folder("XDG_CACHE_HOME", ".cache");
  if (!cache) return std::move(cache).take_error();
  std::string data_folder = os::join(*data, app.config.identifier).string();
  std::string cache_folder = os::join(*cache, app.config.identifier).string();
  GObjectPtr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_folder.c_str(),
                   "base-cache-directory", cache_folder.c_str(), nullptr)));
  app.web_context.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
  WebKitWebContext* context = app.web_context.get();
  // The application is passed as a bare pointer with no release function, so it must outlive every
  // request the context serves.
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(),
                                         &on_scheme_request, &app, nullptr);
  // As a secure scheme its pages may use features that browsers keep for secure contexts; as a
  // CORS-enabled one it can take part in cross-origin requests.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              std::string(kAppScheme).c_str());
  return {};
}

// Builds the view and starts loading its first page, but does not store it in the window.
// on_message and run_script read it from there, so the window's view must be set before either of
// them runs.
WebKitWebView* create_web_view(const std::shared_ptr<WindowState>& window,
                               const WindowConfig& config) {
  AppState& app = *window->app;
  GObjectPtr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  // The bridge comes first because scripts run in the order they are added, and plug-in scripts
  // such as the dialog's look for the page interface as they start.
  add_script(manager.get(), bridge_script(app.key, "linux", kBridgeChannel));
  for (const std::string& script : app.page_scripts) add_script(manager.get(), script);
  for (const Plugin& plugin : app.plugins) {
    if (!plugin.page_script.empty()) add_script(manager.get(), plugin.page_script);
  }
  // The part after the double colon limits the handler to messages on the bridge's channel.
  std::string signal = "script-message-with-reply-received::" + std::string(kBridgeChannel);
  // Connected before the channel is registered below, so no message can arrive without a handler.
  g_signal_connect_data(
      manager.get(), signal.c_str(), G_CALLBACK(on_message), new ViewLink{window},
      [](gpointer link, GClosure*) { delete static_cast<ViewLink*>(link); }, GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager.get(), std::string(kBridgeChannel).c_str(), nullptr);

  // Both properties can be set only while the view is being constructed.
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context.get(),
                                   "user-content-manager", manager.get(), nullptr));
  if (config.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  if (config.zoom_hotkeys)
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_zoom_keys), nullptr);
  // This bare pointer needs the window state to outlive the view; the ViewLink on the view's
  // content manager holds a share of it.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window.get());
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  // Without this option drags are left to WebKit's own handling.
  if (config.drag_drop) take_drops(window, view);
  // Leading slashes are removed so that exactly one follows the origin: //a/b.html loads as
  // /a/b.html, and an empty address loads the root.
  std::string url = config.url;
  while (!url.empty() && url.front() == '/') url.erase(0, 1);
  webkit_web_view_load_uri(view, (std::string(kAppOrigin) + "/" + url).c_str());
  return view;
}

// On the loop thread the script starts at once and a destroyed window is an error. From another
// thread success means just that the job was queued; if the window is gone when it runs, the
// script is skipped silently.
status::Status run_script(const std::shared_ptr<WindowState>& window, const std::string& script) {
  auto evaluate = [window, script] {
    // Checked when the script is about to run, not when it is queued, because the window may be
    // destroyed in between. The captured share keeps the state readable until then.
    if (window->destroyed) return false;
    // No callback is given, so the script's result and its errors are not reported.
    webkit_web_view_evaluate_javascript(window->view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return true;
  };
  if (window->app->on_loop_thread()) {
    if (!evaluate()) return status::Error{"webview " + window->label + " is destroyed"};
    return {};
  }
  return window->app->queue.post([evaluate] { evaluate(); });
}

}  // namespace webview::detail
