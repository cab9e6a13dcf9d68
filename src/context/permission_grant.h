#pragma once
// The framework commands the page may call: the resolved grant for the window "main" (its label
// is a literal pattern, no wildcards) and the application's own (local) content. The installer's
// own five commands are not subject to it.
#include <array>
#include <string_view>

namespace nelvo::context {

// Every permitted framework command as "plugin:NAME|COMMAND", in byte order. It is what the
// grant "core:default" + "core:window:allow-start-dragging" + "dialog:allow-open" resolves to.
extern const std::array<std::string_view, 99> kAllowedCommands;

}  // namespace nelvo::context
