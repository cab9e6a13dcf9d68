// nelvo-make-ico <drawing.svg> <out.ico>: renders the emblem at the six sizes of the executable's
// icon group and writes them as one .ico file whose entries carry PNG images (8-bit RGBA).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::array<int, 6> kSizes = {16, 24, 32, 48, 64, 256};

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

std::optional<std::string> render_png(const char* drawing, int size, std::string& error_text) {
  GError* raw_error = nullptr;
  PixbufPtr rendered(gdk_pixbuf_new_from_file_at_size(drawing, size, size, &raw_error));
  ErrorPtr error(raw_error);
  if (!rendered) {
    error_text = error ? error->message : "cannot render";
    return std::nullopt;
  }
  if (gdk_pixbuf_get_width(rendered.get()) != size ||
      gdk_pixbuf_get_height(rendered.get()) != size) {
    error_text = "the drawing is not square";
    return std::nullopt;
  }
  // The icon entries promise RGBA; a drawing without transparency still gets its alpha channel.
  PixbufPtr rgba(gdk_pixbuf_add_alpha(rendered.get(), FALSE, 0, 0, 0));
  gchar* buffer = nullptr;
  gsize length = 0;
  if (!rgba ||
      !gdk_pixbuf_save_to_buffer(rgba.get(), &buffer, &length, "png", &raw_error, nullptr)) {
    error.reset(raw_error);
    error_text = error ? error->message : "cannot encode PNG";
    return std::nullopt;
  }
  std::string png(buffer, length);
  g_free(buffer);
  return png;
}

void put16(std::string& out, std::uint16_t value) {
  out += char(value & 0xFF);
  out += char(value >> 8);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, std::uint16_t(value & 0xFFFF));
  put16(out, std::uint16_t(value >> 16));
}

// ICONDIR, then one ICONDIRENTRY per image, then the images; 256 is written as 0 in a byte field.
std::string ico_file(const std::vector<std::string>& images) {
  std::string out;
  put16(out, 0);  // reserved
  put16(out, 1);  // type: icon
  put16(out, std::uint16_t(images.size()));
  std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const char side = char(kSizes[i] & 0xFF);
    out += side;     // width
    out += side;     // height
    out += '\0';     // colour count: no palette
    out += '\0';     // reserved
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, std::uint32_t(images[i].size()));
    put32(out, offset);
    offset += std::uint32_t(images[i].size());
  }
  for (const auto& image : images) out += image;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nelvo-make-ico <drawing.svg> <out.ico>\n");
    return 2;
  }
  std::vector<std::string> images;
  for (int size : kSizes) {
    std::string error_text;
    auto png = render_png(argv[1], size, error_text);
    if (!png) {
      std::fprintf(stderr, "nelvo-make-ico: %s at %d px: %s\n", argv[1], size, error_text.c_str());
      return 1;
    }
    images.push_back(std::move(*png));
  }
  const std::string ico = ico_file(images);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(ico.data(), std::streamsize(ico.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "nelvo-make-ico: cannot write %s\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
