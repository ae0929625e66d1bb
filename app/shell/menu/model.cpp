// SPDX-License-Identifier: MIT
#include "shell/menu/model.h"

#include <utility>

#include "shell/menu/menu_id.h"
#include "shell/menu/mnemonic.h"

namespace vask::menu {

namespace {

// Builds the menu model's values and looks submenus up in it. A standard item takes its text and
// key equivalent from its row in the standard item table, plus the application's name where the
// row asks for it. That name is trimmed by code point and its ampersands doubled before it joins
// the text, because stored texts treat a single "&" as a marker. Items, submenus and menus draw on
// the same identifier counter, and lookups walk the finished tree without changing it.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the UTF-8 sequence starting at `lead`, or 1 for a stray byte.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Expects one to four bytes, since the default case reads four. The masks strip the length bits:
// C2 A0 gives (0x02 << 6) | 0x20 = 0xA0, the no-break space.
char32_t decode(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  switch (s.size()) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    case 3:
      return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    default:
      return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) |
             (b(3) & 0x3Fu);
  }
}

std::string_view trim_white_space(std::string_view s) {
  while (!s.empty()) {
    // The lead byte may promise more bytes than are left, so the length is cut to what the view
    // holds.
    std::size_t n = std::min(sequence_length(static_cast<unsigned char>(s[0])), s.size());
    if (!is_white_space(decode(s.substr(0, n)))) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // Step back over continuation bytes to the start of the last character.
    std::size_t start = s.size() - 1;
    // Stops after four bytes, the longest UTF-8 sequence, even when more continuation bytes
    // precede them.
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    if (!is_white_space(decode(s.substr(start)))) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

}  // namespace

std::optional<std::string> application_name_for_labels(
    std::optional<std::string_view> system_name) {
  if (!system_name) return std::nullopt;
  std::string_view trimmed = trim_white_space(*system_name);
  if (trimmed.empty()) return std::nullopt;
  // Escaping comes last, so a name such as "A&B" is stored as "A&&B" and displays as "A&B" again.
  return escape_mnemonic_markers(trimmed);
}

std::string standard_item_text(StandardItemKind kind, std::optional<std::string_view> name) {
  const auto& row = standard_item_row(kind);
  std::string text(row.text);
  // The name goes in unchanged, so it must already be in stored form, as
  // application_name_for_labels returns it.
  if (row.with_name && name) text.append(" ").append(*name);
  return text;
}

std::expected<std::optional<KeyEquivalent>, MenuError> standard_key_equivalent(
    StandardItemKind kind) {
  const StandardKey& key = standard_item_row(kind).key;
  // Having no key equivalent is a success that holds an empty optional; the error side is kept for
  // a code or modifiers that KeyEquivalent::create refuses.
  if (key.code.empty()) return std::optional<KeyEquivalent>();
  auto created = KeyEquivalent::create(key.code, key.modifiers);
  if (!created) return std::unexpected(created.error());
  return std::optional<KeyEquivalent>(std::move(*created));
}

std::expected<StandardItem, MenuError> StandardItem::create(
    StandardItemKind kind, std::optional<std::string_view> system_name) {
  // Done first, so that a failure returns before an identifier is drawn from the counter.
  auto key_equivalent = standard_key_equivalent(kind);
  if (!key_equivalent) return std::unexpected(key_equivalent.error());
  std::optional<std::string> name;
  if (standard_item_row(kind).with_name) name = application_name_for_labels(system_name);
  return StandardItem{
      .kind = kind,
      .text = standard_item_text(kind, name),
      .key_equivalent = std::move(*key_equivalent),
      .enabled = true,
      .id = next_menu_id(),
      .about = std::nullopt,
  };
}

std::expected<StandardItem, MenuError> StandardItem::create_about(
    std::optional<std::string_view> system_name, std::optional<AboutDetails> details) {
  auto item = create(StandardItemKind::About, system_name);
  // Details are attached only to an item that was created; otherwise the error is passed on as it
  // is.
  if (item) item->about = std::move(details);
  return item;
}

CustomItem CustomItem::create(std::string text, std::optional<KeyEquivalent> key_equivalent,
                              bool enabled, std::optional<std::string> id) {
  // A given identifier is stored as it is, even an empty one, and the counter is then left alone.
  return CustomItem{
      .text = std::move(text),
      .key_equivalent = std::move(key_equivalent),
      .enabled = enabled,
      .id = id ? std::move(*id) : next_menu_id(),
  };
}

Submenu Submenu::create(std::string title, std::vector<MenuEntry> entries, bool enabled,
                        std::optional<std::string> id) {
  return Submenu{
      .title = std::move(title),
      .enabled = enabled,
      .id = id ? std::move(*id) : next_menu_id(),
      .entries = std::move(entries),
  };
}

std::string_view MenuEntry::id() const {
  // The explicit return type matters: with a deduced one the lambda would return a copy of the
  // string, and the view would outlive it. The view points into this entry.
  return std::visit([](const auto& e) -> std::string_view { return e.id; }, value);
}

Menu Menu::create(std::vector<Submenu> submenus) {
  return Menu{.id = next_menu_id(), .submenus = std::move(submenus)};
}

namespace {
// Depth first, a submenu before its children, so with duplicate identifiers the first in menu
// order is found. The pointer refers into the tree and lasts only while the vectors holding the
// submenu stay unchanged.
const Submenu* find_in(const Submenu& submenu, std::string_view id) {
  if (submenu.id == id) return &submenu;
  for (const auto& entry : submenu.entries)
    if (const auto* child = entry.submenu())
      if (const auto* found = find_in(*child, id)) return found;
  return nullptr;
}
}  // namespace

// The menu's own identifier is not compared, so looking that up gives null unless a submenu shares
// it.
const Submenu* find_submenu(const Menu& menu, std::string_view id) {
  for (const auto& submenu : menu.submenus)
    if (const auto* found = find_in(submenu, id)) return found;
  return nullptr;
}

}  // namespace vask::menu
