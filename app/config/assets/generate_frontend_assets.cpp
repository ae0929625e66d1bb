// SPDX-License-Identifier: MIT
// Build-time generator: compresses every front-end file with Brotli into a C++ source that
// defines vask::config::make_embedded_assets().
//
// Usage: generate_frontend_assets [--function NAME] <output.cpp> <front-end directory> <file>...
// NAME (default make_embedded_assets) is the function's name inside vask::config.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A 22-bit window at quality 9: the start page becomes one final meta-block of 276 bytes.
// The decoder accepts any valid stream, so these settings are free to change.
constexpr int kQuality = 9;
constexpr int kWindowBits = 22;

struct Asset {
  std::string key;
  std::vector<std::uint8_t> compressed;
};

bool read_file(const fs::path& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool compress(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& out) {
  out.resize(BrotliEncoderMaxCompressedSize(input.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, input.size(), input.data(),
                             &size, out.data()))
    return false;
  out.resize(size);
  return true;
}

// The key as a C++ string literal; octal escapes cannot run into following characters.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string generate(const std::vector<Asset>& assets, const std::string& function) {
  std::ostringstream src;
  src << "// Generated at build time from the front-end directory. Do not edit.\n"
         "#include \"config/assets/frontend_assets.h\"\n\n"
         "#include <cstdint>\n\n"
         "namespace {\n\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    src << "// " << assets[i].key << "\n";
    src << "constexpr std::uint8_t kAsset" << i << "[] = {";
    const auto& bytes = assets[i].compressed;
    for (std::size_t b = 0; b < bytes.size(); ++b) {
      if (b % 16 == 0) src << "\n   ";
      src << ' ' << static_cast<unsigned>(bytes[b]) << ',';
    }
    src << "\n};\n\n";
  }
  src << "constexpr vask::content::AssetEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i)
    src << "    {" << literal(assets[i].key) << ", kAsset" << i << "},\n";
  if (assets.empty()) src << "    {},\n";
  src << "};\n\n}  // namespace\n\n"
         "namespace vask::config {\n\n"
         "content::EmbeddedAssets "
      << function
      << "() {\n"
         "  return content::EmbeddedAssets{\n"
         "      content::FrontendAssetTable(std::span(kEntries, "
      << assets.size()
      << ")), {}, {}};\n"
         "}\n\n"
         "}  // namespace vask::config\n";
  return src.str();
}

bool is_identifier(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::ranges::all_of(name, [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string function = "make_embedded_assets";
  int first = 1;
  if (argc > 2 && std::string_view(argv[1]) == "--function") {
    function = argv[2];
    first = 3;
  }
  if (argc - first < 2 || !is_identifier(function)) {
    std::fprintf(stderr,
                 "usage: %s [--function NAME] <output.cpp> <front-end directory> <file>...\n",
                 argv[0]);
    return 2;
  }
  const fs::path output = argv[first];
  const fs::path root = fs::absolute(argv[first + 1]).lexically_normal();

  std::vector<Asset> assets;
  for (int i = first + 2; i < argc; ++i) {
    const fs::path file = fs::absolute(argv[i]).lexically_normal();
    const fs::path relative = file.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") {
      std::fprintf(stderr, "%s is not inside %s\n", file.c_str(), root.c_str());
      return 1;
    }
    std::vector<std::uint8_t> bytes;
    Asset asset{"/" + relative.generic_string(), {}};
    if (!read_file(file, bytes)) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 1;
    }
    if (!compress(bytes, asset.compressed)) {
      std::fprintf(stderr, "cannot compress %s\n", file.c_str());
      return 1;
    }
    assets.push_back(std::move(asset));
  }
  std::ranges::sort(assets, {}, &Asset::key);
  const auto dup = std::ranges::adjacent_find(assets, {}, &Asset::key);
  if (dup != assets.end()) {
    std::fprintf(stderr, "duplicate asset key %s\n", dup->key.c_str());
    return 1;
  }

  const std::string text = generate(assets, function);
  // Rewritten only when it changes, so an unchanged front-end rebuilds nothing.
  std::vector<std::uint8_t> old;
  if (read_file(output, old) && std::string(old.begin(), old.end()) == text) return 0;
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
