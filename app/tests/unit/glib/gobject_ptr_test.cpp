// SPDX-License-Identifier: MIT
#include "shell/glib/gobject_ptr.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <utility>

namespace vask::glib {
namespace {

guint refs(gpointer object) { return G_OBJECT(object)->ref_count; }

// Counts finalisation so a test sees the last reference go.
struct Watched {
  // The pointer is bare and stands for the creation reference, which each test must hand to a
  // smart pointer.
  GObject* object = G_OBJECT(g_simple_action_new("watched", nullptr));
  bool finalised = false;
  Watched() {
    // A weak reference does not raise the count, so the numbers in the tests stay true. The
    // callback keeps the address of the flag, so a Watched must stay in place and outlive its
    // object.
    g_object_weak_ref(
        object, [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; }, &finalised);
  }
};

// The count goes 1 on adopting, 2 with the extra reference, 3 with the copy, still 3 after the
// move, and back to 1 when the inner block ends.
TEST(GObjectPtr, AdoptTakesOverAndRefAddsOne) {
  Watched w;
  {
    auto adopted = GObjectPtr<GObject>::adopt(w.object);  // takes the creation reference
    EXPECT_EQ(refs(w.object), 1u);
    {
      auto extra = ref_gobject(w.object);
      EXPECT_EQ(refs(w.object), 2u);
      auto copy = extra;
      EXPECT_EQ(refs(w.object), 3u);
      auto moved = std::move(copy);
      EXPECT_EQ(refs(w.object), 3u);
      EXPECT_FALSE(copy);
      EXPECT_EQ(moved, extra);
    }
    EXPECT_EQ(refs(w.object), 1u);
    EXPECT_FALSE(w.finalised);
  }
  EXPECT_TRUE(w.finalised);
}

TEST(GObjectPtr, AssignmentResetAndRelease) {
  Watched a, b;
  auto pa = adopt_gobject(a.object);
  auto pb = adopt_gobject(b.object);
  pa = pb;  // drops a, shares b
  EXPECT_TRUE(a.finalised);
  EXPECT_EQ(refs(b.object), 2u);
  pa = pa;  // self-assignment keeps the reference
  EXPECT_EQ(refs(b.object), 2u);
  pa = nullptr;
  EXPECT_EQ(refs(b.object), 1u);
  // Releasing empties the pointer without dropping its reference, so the object lives until the
  // unref by hand below.
  GObject* raw = pb.release();  // the caller owns it now
  EXPECT_FALSE(pb);
  EXPECT_FALSE(b.finalised);
  g_object_unref(raw);
  EXPECT_TRUE(b.finalised);
}

// A new GInitiallyUnowned has a count of 1 that is floating. Sinking turns that reference into an
// owned one instead of adding another, so ref_gobject() also ends at 1 here, while it would raise
// an ordinary object to 2.
TEST(GObjectPtr, FloatingReferencesAreSunk) {
  GInitiallyUnowned* floating_a =
      G_INITIALLY_UNOWNED(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
  GInitiallyUnowned* floating_b =
      G_INITIALLY_UNOWNED(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
  auto adopted = adopt_gobject(floating_a);
  auto reffed = ref_gobject(floating_b);
  EXPECT_FALSE(g_object_is_floating(adopted.get()));
  EXPECT_FALSE(g_object_is_floating(reffed.get()));
  EXPECT_EQ(refs(adopted.get()), 1u);
  EXPECT_EQ(refs(reffed.get()), 1u);
}

}  // namespace
}  // namespace vask::glib
