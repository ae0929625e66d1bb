// SPDX-License-Identifier: MIT
#include "shell/gtk4/extra_buttons.h"

#include <string>

#include "shell/core/extra_button_script.h"

namespace vask::gtk4 {

// Gives the page the presses and releases of mouse buttons 8 and 9 as script. A click gesture on
// the view, in the capture phase, feeds on_pressed and on_released, and both end in dispatch.
// There the press settles who gets the click: other buttons are denied and go on to the engine, 8
// and 9 are claimed, and the event's data becomes a script run in the view.
ExtraButtons::ExtraButtons(WebKitWebView* view)
    : view_(view), click_(glib::adopt_gobject(gtk_gesture_click_new())) {
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click_.get()), 0);  // every button
  // Ahead of the engine's own handling of the view's buttons.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click_.get()), GTK_PHASE_CAPTURE);
  // The widget takes over the reference it is given, so click_ keeps one of its own; the
  // destructor can then still ask the gesture for its widget after the view has dropped it.
  gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(g_object_ref(click_.get())));
  connections_.connect<&ExtraButtons::on_pressed>(click_.get(), "pressed", this);
  connections_.connect<&ExtraButtons::on_released>(click_.get(), "released", this);
}

ExtraButtons::~ExtraButtons() {
  connections_.disconnect_all();
  auto* click = GTK_EVENT_CONTROLLER(click_.get());
  // A destroyed view has let go of its controllers already.
  if (gtk_event_controller_get_widget(click) == GTK_WIDGET(view_))
    gtk_widget_remove_controller(GTK_WIDGET(view_), click);
}

void ExtraButtons::on_pressed(GtkGestureClick*, int, double x, double y) { dispatch(false, x, y); }

void ExtraButtons::on_released(GtkGestureClick*, int, double x, double y) { dispatch(true, x, y); }

void ExtraButtons::dispatch(bool release, double x, double y) {
  GtkGestureSingle* single = GTK_GESTURE_SINGLE(click_.get());
  const guint button = gtk_gesture_single_get_current_button(single);
  if (button != 8 && button != 9) {
    // Other buttons are the engine's.
    if (!release) gtk_gesture_set_state(click_.get(), GTK_EVENT_SEQUENCE_DENIED);
    return;
  }
  // Claiming in the capture phase cancels the click for gestures deeper down, so the engine does
  // not act on it as well. It is done once, at the press; the release belongs to the same
  // sequence.
  if (!release) gtk_gesture_set_state(click_.get(), GTK_EVENT_SEQUENCE_CLAIMED);
  // The gesture reports widget pixels and the page counts in CSS pixels: at zoom 2, x = 300
  // becomes client_x 150. A zoom of zero or less is taken as 1, since it divides below.
  double zoom = webkit_web_view_get_zoom_level(view_);
  if (zoom <= 0) zoom = 1;
  const GdkModifierType mods =
      gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(click_.get()));
  core::ExtraButtonEvent dom;
  dom.release = release;
  dom.forward = button == 9;
  dom.client_x = x / zoom;
  dom.client_y = y / zoom;
  // GTK 4 tells no position on the screen; the view's own is the nearest it has.
  dom.screen_x = x;
  dom.screen_y = y;
  dom.ctrl = (mods & GDK_CONTROL_MASK) != 0;
  dom.shift = (mods & GDK_SHIFT_MASK) != 0;
  dom.alt = (mods & GDK_ALT_MASK) != 0;
  dom.meta = (mods & GDK_SUPER_MASK) != 0;
  const std::string script = core::extra_button_script(dom);
  // No callback is passed, so the script's result or error is not waited for.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace vask::gtk4
