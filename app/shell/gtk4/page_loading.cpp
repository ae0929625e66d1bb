// SPDX-License-Identifier: MIT
#include "shell/gtk4/page_loading.h"

#include <cstring>
#include <string>
#include <utility>

#include "shell/core/translate.h"
#include "shell/glib/main_loop.h"

namespace vask::gtk4 {
namespace {

namespace e = core::load_errors;
static_assert(e::kIoTimedOut == G_IO_ERROR_TIMED_OUT);
static_assert(e::kIoHostNotFound == G_IO_ERROR_HOST_NOT_FOUND);
static_assert(e::kIoPartialInput == G_IO_ERROR_PARTIAL_INPUT);
static_assert(e::kIoHostUnreachable == G_IO_ERROR_HOST_UNREACHABLE);
static_assert(e::kIoNetworkUnreachable == G_IO_ERROR_NETWORK_UNREACHABLE);
static_assert(e::kIoConnectionRefused == G_IO_ERROR_CONNECTION_REFUSED);
static_assert(e::kIoProxyFailed == G_IO_ERROR_PROXY_FAILED);
static_assert(e::kIoConnectionClosed == G_IO_ERROR_CONNECTION_CLOSED);
static_assert(e::kIoNotConnected == G_IO_ERROR_NOT_CONNECTED);
static_assert(e::kResolverNotFound == G_RESOLVER_ERROR_NOT_FOUND);
static_assert(e::kResolverTemporaryFailure == G_RESOLVER_ERROR_TEMPORARY_FAILURE);
static_assert(e::kWebKitTransport == WEBKIT_NETWORK_ERROR_TRANSPORT);
static_assert(e::kWebKitCancelled == WEBKIT_NETWORK_ERROR_CANCELLED);
static_assert(e::kWebKitInterruptedByPolicyChange ==
              WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
static_assert(e::kWebKitMediaWillHandleLoad == WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD);

constexpr const char* kLineCss =
    "progressbar.page-loading trough, progressbar.page-loading progress {"
    "  min-height: 3px; border: none; border-radius: 0; margin: 0; padding: 0; }"
    "progressbar.page-loading trough { background: transparent; box-shadow: none; }";

GtkWidget* new_progress_line() {
  GtkWidget* line = gtk_progress_bar_new();
  gtk_widget_set_halign(line, GTK_ALIGN_FILL);
  gtk_widget_set_valign(line, GTK_ALIGN_START);
  gtk_widget_set_focusable(line, FALSE);
  gtk_widget_set_can_target(line, FALSE);  // clicks go to the page
  gtk_widget_add_css_class(line, "page-loading");
  auto css = glib::adopt_gobject(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kLineCss, -1);
  gtk_style_context_add_provider(gtk_widget_get_style_context(line), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Hidden by its opacity, not its visibility: GTK 4 leaves a hidden widget out of the
  // accessibility tree, and assistive technology should find the named line while idle too.
  gtk_widget_set_opacity(line, 0);
  gtk_accessible_update_property(GTK_ACCESSIBLE(line), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 core::translate("Page loading progress"), -1);
  return line;
}

}  // namespace

PageLoading::PageLoading(WebKitWebView* view) : view_(view) {
  overlay_ = glib::adopt_gobject(gtk_overlay_new());
  GtkOverlay* overlay = GTK_OVERLAY(overlay_.get());
  gtk_overlay_set_child(overlay, GTK_WIDGET(view));
  line_ = new_progress_line();
  gtk_overlay_add_overlay(overlay, line_);

  signals_.connect<&PageLoading::on_progress>(view, "notify::estimated-load-progress", this);
  signals_.connect<&PageLoading::on_progress>(view, "notify::is-loading", this);
  signals_.connect<&PageLoading::on_load_failed>(view, "load-failed", this);
  signals_.connect<&PageLoading::on_load_changed>(view, "load-changed", this);
  signals_.connect<&PageLoading::on_web_process_terminated>(view, "web-process-terminated", this);
  update_progress();
}

PageLoading::~PageLoading() {
  cancel_pause();
  cancel_crash_pause();
}

void PageLoading::update_progress() {
  if (!webkit_web_view_is_loading(view_)) {
    gtk_widget_set_opacity(line_, 0);
    if (auto page = std::exchange(own_page_after_load_, std::nullopt); page && !retry_after_load_)
      show_own_page(core::RetryReason::ServerAway, page->uri, page->detail, page->pause);
    if (std::exchange(retry_after_load_, false) && retry_source_ == 0)
      retry_source_ = glib::post_to_main([this] {
        retry_source_ = 0;
        retry_now();
      });
    return;
  }
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(line_),
                                webkit_web_view_get_estimated_load_progress(view_));
  gtk_widget_set_opacity(line_, 1);
}

void PageLoading::on_progress(GObject*, GParamSpec*) { update_progress(); }

gboolean PageLoading::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error) {
  auto* self = this;
  if (uri == nullptr || error == nullptr) return FALSE;
  const char* domain = g_quark_to_string(error->domain);
  auto pause = self->retry_.failed(
      uri, {domain != nullptr ? domain : "", error->code, error->message ? error->message : ""});
  self->cancel_pause();
  self->retry_after_load_ = false;
  self->own_page_after_load_.reset();
  if (!pause) return FALSE;  // the engine shows its error page, if any
  self->wait_to_retry(*pause);
  self->show_own_page(core::RetryReason::Unreachable, uri,
                      error->message != nullptr ? error->message : "", *pause);
  return TRUE;
}

void PageLoading::on_load_changed(WebKitWebView* view, WebKitLoadEvent event) {
  auto* self = this;
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (std::exchange(self->crash_page_pending_, false)) return;
  self->cancel_crash_pause();  // another page came in: the user's, or the crashed one again
  const char* uri = webkit_web_view_get_uri(view);
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response =
      resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
  const unsigned status = response != nullptr ? webkit_uri_response_get_status_code(response) : 0;
  auto pause = self->retry_.committed(uri != nullptr ? uri : "", status);
  if (pause) {
    self->cancel_pause();
    self->retry_after_load_ = false;
    self->wait_to_retry(*pause);
    self->own_page_after_load_ =
        OwnPage{uri != nullptr ? uri : "", core::status_line(status), *pause};
    return;
  }
  if (!self->retry_.waiting()) {
    self->cancel_pause();
    self->own_page_after_load_.reset();
  }
}

void PageLoading::on_web_process_terminated(WebKitWebView* view,
                                            WebKitWebProcessTerminationReason reason) {
  auto* self = this;
  // We never end the web process ourselves; a crash (or the memory limit) loads the page again
  // at its current address, after a pause when it keeps ending.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  self->cancel_crash_pause();
  const char* uri = webkit_web_view_get_uri(view);
  auto pause = uri != nullptr && *uri != '\0'
                   ? self->crashes_.crashed(uri, core::CrashReload::Clock::now())
                   : std::chrono::milliseconds(0);
  if (pause.count() == 0) {
    webkit_web_view_reload(view);
    return;
  }
  self->crash_source_ = g_timeout_add(static_cast<guint>(pause.count()), on_crash_pause_over, self);
  self->crash_page_pending_ = true;
  self->show_own_page(core::RetryReason::Crashed, uri, "", pause);
}

gboolean PageLoading::on_crash_pause_over(gpointer data) {
  auto* self = static_cast<PageLoading*>(data);
  self->crash_source_ = 0;
  // The crash page stands for the address that ended: reloading it loads that address.
  webkit_web_view_reload(self->view_);
  return G_SOURCE_REMOVE;
}

void PageLoading::wait_to_retry(std::chrono::milliseconds pause) {
  pause_source_ = g_timeout_add(static_cast<guint>(pause.count()), on_pause_over, this);
  // Asked for only once a page could not be reached: finding the system's monitor may cost a
  // round trip to the system bus, which start-up need not wait for.
  if (monitor_ == nullptr) {
    monitor_ = g_network_monitor_get_default();
    if (monitor_ != nullptr)
      monitor_signal_ = glib::SignalConnection::connect<&PageLoading::on_network_changed>(
          monitor_, "network-changed", this);
  }
}

void PageLoading::show_own_page(core::RetryReason reason, const std::string& uri,
                                const std::string& detail, std::chrono::milliseconds pause) {
  const std::string next = core::clock_time(std::chrono::system_clock::now() + pause);
  const std::string html = core::retry_page_html({reason, uri, detail, next});
  // Under the failed address: the view's address stays, and a reload tries that address.
  webkit_web_view_load_alternate_html(view_, html.c_str(), uri.c_str(), uri.c_str());
}

void PageLoading::on_network_changed(GNetworkMonitor*, gboolean available) {
  auto* self = this;
  if (!available || !self->retry_.connectivity_restored()) return;
  self->cancel_pause();
  self->retry_now();
}

gboolean PageLoading::on_pause_over(gpointer data) {
  auto* self = static_cast<PageLoading*>(data);
  self->pause_source_ = 0;
  self->retry_now();
  return G_SOURCE_REMOVE;
}

void PageLoading::retry_now() {
  auto uri = retry_.due();
  if (!uri) return;
  // A load under way (the error page, the user's own) ends first; if the page is not back by
  // then, the attempt follows.
  if (webkit_web_view_is_loading(view_)) {
    retry_after_load_ = true;
    return;
  }
  const char* shown = webkit_web_view_get_uri(view_);
  // The error page stands for the address that failed: reloading it tries that address again.
  if (shown != nullptr && *uri == shown)
    webkit_web_view_reload(view_);
  else
    webkit_web_view_load_uri(view_, uri->c_str());
}

void PageLoading::cancel_pause() {
  if (pause_source_ != 0) g_source_remove(std::exchange(pause_source_, 0));
  if (retry_source_ != 0) g_source_remove(std::exchange(retry_source_, 0));
}

void PageLoading::cancel_crash_pause() {
  if (crash_source_ != 0) g_source_remove(std::exchange(crash_source_, 0));
}

}  // namespace vask::gtk4
