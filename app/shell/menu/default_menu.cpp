// SPDX-License-Identifier: MIT
#include "shell/menu/default_menu.h"

#include <initializer_list>
#include <utility>

#include "shell/menu/menu_id.h"

namespace vask::menu {

namespace {

using K = StandardItemKind;

// Creates the items of `kinds` one after another, so identifiers follow the list order.
std::expected<std::vector<MenuEntry>, MenuError> create_items(
    std::initializer_list<K> kinds, std::optional<std::string_view> name) {
  // The first item that fails ends the loop, and the items made so far are dropped with the
  // vector.
  std::vector<MenuEntry> entries;
  for (K kind : kinds) {
    auto item = StandardItem::create(kind, name);
    if (!item) return std::unexpected(item.error());
    entries.push_back(MenuEntry{std::move(*item)});
  }
  return entries;
}

}  // namespace

// The order of the statements is part of the result: identifiers are handed out as objects are
// created, so Window and Help are built first although they stand last in the bar. Moving a block
// or inserting an item shifts the generated identifiers after it. The first failure is returned at
// once.
std::expected<Menu, MenuError> build_default_menu(const DefaultMenuInputs& inputs) {
  std::optional<std::string_view> name;
  // A view into the caller's string, not a copy; it stays valid because inputs outlives this call.
  if (inputs.system_application_name) name = *inputs.system_application_name;

  auto window_items = create_items({K::Minimize, K::Maximize, K::Separator, K::CloseWindow}, name);
  if (!window_items) return std::unexpected(window_items.error());
  // Window and Help are given fixed ids here, while the other four submenus pass none.
  Submenu window =
      Submenu::create("Window", std::move(*window_items), true, std::string(WINDOW_MENU_ID));
  Submenu help = Submenu::create("Help", {}, true, std::string(HELP_MENU_ID));

  AboutDetails about;
  about.name = inputs.product_name;
  about.version = inputs.version;
  if (inputs.publisher) about.authors = std::vector<std::string>{*inputs.publisher};
  about.copyright = inputs.copyright;
  // About needs its details, which create_items cannot pass, so it is made separately, and before
  // the rest so that it comes first in creation order too.
  auto about_item = StandardItem::create_about(name, std::move(about));
  if (!about_item) return std::unexpected(about_item.error());
  auto app_rest = create_items(
      {K::Separator, K::Services, K::Separator, K::Hide, K::HideOthers, K::Separator, K::Quit},
      name);
  if (!app_rest) return std::unexpected(app_rest.error());
  std::vector<MenuEntry> app_items;
  app_items.push_back(MenuEntry{std::move(*about_item)});
  // Appending the seven remaining entries gives eight, from About to Quit.
  for (auto& entry : *app_rest) app_items.push_back(std::move(entry));
  Submenu application = Submenu::create(inputs.product_name, std::move(app_items));

  // A second CloseWindow item, separate from the one in the Window menu.
  auto file_items = create_items({K::CloseWindow}, name);
  if (!file_items) return std::unexpected(file_items.error());
  Submenu file = Submenu::create("File", std::move(*file_items));

  auto edit_items =
      create_items({K::Undo, K::Redo, K::Separator, K::Cut, K::Copy, K::Paste, K::SelectAll}, name);
  if (!edit_items) return std::unexpected(edit_items.error());
  Submenu edit = Submenu::create("Edit", std::move(*edit_items));

  auto view_items = create_items({K::FullScreen}, name);
  if (!view_items) return std::unexpected(view_items.error());
  Submenu view = Submenu::create("View", std::move(*view_items));

  // The order in which the submenus are pushed is their order in the bar, whatever order they were
  // created in.
  std::vector<Submenu> bar;
  bar.push_back(std::move(application));
  bar.push_back(std::move(file));
  bar.push_back(std::move(edit));
  bar.push_back(std::move(view));
  bar.push_back(std::move(window));
  bar.push_back(std::move(help));
  return Menu::create(std::move(bar));
}

}  // namespace vask::menu
