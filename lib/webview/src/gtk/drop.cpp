// Drags over a window's web view, taken from WebKit: the page never sees them (a dropped file
// would replace it) and the window's handlers get them as events instead.
#include "state.h"

namespace webview::detail {
namespace {

WindowState& state_of(gpointer data) {
  return *static_cast<WindowState*>(data);
}

WindowEvent drag_event(WindowEvent::Kind kind, const DragState& drag) {
  WindowEvent event;
  event.kind = kind;
  event.x = drag.x;
  event.y = drag.y;
  if (kind == WindowEvent::Kind::kDragEntered || kind == WindowEvent::Kind::kDropped) {
    event.paths = drag.paths;
  }
  return event;
}

GdkAtom uri_list() {
  return gdk_atom_intern_static_string("text/uri-list");
}

bool offers_uri_list(GdkDragContext* context) {
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list()) return true;
  }
  return false;
}

// The local files among the drag's addresses; other addresses name no file and are left out.
std::vector<std::string> local_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

void cancel_leave(DragState& drag) {
  if (drag.leave_source != 0) g_source_remove(drag.leave_source);
  drag.leave_source = 0;
}

void drop(WindowState& state, GdkDragContext* context, guint time) {
  DragState& drag = state.drag;
  const bool with_files = !drag.paths.empty();
  deliver(state, drag_event(WindowEvent::Kind::kDropped, drag));
  drag = DragState{};
  gtk_drag_finish(context, with_files, FALSE, time);
}

void enter(WindowState& state) {
  state.drag.phase = DragState::Phase::kEntered;
  deliver(state, drag_event(WindowEvent::Kind::kDragEntered, state.drag));
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time,
                   gpointer data) {
  WindowState& state = state_of(data);
  DragState& drag = state.drag;
  cancel_leave(drag);
  drag.x = x;
  drag.y = y;
  switch (drag.phase) {
    case DragState::Phase::kIdle:
      if (offers_uri_list(context)) {
        drag.phase = DragState::Phase::kFetching;  // entered once the addresses are in
        gtk_drag_get_data(view, context, uri_list(), time);
      } else {
        enter(state);
      }
      break;
    case DragState::Phase::kFetching:
      break;
    case DragState::Phase::kEntered:
      deliver(state, drag_event(WindowEvent::Kind::kDragOver, drag));
      break;
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
             guint time, gpointer user) {
  g_signal_stop_emission_by_name(view, "drag-data-received");  // WebKit would drop it on the page
  WindowState& state = state_of(user);
  if (state.drag.phase != DragState::Phase::kFetching) return;  // the drag went meanwhile
  state.drag.paths = local_paths(data);
  enter(state);
  if (state.drag.drop_pending) drop(state, context, time);
}

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  WindowState& state = state_of(data);
  DragState& drag = state.drag;
  cancel_leave(drag);
  drag.x = x;
  drag.y = y;
  if (drag.phase == DragState::Phase::kFetching) {
    drag.drop_pending = true;  // dropped when its addresses are in
  } else {
    if (drag.phase == DragState::Phase::kIdle) enter(state);
    drop(state, context, time);
  }
  return TRUE;
}

gboolean leave_now(gpointer data) {
  WindowState& state = state_of(data);
  state.drag.leave_source = 0;
  const bool entered = state.drag.phase == DragState::Phase::kEntered;
  state.drag = DragState{};
  if (entered) deliver(state, drag_event(WindowEvent::Kind::kDragLeft, state.drag));
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* view, GdkDragContext*, guint, gpointer data) {
  g_signal_stop_emission_by_name(view, "drag-leave");
  DragState& drag = state_of(data).drag;
  // The toolkit sends a leave before every drop too; only a leave with no drop after it counts.
  if (drag.leave_source == 0 && !drag.drop_pending) {
    drag.leave_source = g_idle_add(&leave_now, data);
  }
}

}  // namespace

void take_drops(const std::shared_ptr<WindowState>& window, WebKitWebView* view) {
  gpointer data = window.get();
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), data);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), data);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), data);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), data);
}

void forget_drag(WindowState& state) {
  cancel_leave(state.drag);
  state.drag = DragState{};
}

}  // namespace webview::detail
