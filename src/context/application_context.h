#pragma once
// The installer's compiled-in application context: identity, the window "main", the package
// information, the permission grant and the embedded front end.
#include "assets/asset_set.h"
#include "webview/context.h"

namespace nelvo::context {

// Builds the context from literals; nothing in it can fail. The asset set is copied into the
// provider the context owns.
webview::Context build_application_context(const assets::AssetSet& assets);

}  // namespace nelvo::context
