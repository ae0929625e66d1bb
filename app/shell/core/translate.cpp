// SPDX-License-Identifier: MIT
#include "shell/core/translate.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

namespace vask::core {
namespace {

std::string g_dir;

std::string program_dir() {
  std::array<char, 4096> buffer{};
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void bind_translations(const char* fallback_dir) {
  std::string beside = program_dir();
  if (!beside.empty()) beside += "/../share/locale";
  g_dir = !beside.empty() && is_directory(beside) ? beside : std::string(fallback_dir);
  ::bindtextdomain(kTextDomain, g_dir.c_str());
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
}

const char* translate(const char* msgid) { return ::dgettext(kTextDomain, msgid); }

const char* translate_plural(const char* singular, const char* plural, unsigned long n) {
  return ::dngettext(kTextDomain, singular, plural, n);
}

std::string translations_dir() { return g_dir; }

}  // namespace vask::core
