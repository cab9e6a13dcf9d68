#pragma once
// The default window icon: the application's emblem, which the executable carries as the
// drawing "/icon.svg" of its embedded front end, rendered at the window-icon size of 32 × 32.
#include <optional>

#include "webview/assets.h"
#include "webview/context.h"

namespace nelvo::context {

inline constexpr int kWindowIconSize = 32;

// The icon as 8-bit RGBA pixels, or nothing when the drawing is missing or cannot be rendered;
// the window then simply has no icon of its own.
std::optional<webview::Icon> load_default_window_icon(const webview::AssetProvider& assets);

}  // namespace nelvo::context
