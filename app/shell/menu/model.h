// SPDX-License-Identifier: MIT
// The menu model: menus, submenus and items, free of any toolkit.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/menu/error.h"
#include "shell/menu/key_equivalent.h"
#include "shell/menu/standard_items.h"

namespace vask::menu {

struct AboutIcon {
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, not premultiplied
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const AboutIcon&) const = default;
};

// What the About panel shows, read when the About item is activated.
struct AboutDetails {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> short_version;
  std::optional<std::vector<std::string>> authors;
  std::optional<std::string> comments;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> website;
  std::optional<std::string> website_label;
  std::optional<std::string> credits;
  std::optional<AboutIcon> icon;
  bool operator==(const AboutDetails&) const = default;
};

// The application's name as it goes into "About", "Hide" and "Quit": the name the system reports,
// trimmed of white space, with every "&" doubled; none when there is no name or only white space.
std::optional<std::string> application_name_for_labels(std::optional<std::string_view> system_name);

// The kind's stored text; About, Hide and Quit append " " and the name when there is one.
std::string standard_item_text(StandardItemKind kind, std::optional<std::string_view> name);

// The kind's fixed key equivalent, if it has one.
std::expected<std::optional<KeyEquivalent>, MenuError> standard_key_equivalent(
    StandardItemKind kind);

struct StandardItem {
  StandardItemKind kind;
  std::string text;  // stored text, with mnemonic markers
  std::optional<KeyEquivalent> key_equivalent;
  bool enabled = true;
  std::string id;
  std::optional<AboutDetails> about;  // About only

  // A new item with the kind's text, key equivalent and a generated identifier. `system_name` is
  // the name the system reports for the running application.
  static std::expected<StandardItem, MenuError> create(
      StandardItemKind kind, std::optional<std::string_view> system_name = std::nullopt);
  static std::expected<StandardItem, MenuError> create_about(
      std::optional<std::string_view> system_name, std::optional<AboutDetails> details);
};

// An item of the application's own; activating it produces a menu event with its identifier.
struct CustomItem {
  std::string text;  // stored text, with mnemonic markers
  std::optional<KeyEquivalent> key_equivalent;
  bool enabled = true;
  std::string id;

  static CustomItem create(std::string text, std::optional<KeyEquivalent> key_equivalent,
                           bool enabled = true, std::optional<std::string> id = std::nullopt);
};

struct MenuEntry;

struct Submenu {
  std::string title;  // stored text, with mnemonic markers
  bool enabled = true;
  std::string id;
  std::vector<MenuEntry> entries;

  // Takes a generated identifier unless `id` is given.
  static Submenu create(std::string title, std::vector<MenuEntry> entries, bool enabled = true,
                        std::optional<std::string> id = std::nullopt);
};

struct MenuEntry {
  std::variant<StandardItem, CustomItem, Submenu> value;

  std::string_view id() const;
  const StandardItem* standard() const { return std::get_if<StandardItem>(&value); }
  const CustomItem* custom() const { return std::get_if<CustomItem>(&value); }
  const Submenu* submenu() const { return std::get_if<Submenu>(&value); }
};

struct Menu {
  std::string id;
  std::vector<Submenu> submenus;

  static Menu create(std::vector<Submenu> submenus);
};

// The submenu with that identifier at any depth, or null.
const Submenu* find_submenu(const Menu& menu, std::string_view id);

}  // namespace vask::menu
