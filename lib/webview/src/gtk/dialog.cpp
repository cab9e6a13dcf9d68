// The dialog plug-in on GTK's message and file-chooser dialogs.
#include "webview/dialog.h"
#include "state.h"

namespace webview {
namespace {

// Replaces alert and confirm with calls to this plug-in, and leaves them alone where the page
// interface is absent. Neither blocks the script: alert returns at once without a value, and
// confirm hands back what invoke returns, not a plain boolean. The message is made a string here
// because text_arg ignores other types.
constexpr std::string_view kPageScript = R"JS((function () {
  'use strict';
  if (!window.__webview__) return;
  const invoke = window.__webview__.invoke;
  window.alert = function (message) {
    invoke('plugin:dialog|message', { message: String(message) });
  };
  window.confirm = function (message) {
    return invoke('plugin:dialog|message', { message: String(message), buttons: 'okCancel' });
  };
})();
)JS";

// A value of the wrong type counts as absent, and so does every name when the arguments are not an
// object.
std::string text_arg(const nlohmann::json& args, const char* name, std::string fallback = "") {
  auto found = args.find(name);
  return found != args.end() && found->is_string() ? found->get<std::string>() : fallback;
}

bool flag_arg(const nlohmann::json& args, const char* name) {
  auto found = args.find(name);
  return found != args.end() && found->is_boolean() && found->get<bool>();
}

// Null when the calling window is gone or being destroyed; the dialog then opens without a parent.
GtkWindow* parent_of(const Invocation& call) {
  std::optional<Window> window = call.app().webview_window(call.webview_label());
  if (!window || window->state()->destroyed) return nullptr;
  return window->state()->window;
}

// The invocation rides with the dialog and is released with it, answered or not.
void attach_invocation(GObject* dialog, const char* signal, GCallback callback,
                       const Invocation& call) {
  // The callback runs after the command handler has returned, so it gets a heap copy of the
  // invocation. The signal connection owns that copy and deletes it when the connection goes.
  g_signal_connect_data(
      dialog, signal, callback, new Invocation(call),
      [](gpointer held, GClosure*) { delete static_cast<Invocation*>(held); }, GConnectFlags{});
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto& call = *static_cast<Invocation*>(data);
  // Closing the dialog by its frame or with Escape is a response other than OK, so it answers
  // false like Cancel. The answer comes before the destroy, which ends the connection that owns
  // the invocation.
  call.resolve(response == GTK_RESPONSE_OK ? "true" : "false");
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Shows the dialog and returns without waiting; on_message_response answers the page later. An
// unknown kind is shown as info, and any buttons value but okCancel gives a single OK.
void show_message(const Invocation& call) {
  const nlohmann::json& args = call.args();
  std::string kind = text_arg(args, "kind", "info");
  GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "error" ? GTK_MESSAGE_ERROR
                                          : GTK_MESSAGE_INFO;
  bool ask = text_arg(args, "buttons") == "okCancel";
  // The message goes in through a "%s" format, so percent signs in the page's text are shown as
  // they are.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent_of(call), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      ask ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", text_arg(args, "message").c_str());
  if (std::string title = text_arg(args, "title"); !title.empty()) {
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  }
  // Enter picks OK, as in the page's own alert and confirm.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  attach_invocation(G_OBJECT(dialog), "response", G_CALLBACK(on_message_response), call);
  gtk_widget_show(dialog);
}

// Entries that are not objects and extensions that are not strings are skipped. The extension png
// becomes the pattern *.png.
void add_filters(GtkFileChooser* chooser, const nlohmann::json& args) {
  auto filters = args.find("filters");
  if (filters == args.end() || !filters->is_array()) return;
  for (const nlohmann::json& entry : *filters) {
    if (!entry.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_arg(entry, "name").c_str());
    if (auto extensions = entry.find("extensions");
        extensions != entry.end() && extensions->is_array()) {
      for (const nlohmann::json& extension : *extensions) {
        if (extension.is_string()) {
          gtk_file_filter_add_pattern(filter, ("*." + extension.get<std::string>()).c_str());
        }
      }
    }
    // The chooser takes over the new filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Answers with JSON in one of three forms: null when the user cancels, an array of paths when
// several may be chosen (even if one was), or else a single string.
void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto& call = *static_cast<Invocation*>(data);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (response != GTK_RESPONSE_ACCEPT) {
    call.resolve("null");
  } else if (gtk_file_chooser_get_select_multiple(chooser)) {
    nlohmann::json paths = nlohmann::json::array();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* at = files; at; at = at->next) paths.push_back(static_cast<char*>(at->data));
    // Both the list and its strings belong to the caller; the JSON array has its own copies by
    // now.
    g_slist_free_full(files, g_free);
    call.resolve(paths.dump());
  } else {
    gchar* path = gtk_file_chooser_get_filename(chooser);
    // The path is null when the choice has no local file name.
    call.resolve(path ? nlohmann::json(path).dump() : "null");
    g_free(path);
  }
  g_object_unref(dialog);  // the reference created with it
}

void show_file_chooser(const Invocation& call, bool save) {
  const nlohmann::json& args = call.args();
  // Saving wins over the directory flag, and the multiple flag below is likewise ignored for it.
  GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : flag_arg(args, "directory")
                                    ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = text_arg(args, "title", save ? "Save File" : "Open File");
  // A native chooser is a plain object, not a widget the toolkit keeps, so this reference must
  // last until on_file_response drops it.
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent_of(call), action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, !save && flag_arg(args, "multiple"));
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, save);
  if (std::string path = text_arg(args, "defaultPath"); !path.empty()) {
    // An existing directory is opened as the folder. Otherwise /tmp/out/a.txt is split for saving
    // into the folder /tmp/out and the suggested name a.txt, since the file need not exist yet;
    // for opening, the file itself is selected.
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else if (save) {
      gchar* folder = g_path_get_dirname(path.c_str());
      gchar* name = g_path_get_basename(path.c_str());
      gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(folder);
      g_free(name);
    } else {
      gtk_file_chooser_set_filename(chooser, path.c_str());
    }
  }
  add_filters(chooser, args);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  attach_invocation(G_OBJECT(dialog), "response", G_CALLBACK(on_file_response), call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

Plugin dialog_plugin() {
  Plugin plugin;
  plugin.name = "dialog";
  plugin.page_script = std::string(kPageScript);
  // False means the command is not known here; dispatch passes that on and the page gets a "not
  // found" rejection. True means a dialog is up and will answer later.
  plugin.handle = [](std::string_view command, Invocation& call) {
    if (command == "message") {
      show_message(call);
    } else if (command == "open" || command == "save") {
      show_file_chooser(call, command == "save");
    } else {
      return false;
    }
    return true;
  };
  return plugin;
}

}  // namespace webview
