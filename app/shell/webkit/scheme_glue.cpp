// SPDX-License-Identifier: MIT
#include "shell/webkit/scheme_glue.h"

#include <libsoup/soup.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "shell/core/main_thread.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/main_loop.h"
#include "shell/glib/scheme_request.h"

namespace vask::webkit {

struct SchemeRoutes::Entry {
  std::string label;
  std::vector<std::pair<std::string, core::SchemeRequestHandler>> handlers;
  std::atomic<bool> alive{true};
};

namespace {

using EntryPtr = std::shared_ptr<SchemeRoutes::Entry>;

// The table of live web views; scheme tasks consult it before they answer.
std::shared_mutex g_routes_lock;
std::map<WebKitWebView*, EntryPtr>& routes() {
  static auto* table = new std::map<WebKitWebView*, EntryPtr>();
  return *table;
}

EntryPtr find_route(WebKitWebView* view) {
  std::shared_lock lock(g_routes_lock);
  auto it = routes().find(view);
  return it == routes().end() ? nullptr : it->second;
}

void finish_empty_404(WebKitURISchemeRequest* request) {
  static const char kEmpty[] = "";
  auto stream = glib::adopt_gobject(g_memory_input_stream_new_from_data(kEmpty, 0, nullptr));
  auto response = glib::adopt_gobject(webkit_uri_scheme_response_new(stream.get(), 0));
  webkit_uri_scheme_response_set_status(response.get(), 404, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_with(WebKitURISchemeRequest* request, core::HttpResponse answer) {
  auto fields = glib::response_header_fields(answer);
  auto size = static_cast<gint64>(answer.body.size());
  auto* body = new core::Bytes(std::move(answer.body));
  glib::GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<core::Bytes*>(p); }, body));
  auto stream = glib::adopt_gobject(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = glib::adopt_gobject(webkit_uri_scheme_response_new(stream.get(), size));
  int status = answer.status >= 100 && answer.status <= 999 ? answer.status : 500;
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  if (auto type = core::find_header(answer.headers, "Content-Type"))
    webkit_uri_scheme_response_set_content_type(response.get(), std::string(*type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& field : fields) {
    // A field soup would refuse is left out rather than failing the whole answer.
    if (!core::is_http_token(field.name) || !core::is_http_header_value(field.value)) continue;
    soup_message_headers_replace(headers, field.name.c_str(), field.value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Ends a request that gets no answer (a request the handler drops) with a load failure: the
// page learns nothing from it, and the engine frees the request and its body at once instead of
// keeping them until the page goes.
void finish_unanswered(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "no answer");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Holds the engine's request for an answer that may come from any thread. The reference is
// released on the main thread, where the engine's objects live; a request that was never
// answered is finished there first.
class PendingRequest {
 public:
  PendingRequest(glib::GObjectPtr<WebKitURISchemeRequest> request,
                 std::weak_ptr<SchemeRoutes::Entry> entry)
      : request_(std::move(request)), entry_(std::move(entry)) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;
  ~PendingRequest() {
    if (!request_) return;
    // The view of a request that got no answer; none once it was answered.
    std::weak_ptr<SchemeRoutes::Entry> unanswered_for;
    if (!answered_.load()) unanswered_for = entry_;
    glib::invoke_on_main(
        [request = std::move(request_), unanswered_for = std::move(unanswered_for)] {
          auto entry = unanswered_for.lock();
          if (entry && entry->alive.load()) finish_unanswered(request.get());
        });
  }

  WebKitURISchemeRequest* request() const { return request_.get(); }

  // Main thread only.
  void answer(core::HttpResponse response) {
    answered_.store(true);
    auto entry = entry_.lock();
    if (!entry || !entry->alive.load()) return;  // the view is gone: drop the answer
    finish_with(request_.get(), std::move(response));
  }

 private:
  glib::GObjectPtr<WebKitURISchemeRequest> request_;
  std::weak_ptr<SchemeRoutes::Entry> entry_;
  std::atomic<bool> answered_{false};
};

void deliver_on_main(std::shared_ptr<PendingRequest> pending, core::HttpResponse response) {
  glib::invoke_on_main([pending = std::move(pending), response = std::move(response)]() mutable {
    pending->answer(std::move(response));
  });
}

core::HttpHeaders read_headers(WebKitURISchemeRequest* request) {
  core::HttpHeaders headers;
  SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
  if (soup_headers == nullptr) return headers;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value))
    headers.push_back({name != nullptr ? name : "", value != nullptr ? value : ""});
  return headers;
}

// Reads the body only when asked: some bodies cannot be read safely, so reading is the
// handler's decision. The stream is read to its end.
std::function<core::Bytes()> body_reader(std::shared_ptr<PendingRequest> pending) {
  return [pending]() -> core::Bytes {
    core::Bytes body;
    if (!core::on_main_thread()) return body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(pending->request());
    if (stream == nullptr) return body;
    auto owned = glib::adopt_gobject(stream);
    guint8 buffer[16384];
    for (;;) {
      gssize n = g_input_stream_read(owned.get(), buffer, sizeof buffer, nullptr, nullptr);
      if (n <= 0) break;
      body.insert(body.end(), buffer, buffer + n);
    }
    return body;
  };
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  EntryPtr entry = view != nullptr ? find_route(view) : nullptr;
  const char* scheme = webkit_uri_scheme_request_get_scheme(request);
  const core::SchemeRequestHandler* handler = nullptr;
  if (entry && scheme != nullptr) {
    for (const auto& [name, h] : entry->handlers)
      if (core::ascii_iequals(name, scheme) && h) handler = &h;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  core::HttpRequest built;
  built.url = uri != nullptr ? uri : "";
  built.method = method != nullptr ? method : "GET";
  built.headers = read_headers(request);
  if (handler == nullptr || !glib::is_buildable_request(built.url, built.method, built.headers)) {
    finish_empty_404(request);
    return;
  }
  auto pending = std::make_shared<PendingRequest>(glib::ref_gobject(request), entry);
  built.read_body = body_reader(pending);
  core::Responder responder(
      [pending](core::HttpResponse response) { deliver_on_main(pending, std::move(response)); });
  (*handler)(entry->label, std::move(built), std::move(responder));
}

}  // namespace

void register_custom_scheme(WebKitWebContext* context, const std::string& scheme) {
  static std::set<std::pair<WebKitWebContext*, std::string>> registered;
  if (!registered.emplace(context, scheme).second) return;
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, nullptr,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

SchemeRoutes::SchemeRoutes(WebKitWebView* view, std::string label,
                           std::vector<std::pair<std::string, core::SchemeRequestHandler>> handlers)
    : view_(view), entry_(std::make_shared<Entry>()) {
  entry_->label = std::move(label);
  entry_->handlers = std::move(handlers);
  std::unique_lock lock(g_routes_lock);
  routes()[view_] = entry_;
}

SchemeRoutes::~SchemeRoutes() {
  entry_->alive.store(false);
  std::unique_lock lock(g_routes_lock);
  auto it = routes().find(view_);
  if (it != routes().end() && it->second == entry_) routes().erase(it);
}

}  // namespace vask::webkit
