// SPDX-License-Identifier: MIT
// What a window that shows a page has of the menu and the keyboard: the menu bar above the
// page, the page-first key routing with the application's shortcuts, the find bar, the menu bar
// over the page in full screen, the mouse's back and forward buttons and Tab kept in the page.
#pragma once

#include <gtk/gtk.h>

#include "shell/webkit/engine.h"

#include <memory>

#include "shell/gtk4/extra_buttons.h"
#include "shell/gtk4/find_bar.h"
#include "shell/gtk4/full_screen_menu.h"
#include "shell/gtk4/key_routing.h"
#include "shell/gtk4/tab_wrap.h"

namespace vask::gtk4 {

class MainWindow;

class WindowKeys {
 public:
  // For as long as `window` and `view` (its page) live; main thread.
  WindowKeys(MainWindow& window, WebKitWebView* view);
  ~WindowKeys();
  WindowKeys(const WindowKeys&) = delete;
  WindowKeys& operator=(const WindowKeys&) = delete;

 private:
  MainWindow& window_;
  std::unique_ptr<FullScreenMenu> full_screen_menu_;
  std::unique_ptr<KeyRouter> keys_;
  std::unique_ptr<FindBar> find_bar_;
  std::unique_ptr<ExtraButtons> extra_buttons_;
  std::unique_ptr<TabWrap> tab_wrap_;
};

}  // namespace vask::gtk4
