// SPDX-License-Identifier: MIT
// Build-time tool: decodes a PNG into raw 8-bit RGBA pixels and writes them as a C++ constant.
// Usage: vask_embed_icon <input.png> <output.cpp>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <input.png> <output.cpp>\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!pixbuf) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error->message);
    g_error_free(error);
    return 1;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  if (gdk_pixbuf_get_n_channels(pixbuf) != 4 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    std::fprintf(stderr, "%s: expected 8-bit RGBA\n", argv[1]);
    g_object_unref(pixbuf);
    return 1;
  }
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);

  std::ofstream out(argv[2], std::ios::binary);
  out << "// Generated from " << argv[1] << "; do not edit.\n"
      << "#include <cstdint>\n\nnamespace vask::config {\n"
      << "extern const std::uint32_t kWindowIconWidth = " << width << ";\n"
      << "extern const std::uint32_t kWindowIconHeight = " << height << ";\n"
      << "extern const std::uint8_t kWindowIconRgba[" << width * height * 4 << "] = {";
  for (int y = 0; y < height; ++y) {
    out << "\n ";
    for (int x = 0; x < width * 4; ++x)
      out << ' ' << static_cast<unsigned>(pixels[y * stride + x]) << ',';
  }
  out << "\n};\n}  // namespace vask::config\n";
  g_object_unref(pixbuf);
  return out ? 0 : 1;
}
