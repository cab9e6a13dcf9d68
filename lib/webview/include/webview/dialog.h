#pragma once
// The dialog facility, a plug-in named "dialog" with three commands on the toolkit's dialogs,
// each shown over the calling window and answered when the user closes it:
//   message {message, title?, kind?: "info"|"warning"|"error", buttons?: "ok"|"okCancel"}
//           → true when the user picked OK, else false
//   open    {title?, multiple?, directory?, defaultPath?, filters?: [{name, extensions: [..]}]}
//           → the chosen path, a list of paths when `multiple`, or null when cancelled
//   save    {title?, defaultPath?, filters?} → the chosen path or null
// Its page script replaces window.alert with a call of message and window.confirm with one that
// gives a promise of true when the user picks OK. The permission tables decide which of the
// commands ("plugin:dialog|message" and so on) a page may call.
#include "webview/app.h"

namespace webview {

Plugin dialog_plugin();

}  // namespace webview
