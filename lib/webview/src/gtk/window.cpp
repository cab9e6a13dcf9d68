// Windows: creation from configuration, requests, and their events.
#include <condition_variable>

#include "state.h"

namespace webview {
namespace detail {

void deliver(WindowState& state, const WindowEvent& event) {
  // A copy: a handler may attach another (queued) or be the last owner of the window handle.
  auto handlers = state.handlers;
  for (auto& [id, handler] : handlers) handler(event);
}

namespace {

WindowEvent event_of(WindowEvent::Kind kind) {
  WindowEvent event;
  event.kind = kind;
  return event;
}

// Size and position changes are reported after the batch of toolkit events they came in, so
// that a handler asking for the window's state sees the state that came with them.
gboolean flush_geometry(gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  state.flush_source = 0;
  if (state.move_pending) {
    state.move_pending = false;
    WindowEvent moved = event_of(WindowEvent::Kind::kMoved);
    moved.x = state.x;
    moved.y = state.y;
    deliver(state, moved);
  }
  if (state.resize_pending) {
    state.resize_pending = false;
    WindowEvent resized = event_of(WindowEvent::Kind::kResized);
    resized.width = state.width;
    resized.height = state.height;
    deliver(state, resized);
  }
  return G_SOURCE_REMOVE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  if (event->width != state.width || event->height != state.height) {
    state.width = event->width;
    state.height = event->height;
    state.resize_pending = true;
  }
  if (event->x != state.x || event->y != state.y) {
    state.x = event->x;
    state.y = event->y;
    state.move_pending = true;
  }
  if ((state.resize_pending || state.move_pending) && state.flush_source == 0) {
    state.flush_source = g_idle_add(&flush_geometry, &state);
  }
  return FALSE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
  WindowEvent focus = event_of(WindowEvent::Kind::kFocused);
  focus.focused = event->in != 0;
  deliver(*static_cast<WindowState*>(data), focus);
  return FALSE;
}

void on_scale_factor(GObject*, GParamSpec*, gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  WindowEvent scale = event_of(WindowEvent::Kind::kScaleFactorChanged);
  scale.scale_factor = gtk_widget_get_scale_factor(GTK_WIDGET(state.window));
  deliver(state, scale);
}

bool dark_theme(GtkSettings* settings) {
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark"));
  g_free(name);
  return dark;
}

void on_theme(GObject* settings, GParamSpec*, gpointer data) {
  WindowEvent theme = event_of(WindowEvent::Kind::kThemeChanged);
  theme.dark = dark_theme(GTK_SETTINGS(settings));
  deliver(*static_cast<WindowState*>(data), theme);
}

// The window manager's close button, Alt+F4 and the like: the same road as a close request.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  if (std::shared_ptr<WindowState> self = state.app->find_window(state.label)) request_close(self);
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  std::shared_ptr<GtkAppState> app = state.app;
  std::shared_ptr<WindowState> self;
  {
    os::MutexLock lock(app->windows_mutex);
    auto found = app->windows.find(state.label);
    if (found != app->windows.end() && found->second.get() == &state) {
      self = std::move(found->second);
      app->windows.erase(found);
    }
  }
  state.destroyed = true;
  if (state.flush_source != 0) g_source_remove(state.flush_source);
  forget_drag(state);
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(state.window));
  for (gulong& signal : state.theme_signals) {
    if (signal != 0) g_signal_handler_disconnect(settings, signal);
  }
  deliver(state, event_of(WindowEvent::Kind::kDestroyed));
  state.handlers.clear();
  app->events.forget_page(state.label);
  state.view = nullptr;
  state.window = nullptr;
  bool last = false;
  if (self) {
    os::MutexLock lock(app->windows_mutex);
    last = app->windows.empty();
  }
  // The last window gone ends the loop with code 0, unless an exit request ends it already.
  if (last && !app->exiting && app->loop) g_main_loop_quit(app->loop);
}

GdkPixbuf* pixbuf_of(const Icon& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
    return nullptr;
  }
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

void apply_size_limits(GtkWindow* window, const WindowConfig& config) {
  GdkGeometry geometry{};
  int hints = 0;
  if (config.min_width || config.min_height) {
    geometry.min_width = static_cast<int>(config.min_width.value_or(0));
    geometry.min_height = static_cast<int>(config.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    geometry.max_width = static_cast<int>(config.max_width.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<int>(config.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) {
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
}

}  // namespace

status::Status create_window(const std::shared_ptr<GtkAppState>& app, const WindowConfig& config) {
  auto state = std::make_shared<WindowState>(app, config.label);
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  state->window = window;
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  apply_size_limits(window, config);
  if (config.x && config.y) {
    gtk_window_move(window, static_cast<int>(*config.x), static_cast<int>(*config.y));
  } else if (config.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  if (app->icon) {
    if (GdkPixbuf* icon = pixbuf_of(*app->icon)) {
      gtk_window_set_icon(window, icon);
      g_object_unref(icon);
    }
  }
  if (config.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)))) {
      gtk_widget_set_visual(GTK_WIDGET(window), visual);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }

  WebKitWebView* view = create_web_view(state, config);
  state->view = view;
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // The toolkit may still signal while it takes the window apart; the state lives as long.
  g_object_set_data_full(
      G_OBJECT(window), "webview-window-state", new std::shared_ptr<WindowState>(state),
      [](gpointer held) { delete static_cast<std::shared_ptr<WindowState>*>(held); });
  auto* data = state.get();
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), data);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), data);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), data);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale_factor), data);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), data);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), data);
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
  state->theme_signals[0] = g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                                             G_CALLBACK(on_theme), data);
  state->theme_signals[1] =
      g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme), data);

  {
    os::MutexLock lock(app->windows_mutex);
    if (!app->windows.emplace(config.label, state).second) {
      gtk_widget_destroy(GTK_WIDGET(window));
      return status::Error{"a window labelled " + config.label + " already exists"};
    }
  }
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  if (!config.focus) gtk_window_set_focus_on_map(window, FALSE);
  if (config.visible) {
    gtk_widget_show_all(GTK_WIDGET(window));
    if (config.focus) gtk_window_present(window);
  } else {
    gtk_widget_show(GTK_WIDGET(view));
  }
  return {};
}

void request_close(const std::shared_ptr<WindowState>& window) {
  if (window->destroyed) return;
  WindowEvent close = event_of(WindowEvent::Kind::kCloseRequested);
  close.close_held = std::make_shared<bool>(false);
  deliver(*window, close);
  if (!*close.close_held && !window->destroyed) gtk_widget_destroy(GTK_WIDGET(window->window));
}

namespace {

std::string destroyed_text(const WindowState& state) {
  return "window " + state.label + " is destroyed";
}

// Runs `operation` on the window: at once on the loop thread unless `always_queue`, else queued.
status::Status request(const std::shared_ptr<WindowState>& state, bool always_queue,
                       void (*operation)(WindowState&)) {
  if (!always_queue && state->app->on_loop_thread()) {
    if (state->destroyed) return status::Error{destroyed_text(*state)};
    operation(*state);
    return {};
  }
  return state->app->queue.post([state, operation] {
    if (!state->destroyed) operation(*state);
  });
}

// The answer of a query posted to the loop; "gone" when the job was dropped unanswered.
struct Reply {
  os::Mutex mutex;
  std::condition_variable ready;
  std::optional<bool> value OS_GUARDED_BY(mutex);
  bool gone OS_GUARDED_BY(mutex) = false;
};

// Owned by the posted job: its end, run or dropped, releases the waiting caller.
struct ReplySender {
  explicit ReplySender(std::shared_ptr<Reply> to) : reply(std::move(to)) {}
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  const std::shared_ptr<Reply> reply;
  void send(bool value) {
    {
      os::MutexLock lock(reply->mutex);
      reply->value = value;
    }
    reply->ready.notify_all();
  }
  ~ReplySender() {
    {
      os::MutexLock lock(reply->mutex);
      reply->gone = true;
    }
    reply->ready.notify_all();
  }
};

void start_drag(WindowState& state) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(state.window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(state.window, 1, x, y, gtk_get_current_event_time());
}

}  // namespace
}  // namespace detail

const std::string& Window::label() const {
  return state_->label;
}
std::vector<std::string> Window::webview_labels() const {
  return {state_->label};
}
Application Window::app() const {
  return Application(state_->app);
}

status::Status Window::minimize() const {
  return detail::request(state_, false,
                         [](detail::WindowState& s) { gtk_window_iconify(s.window); });
}

status::Status Window::maximize() const {
  return detail::request(state_, false,
                         [](detail::WindowState& s) { gtk_window_maximize(s.window); });
}

status::Status Window::unmaximize() const {
  return detail::request(state_, false,
                         [](detail::WindowState& s) { gtk_window_unmaximize(s.window); });
}

status::Result<bool> Window::is_maximized() const {
  if (state_->app->on_loop_thread()) {
    if (state_->destroyed) return status::Error{detail::destroyed_text(*state_)};
    return static_cast<bool>(gtk_window_is_maximized(state_->window));
  }
  auto reply = std::make_shared<detail::Reply>();
  auto sender = std::make_shared<detail::ReplySender>(reply);
  std::shared_ptr<detail::WindowState> state = state_;
  status::Status queued = state_->app->queue.post([state, sender] {
    if (!state->destroyed) sender->send(gtk_window_is_maximized(state->window));
  });
  sender.reset();
  if (!queued) return std::move(queued).take_error();
  os::MutexLock lock(reply->mutex);
  while (!reply->value && !reply->gone) lock.wait(reply->ready);
  if (!reply->value) return status::Error{"window state query got no answer"};
  return *reply->value;
}

status::Status Window::close() const {
  std::shared_ptr<detail::WindowState> state = state_;
  return state_->app->queue.post([state] { detail::request_close(state); });
}

status::Status Window::start_dragging() const {
  return detail::request(state_, true, &detail::start_drag);
}

status::Result<std::uint64_t> Window::on_window_event(WindowEventHandler handler) const {
  std::uint64_t id = ++state_->app->ids;
  std::shared_ptr<detail::WindowState> state = state_;
  auto shared = std::make_shared<WindowEventHandler>(std::move(handler));
  status::Status queued = state_->app->queue.post([state, id, shared] {
    if (!state->destroyed) state->handlers.emplace(id, std::move(*shared));
  });
  if (!queued) return std::move(queued).take_error();
  return id;
}

}  // namespace webview
