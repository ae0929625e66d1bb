// SPDX-License-Identifier: MIT
#include "shell/webkit/before_unload.h"

namespace vask::webkit {
namespace {

GQuark mark() {
  static const GQuark quark = g_quark_from_static_string("vask-ask-before-leaving");
  return quark;
}

}  // namespace

void ask_before_leaving(WebKitWebView* view) {
  // Only presence is tested, so any non-null value serves; asking twice leaves one mark.
  g_object_set_qdata(G_OBJECT(view), mark(), GINT_TO_POINTER(1));
}

bool take_before_unload_question(WebKitWebView* view) {
  // Stealing clears the mark as it reads it, so one ask covers one question.
  return g_object_steal_qdata(G_OBJECT(view), mark()) != nullptr;
}

void forget_before_unload_question(WebKitWebView* view) {
  // Null reads back as unmarked.
  g_object_set_qdata(G_OBJECT(view), mark(), nullptr);
}

}  // namespace vask::webkit
