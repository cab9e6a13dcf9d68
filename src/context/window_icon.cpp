#include "context/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <memory>

namespace nelvo::context {
namespace {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace

std::optional<webview::Icon> load_default_window_icon(const webview::AssetProvider& assets) {
  const auto drawing = assets.get("/icon.svg");
  if (!drawing) return std::nullopt;

  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("svg", nullptr));
  if (!loader) return std::nullopt;
  gdk_pixbuf_loader_set_size(loader.get(), kWindowIconSize, kWindowIconSize);
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), drawing->data(), drawing->size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* rendered = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!written || !closed || rendered == nullptr) return std::nullopt;

  // Always four 8-bit channels; the loader's rows may be padded, ours are not.
  GObjectPtr<GdkPixbuf> pixels(gdk_pixbuf_add_alpha(rendered, FALSE, 0, 0, 0));
  if (!pixels || gdk_pixbuf_get_bits_per_sample(pixels.get()) != 8) return std::nullopt;
  const int width = gdk_pixbuf_get_width(pixels.get());
  const int height = gdk_pixbuf_get_height(pixels.get());
  const int stride = gdk_pixbuf_get_rowstride(pixels.get());
  const guchar* rows = gdk_pixbuf_read_pixels(pixels.get());

  webview::Icon icon;
  icon.width = static_cast<std::uint32_t>(width);
  icon.height = static_cast<std::uint32_t>(height);
  icon.rgba.resize(std::size_t{icon.width} * icon.height * 4);
  for (int y = 0; y < height; ++y) {
    std::memcpy(icon.rgba.data() + std::size_t(y) * width * 4, rows + std::size_t(y) * stride,
                std::size_t(width) * 4);
  }
  return icon;
}

}  // namespace nelvo::context
