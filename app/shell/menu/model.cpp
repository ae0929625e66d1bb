// SPDX-License-Identifier: MIT
#include "shell/menu/model.h"

#include <utility>

#include "shell/menu/menu_id.h"
#include "shell/menu/mnemonic.h"

namespace vask::menu {

namespace {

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
    std::size_t n = std::min(sequence_length(static_cast<unsigned char>(s[0])), s.size());
    if (!is_white_space(decode(s.substr(0, n)))) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // Step back over continuation bytes to the start of the last character.
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    if (!is_white_space(decode(s.substr(start)))) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

std::expected<std::optional<KeyEquivalent>, MenuError> key(std::string_view code,
                                                           Modifiers modifiers) {
  auto created = KeyEquivalent::create(code, modifiers);
  if (!created) return std::unexpected(created.error());
  return std::optional<KeyEquivalent>(std::move(*created));
}

}  // namespace

std::optional<std::string> application_name_for_labels(
    std::optional<std::string_view> system_name) {
  if (!system_name) return std::nullopt;
  std::string_view trimmed = trim_white_space(*system_name);
  if (trimmed.empty()) return std::nullopt;
  return escape_mnemonic_markers(trimmed);
}

std::string standard_item_text(StandardItemKind kind, std::optional<std::string_view> name) {
  auto with_name = [&](std::string label) {
    if (name) label += std::string(" ") + std::string(*name);
    return label;
  };
  using K = StandardItemKind;
  switch (kind) {
    case K::Separator:
    case K::SectionHeader:
      return "";
    case K::Copy:
      return "&Copy";
    case K::Cut:
      return "Cu&t";
    case K::Paste:
      return "&Paste";
    case K::PasteAndMatchStyle:
      return "Paste and Match Style";
    case K::Delete:
      return "&Delete";
    case K::SelectAll:
      return "Select &All";
    case K::Undo:
      return "Undo";
    case K::Redo:
      return "Redo";
    case K::Minimize:
      return "&Minimize";
    case K::Maximize:
      return "Zoom";
    case K::ActualSize:
      return "Actual Size";
    case K::ZoomIn:
      return "Zoom In";
    case K::ZoomOut:
      return "Zoom Out";
    case K::FullScreen:
      return "Toggle Full Screen";
    case K::Hide:
      return with_name("Hide");
    case K::HideOthers:
      return "Hide Others";
    case K::ShowAll:
      return "Show All";
    case K::CloseWindow:
      return "C&lose Window";
    case K::Quit:
      return with_name("Quit");
    case K::About:
      return with_name("About");
    case K::Services:
      return "Services";
    case K::BringAllToFront:
      return "Bring All to Front";
    case K::StartSpeaking:
      return "Start Speaking";
    case K::StopSpeaking:
      return "Stop Speaking";
    case K::StartDictation:
      return "Start Dictation\u2026";
    case K::EmojiAndSymbols:
      return "Emoji & Symbols";
  }
  return "";
}

std::expected<std::optional<KeyEquivalent>, MenuError> standard_key_equivalent(
    StandardItemKind kind) {
  using K = StandardItemKind;
  using M = Modifier;
  switch (kind) {
    case K::Copy:
      return key("KeyC", M::Command);
    case K::Cut:
      return key("KeyX", M::Command);
    case K::Paste:
      return key("KeyV", M::Command);
    case K::PasteAndMatchStyle:
      return key("KeyV", Modifiers(M::Option) | M::Shift | M::Command);
    case K::SelectAll:
      return key("KeyA", M::Command);
    case K::Undo:
      return key("KeyZ", M::Command);
    case K::Redo:
      return key("KeyZ", M::Shift | M::Command);
    case K::Minimize:
      return key("KeyM", M::Command);
    case K::ActualSize:
      return key("Digit0", M::Command);
    case K::ZoomIn:
      return key("Equal", M::Shift | M::Command);
    case K::ZoomOut:
      return key("Minus", M::Command);
    case K::FullScreen:
      return key("KeyF", M::Control | M::Command);
    case K::Hide:
      return key("KeyH", M::Command);
    case K::HideOthers:
      return key("KeyH", M::Option | M::Command);
    case K::CloseWindow:
      return key("KeyW", M::Command);
    case K::Quit:
      return key("KeyQ", M::Command);
    case K::EmojiAndSymbols:
      return key("Space", M::Control | M::Command);
    default:
      return std::optional<KeyEquivalent>();
  }
}

std::expected<StandardItem, MenuError> StandardItem::create(
    StandardItemKind kind, std::optional<std::string_view> system_name) {
  auto key_equivalent = standard_key_equivalent(kind);
  if (!key_equivalent) return std::unexpected(key_equivalent.error());
  std::optional<std::string> name;
  if (kind == StandardItemKind::About || kind == StandardItemKind::Hide ||
      kind == StandardItemKind::Quit)
    name = application_name_for_labels(system_name);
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
  if (item) item->about = std::move(details);
  return item;
}

CustomItem CustomItem::create(std::string text, std::optional<KeyEquivalent> key_equivalent,
                              bool enabled, std::optional<std::string> id) {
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
  return std::visit([](const auto& e) -> std::string_view { return e.id; }, value);
}

Menu Menu::create(std::vector<Submenu> submenus) {
  return Menu{.id = next_menu_id(), .submenus = std::move(submenus)};
}

namespace {
const Submenu* find_in(const Submenu& submenu, std::string_view id) {
  if (submenu.id == id) return &submenu;
  for (const auto& entry : submenu.entries)
    if (const auto* child = entry.submenu())
      if (const auto* found = find_in(*child, id)) return found;
  return nullptr;
}
}  // namespace

const Submenu* find_submenu(const Menu& menu, std::string_view id) {
  for (const auto& submenu : menu.submenus)
    if (const auto* found = find_in(submenu, id)) return found;
  return nullptr;
}

}  // namespace vask::menu
