#pragma once
// The installer's compiled-in application context: identity, the window "main", the package
// information, the permission grant and the embedded front end.
#include <optional>

#include "assets/asset_set.h"
#include "webview/context.h"

namespace nelvo::context {

// Builds the context from literals; nothing in it can fail. The asset set is copied into the
// provider the context owns.
webview::Context build_application_context(const assets::AssetSet& assets);

// The call the configuration thread runs: leaves the context in `slot`.
void build_application_context_entry(std::optional<webview::Context>& slot,
                                     const assets::AssetSet& assets);

}  // namespace nelvo::context
