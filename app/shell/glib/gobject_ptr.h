// SPDX-License-Identifier: MIT
// Ownership vocabulary for GObject and GLib memory.
//
// GObjectPtr<T> holds one strong reference. Construction is always explicit about where the
// reference comes from: adopt() takes over a reference the caller already owns (a "transfer full"
// return value), ref() adds a new one (a "transfer none" value). A floating object (a new widget)
// is owned by nobody yet, so both sink its floating reference and hold that one. The G...Ptr
// aliases are std::unique_ptr with the matching GLib free function.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <cstddef>
#include <memory>
#include <utility>

namespace vask::glib {

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() noexcept = default;
  GObjectPtr(std::nullptr_t) noexcept {}

  // Takes over a reference the caller owns. A floating reference is sunk, so the pointer always
  // ends up holding a normal strong reference.
  [[nodiscard]] static GObjectPtr adopt(T* object) noexcept {
    GObjectPtr result;
    if (object != nullptr && g_object_is_floating(object)) g_object_ref_sink(object);
    result.ptr_ = object;
    return result;
  }

  // Adds a reference of our own; the caller keeps its reference. A floating object gains none:
  // its floating reference is sunk and becomes this pointer's, so the caller must not unref it.
  [[nodiscard]] static GObjectPtr ref(T* object) noexcept {
    GObjectPtr result;
    if (object != nullptr) g_object_ref_sink(object);
    result.ptr_ = object;
    return result;
  }

  GObjectPtr(const GObjectPtr& other) noexcept : ptr_(other.ptr_) {
    if (ptr_ != nullptr) g_object_ref(ptr_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GObjectPtr& operator=(const GObjectPtr& other) noexcept {
    if (this != &other) GObjectPtr(other).swap(*this);
    return *this;
  }
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    GObjectPtr(std::move(other)).swap(*this);
    return *this;
  }
  GObjectPtr& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }
  ~GObjectPtr() { reset(); }

  void reset() noexcept {
    if (T* old = std::exchange(ptr_, nullptr)) g_object_unref(old);
  }

  // Hands the reference to the caller (for "transfer full" parameters).
  [[nodiscard]] T* release() noexcept { return std::exchange(ptr_, nullptr); }

  void swap(GObjectPtr& other) noexcept { std::swap(ptr_, other.ptr_); }

  T* get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  friend bool operator==(const GObjectPtr& a, const GObjectPtr& b) noexcept {
    return a.ptr_ == b.ptr_;
  }
  friend bool operator==(const GObjectPtr& a, std::nullptr_t) noexcept { return a.ptr_ == nullptr; }

 private:
  T* ptr_ = nullptr;
};

template <typename T>
[[nodiscard]] GObjectPtr<T> adopt_gobject(T* object) noexcept {
  return GObjectPtr<T>::adopt(object);
}

template <typename T>
[[nodiscard]] GObjectPtr<T> ref_gobject(T* object) noexcept {
  return GObjectPtr<T>::ref(object);
}

// Deleters for plain GLib memory and boxed types.
struct GFreeDeleter {
  void operator()(void* p) const noexcept { g_free(p); }
};
struct GObjectUnrefDeleter {  // where a unique_ptr must hold an object (a handler's data)
  void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct GErrorDeleter {
  void operator()(GError* e) const noexcept { g_error_free(e); }
};
struct GStrvDeleter {
  void operator()(gchar** v) const noexcept { g_strfreev(v); }
};
struct GBytesDeleter {
  void operator()(GBytes* b) const noexcept { g_bytes_unref(b); }
};
struct GVariantDeleter {
  void operator()(GVariant* v) const noexcept { g_variant_unref(v); }
};
struct GListDeleter {
  void operator()(GList* l) const noexcept { g_list_free(l); }
};
struct GSListDeleter {
  void operator()(GSList* l) const noexcept { g_slist_free(l); }
};

using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GStrvPtr = std::unique_ptr<gchar*, GStrvDeleter>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;
using GListPtr = std::unique_ptr<GList, GListDeleter>;
using GSListPtr = std::unique_ptr<GSList, GSListDeleter>;

}  // namespace vask::glib
