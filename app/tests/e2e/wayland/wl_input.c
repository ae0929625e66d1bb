// SPDX-License-Identifier: MIT
/* A keyboard and a mouse for end-to-end tests on a wlroots compositor or KWin.
 *
 * One virtual keyboard (with the full standard "us" keymap, so every client sees one stable map
 * for the whole run) and one virtual pointer, driven by commands on standard input, one a line.
 * On KWin, which offers neither, its fake input device instead: keys as codes of the "us" map,
 * which is KWin's own default map.
 * Each command is answered on standard output with "ok" once the compositor has taken every
 * request it sent, or "error <why>".
 *
 *   key <chord>...        e.g. "key ctrl+q F11": each chord pressed and released in turn
 *   type <text>           the text, character by character (what the us layout can type)
 *   size <w> <h>          the extents of the pointer's absolute coordinates (the output layout)
 *   move <x> <y>          the pointer to (x, y)
 *   down <button>         a button pressed (1 left, 2 middle, 3 right, 8 back, 9 forward)
 *   up <button>           and released
 *   click <x> <y> [<button>] [<count>]
 *   scroll <steps>        the wheel, positive downwards
 *   token <app id>        an activation token from the compositor, as a launcher asks for one
 *                         for a program it starts (answered "ok <token>")
 */
#define _GNU_SOURCE
#include <errno.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#ifdef VASK_FAKE_INPUT
#include "fake-input-client-protocol.h"
#endif
#include "xdg-activation-v1-client-protocol.h"

// Reads commands line by line and turns them into Wayland input requests, sent through wlroots
// virtual devices or, when bound, through KWin's fake input. main binds the globals, creates the
// devices and loads the keymap before it accepts commands; run then picks the handler for a line.
// The handlers share the static objects below, and a non-null fake switches them to the KWin
// requests. A handler returns NULL on success or a fixed error text, which main prints after a
// roundtrip.
enum {
  BTN_LEFT = 0x110,
  BTN_RIGHT = 0x111,
  BTN_MIDDLE = 0x112,
  BTN_SIDE = 0x113,
  BTN_EXTRA = 0x114
};

static struct wl_seat* seat;
static struct zwp_virtual_keyboard_manager_v1* keyboard_manager;
static struct zwlr_virtual_pointer_manager_v1* pointer_manager;
static struct zwp_virtual_keyboard_v1* keyboard;
static struct zwlr_virtual_pointer_v1* pointer;
#ifdef VASK_FAKE_INPUT
static struct org_kde_kwin_fake_input* fake;
#else
// Stays null in this build, so the plain tests of fake compile and choose the virtual devices.
static void* fake;
#endif
static struct xdg_activation_v1* activation;
// Heap copy owned here; null means that the token asked for has not arrived yet.
static char* activation_token;
static struct xkb_keymap* keymap;
static struct xkb_state* state;
// The extents are the scale for absolute motion and stay nonzero, since the size command refuses
// zero.
static uint32_t extent_w = 1920, extent_h = 1200, pointer_x, pointer_y;

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  (void)data;
  (void)version;
  // The first seat announced wins; later ones are ignored.
  if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    keyboard_manager =
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    pointer_manager =
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  else if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
    activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
#ifdef VASK_FAKE_INPUT
  else if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
    fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
#endif
}

// libwayland aborts when an event reaches a null listener entry, so removals need a handler even
// though nothing is done with them.
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

// Milliseconds on the monotonic clock, cut to 32 bits: 12 s and 345678901 ns give 12345. The value
// wraps after about 49.7 days, so it serves for event times and not as a date.
static uint32_t now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// Fills keymap and state, which find_key and send_key read. Without fake the virtual keyboard must
// exist already, because the map is uploaded to it.
static bool load_keymap(void) {
  struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_rule_names names = {.rules = "evdev", .model = "pc105", .layout = "us"};
  if (!context || !(keymap = xkb_keymap_new_from_names(context, &names, 0))) return false;
  state = xkb_state_new(keymap);
  // The map is still built in this case, since find_key looks up key codes in it; just the upload
  // is left out.
  if (fake) return true;  /* the compositor's own map */
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  // The size counts the terminating null, which is written to the file with the text.
  size_t size = strlen(text) + 1;
  int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) return false;
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
  // libwayland duplicates the descriptor when it queues the request, so this copy can be closed at
  // once.
  close(fd);
  free(text);
  return true;
}

/* The key code and shift level that produce sym in the first layout; false when none does. */
static bool find_key(xkb_keysym_t sym, xkb_keycode_t* code, bool* shifted) {
  // All keys are tried without Shift before any is tried with it, so a symbol found on both levels
  // is typed the simpler way. For "a" the result is level 0; for "A" it is the same key at level
  // 1, with shifted set.
  for (int level = 0; level < 2; level++) {
    for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap);
         k++) {
      const xkb_keysym_t* syms;
      int n = xkb_keymap_key_get_syms_by_level(keymap, k, 0, (xkb_level_index_t)level, &syms);
      for (int i = 0; i < n; i++) {
        if (syms[i] == sym) {
          *code = k;
          *shifted = level == 1;
          return true;
        }
      }
    }
  }
  return false;
}

// XKB key codes are the kernel's plus 8, and both protocols take the kernel's: "a" is 38 in the
// keymap and goes out as 30.
static void send_key(xkb_keycode_t code, bool down) {
#ifdef VASK_FAKE_INPUT
  if (fake) {
    org_kde_kwin_fake_input_keyboard_key(
        fake, code - 8, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    return;
  }
#endif
  zwp_virtual_keyboard_v1_key(
      keyboard, now_ms(), code - 8,
      down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  // The virtual keyboard protocol leaves modifier state to the client. The local state follows
  // each key, and its masks are sent right after, so that a pressed Control_L counts as Ctrl for
  // the next key.
  xkb_state_update_key(state, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
  zwp_virtual_keyboard_v1_modifiers(keyboard,
                                    xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                    xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                    xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                    xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
}

// NoSymbol means that the name is no modifier alias, and press_chord then looks it up as a keysym
// name.
static xkb_keysym_t modifier_sym(const char* name) {
  if (!strcasecmp(name, "ctrl") || !strcasecmp(name, "control")) return XKB_KEY_Control_L;
  if (!strcasecmp(name, "shift")) return XKB_KEY_Shift_L;
  if (!strcasecmp(name, "alt")) return XKB_KEY_Alt_L;
  if (!strcasecmp(name, "super") || !strcasecmp(name, "meta")) return XKB_KEY_Super_L;
  return XKB_KEY_NoSymbol;
}

/* Presses the modifiers of a chord such as "ctrl+shift+a", then the key, and releases all. */
static const char* press_chord(char* chord) {
  // One slot for each key pressed, including a Shift that is added for a shifted symbol.
  xkb_keycode_t held[8];
  int count = 0;
  char* save = NULL;
  for (char* part = strtok_r(chord, "+", &save); part; part = strtok_r(NULL, "+", &save)) {
    // After the final part strtok_r leaves save null or at the terminator, depending on the C
    // library. The final part is not looked up as an alias, so a chord made of a modifier alone
    // needs its keysym name, such as Shift_L.
    bool last = save == NULL || *save == '\0';
    xkb_keysym_t sym = last ? XKB_KEY_NoSymbol : modifier_sym(part);
    // The exact spelling goes first because case tells keysyms apart, "a" from "A"; the second
    // lookup lets "return" find Return.
    if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(part, XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(part, XKB_KEYSYM_CASE_INSENSITIVE);
    xkb_keycode_t code;
    bool shifted;
    if (sym == XKB_KEY_NoSymbol || !find_key(sym, &code, &shifted)) return "unknown key";
    // In "ctrl+A" the symbol A needs level 1, so the keys go down as Ctrl, Shift, A and come up in
    // the reverse order.
    if (shifted && count < 7) {
      xkb_keycode_t shift;
      find_key(XKB_KEY_Shift_L, &shift, &shifted);
      send_key(shift, true);
      held[count++] = shift;
    }
    if (count == 8) return "chord too long";
    send_key(code, true);
    held[count++] = code;
  }
  while (count > 0) send_key(held[--count], false);
  return NULL;
}

// Shift is pressed and released around each character that needs it, so no modifier carries over
// to the next. Characters before one that cannot be typed have already been sent when the error is
// returned.
static const char* type_text(const char* text) {
  size_t length = strlen(text);
  for (size_t i = 0; i < length;) {
    uint32_t cp;
    unsigned char c = (unsigned char)text[i];
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the lead byte, and the loop adds six bits for each following byte.
    // For C3 A9, n is 2 and the mask 0x1F, so 3 shifted by six plus 0x29 gives 0xE9.
    cp = n == 1 ? c : (uint32_t)(c & (0xFF >> (n + 1)));
    for (int j = 1; j < n && i + j < length; j++)
      cp = (cp << 6) | ((unsigned char)text[i + j] & 0x3F);
    i += (size_t)n;
    xkb_keysym_t sym = cp == '\n' ? XKB_KEY_Return : xkb_utf32_to_keysym(cp);
    xkb_keycode_t code, shift;
    bool shifted;
    if (!find_key(sym, &code, &shifted)) return "a character the us layout cannot type";
    if (shifted) {
      bool unused;
      find_key(XKB_KEY_Shift_L, &shift, &unused);
      send_key(shift, true);
    }
    send_key(code, true);
    send_key(code, false);
    if (shifted) send_key(shift, false);
  }
  return NULL;
}

// KWin takes the position as given, while the wlroots request takes it relative to the extents: x
// 960 with a width of 1920 is the middle.
static void move_to(uint32_t x, uint32_t y) {
  pointer_x = x;
  pointer_y = y;
#ifdef VASK_FAKE_INPUT
  if (fake) {
    org_kde_kwin_fake_input_pointer_motion_absolute(fake, wl_fixed_from_int((int)x),
                                                    wl_fixed_from_int((int)y));
    return;
  }
#endif
  zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, extent_w, extent_h);
  // The compositor treats the pointer events up to a frame as one group, so each action ends with
  // one.
  zwlr_virtual_pointer_v1_frame(pointer);
}

static const char* button(int which, bool down) {
  // Buttons 4 and 5 are the wheel, up and down. One press is one step and the release sends
  // nothing, so a press and release pair scrolls once.
  if (which == 4 || which == 5) {
    if (down) {
      int step = which == 5 ? 1 : -1;
#ifdef VASK_FAKE_INPUT
      if (fake) {
        org_kde_kwin_fake_input_axis(fake, WL_POINTER_AXIS_VERTICAL_SCROLL,
                                     wl_fixed_from_int(15 * step));
        return NULL;
      }
#endif
      zwlr_virtual_pointer_v1_axis_source(pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
      zwlr_virtual_pointer_v1_axis_discrete(pointer, now_ms(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                            wl_fixed_from_int(15 * step), step);
      zwlr_virtual_pointer_v1_frame(pointer);
    }
    return NULL;
  }
  // Indexed by button number: 3 gives BTN_RIGHT and 8 gives BTN_SIDE. The zeros mark numbers
  // without a button code, which the next test refuses; 4 and 5 have returned above.
  static const uint32_t codes[] = {0, BTN_LEFT, BTN_MIDDLE, BTN_RIGHT, 0,
                                   0, 0,        0,          BTN_SIDE,  BTN_EXTRA};
  if (which < 1 || which > 9 || codes[which] == 0) return "unknown button";
#ifdef VASK_FAKE_INPUT
  if (fake) {
    org_kde_kwin_fake_input_button(
        fake, codes[which],
        down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    return NULL;
  }
#endif
  zwlr_virtual_pointer_v1_button(
      pointer, now_ms(), codes[which],
      down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer);
  return NULL;
}

static void on_token_done(void* data, struct xdg_activation_token_v1* token, const char* text) {
  (void)data;
  (void)token;
  free(activation_token);
  // The text belongs to the event and is gone after the handler returns, hence the copy.
  activation_token = strdup(text);
}

static const struct xdg_activation_token_v1_listener token_listener = {on_token_done};

static const char* ask_token(struct wl_display* display, const char* app_id) {
  if (!activation) return "the compositor offers no activation tokens";
  free(activation_token);
  // Clearing the old token first keeps the wait below from ending on the answer to an earlier
  // request.
  activation_token = NULL;
  struct xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(activation);
  xdg_activation_token_v1_add_listener(token, &token_listener, NULL);
  xdg_activation_token_v1_set_app_id(token, app_id);
  xdg_activation_token_v1_commit(token);
  // One roundtrip need not bring the token, so the loop goes on until on_token_done has stored it
  // or the connection fails.
  while (!activation_token)
    if (wl_display_roundtrip(display) < 0) return "the compositor closed the connection";
  xdg_activation_token_v1_destroy(token);
  return NULL;
}

static struct wl_display* the_display;

// Cuts the line in place: afterwards line holds the command word and rest the arguments, or an
// empty string when there are none. main relies on the cut line when it looks for "token".
// Arguments that do not parse fall through to "unknown command".
static const char* run(char* line) {
  char* rest = strchr(line, ' ');
  if (rest)
    *rest++ = '\0';
  else
    rest = line + strlen(line);
  unsigned a = 0, b = 0;
  int c = 1, d = 1;
  if (!strcmp(line, "key")) {
    char* save = NULL;
    for (char* chord = strtok_r(rest, " ", &save); chord; chord = strtok_r(NULL, " ", &save)) {
      const char* error = press_chord(chord);
      if (error) return error;
    }
    return NULL;
  }
  if (!strcmp(line, "type")) return type_text(rest);
  if (!strcmp(line, "token")) return ask_token(the_display, rest);
  if (!strcmp(line, "size") && sscanf(rest, "%u %u", &a, &b) == 2 && a && b) {
    extent_w = a;
    extent_h = b;
    return NULL;
  }
  if (!strcmp(line, "move") && sscanf(rest, "%u %u", &a, &b) == 2) {
    move_to(a, b);
    return NULL;
  }
  if ((!strcmp(line, "down") || !strcmp(line, "up")) && sscanf(rest, "%d", &c) == 1)
    return button(c, line[0] == 'd');
  // Two numbers are enough, as button and count keep their default of 1: "click 10 20" is one left
  // click, and "click 10 20 3 2" two right clicks.
  if (!strcmp(line, "click") && sscanf(rest, "%u %u %d %d", &a, &b, &c, &d) >= 2) {
    move_to(a, b);
    for (int i = 0; i < d; i++) {
      const char* error = button(c, true);
      if (error) return error;
      button(c, false);
    }
    return NULL;
  }
  if (!strcmp(line, "scroll") && sscanf(rest, "%d", &c) == 1) {
    for (int i = 0; i < abs(c); i++) button(c > 0 ? 5 : 4, true);
    return NULL;
  }
  return "unknown command";
}

int main(void) {
  struct wl_display* display = the_display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "wl_input: cannot connect to the Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  // The registry's events arrive during this roundtrip, so the globals are bound before they are
  // tested below.
  wl_display_roundtrip(display);
  if (fake) {
#ifdef VASK_FAKE_INPUT
    org_kde_kwin_fake_input_authenticate(fake, "vask-wl-input", "end-to-end tests");
#endif
  } else if (!seat || !keyboard_manager || !pointer_manager) {
    fprintf(stderr, "wl_input: the compositor offers no seat, virtual keyboard or pointer\n");
    return 1;
  } else {
    keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboard_manager, seat);
    pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointer_manager, seat);
  }
  if (!load_keymap()) {
    fprintf(stderr, "wl_input: no us keymap\n");
    return 1;
  }
  // Waits until the compositor has handled the device and keymap requests, so that "ready" is not
  // printed too early.
  if (wl_display_roundtrip(display) < 0) return 1;
  // Output to a pipe would otherwise be held back in a full buffer, and a test waiting for its
  // answer would hang.
  setvbuf(stdout, NULL, _IOLBF, 0);
  puts("ready");

  char* line = NULL;
  size_t capacity = 0;
  ssize_t length;
  while ((length = getline(&line, &capacity, stdin)) > 0) {
    if (line[length - 1] == '\n') line[--length] = '\0';
    const char* error = run(line);
    // Comes before the answer, also after an error, because run may have sent requests before it
    // failed.
    if (wl_display_roundtrip(display) < 0) {
      printf("error the compositor closed the connection (%s)\n", strerror(errno));
      return 1;
    }
    if (error)
      printf("error %s\n", error);
    else if (!strncmp(line, "token", 5) && activation_token)
      printf("ok %s\n", activation_token);
    else
      puts("ok");
  }
  free(line);
  return 0;
}
