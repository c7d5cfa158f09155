// The view's posted calls: a page's large bridge calls arrive as POST bodies,
// read in parts and answered once.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_page_requests.h"
#include "framework/gtk/gtk_view.h"
#include "framework/invoke_key.h"
#include "framework/posted_call.h"

namespace norlet::framework {

using namespace platform;

namespace {

// Gives up one reference to `request`, which the caller must have taken. A null `pieces` fails the
// request as dropped, while an empty vector is a real answer: status 200 with a body of length 0.
void finish_posted(App& app, WebKitURISchemeRequest* request, std::shared_ptr<std::vector<std::string>> pieces) {
  auto run = [request, pieces] {
    if (!pieces) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "call dropped");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
    } else {
      GInputStream* stream = g_memory_input_stream_new();
      gint64 length = 0;
      // Each piece moves into a heap string that its GBytes deletes once the last reference to it
      // goes, so the body outlives `pieces` and the pieces are never joined into one buffer.
      // Pieces of 12 and 3000 bytes give one stream with a length of 3012.
      for (auto& piece : *pieces) {
        auto* held = new std::string(std::move(piece));
        length += static_cast<gint64>(held->size());
        GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                                   [](gpointer p) { delete static_cast<std::string*>(p); }, held);
        g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), bytes);
        // The stream took its own reference, so the bytes now live as long as it needs them.
        g_bytes_unref(bytes);
      }
      WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
      webkit_uri_scheme_response_set_status(response, 200, nullptr);
      webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
      webkit_uri_scheme_request_finish_with_response(request, response);
      g_object_unref(response);
      g_object_unref(stream);
    }
    g_object_unref(request);
  };
  // The lambda copies only the raw pointer; the reference handed over keeps the request alive
  // until a posted run gets its turn.
  if (app.loop().on_main_thread()) run();
  else app.post_main(run);
}

// Finishes the request once: with the answer, or as dropped when the bridge
// refused the call without one.
class PostedReply {
 public:
  // The reference taken here is the one finish_posted gives up, whether it is called from answer
  // or from the destructor.
  PostedReply(App& app, WebKitURISchemeRequest* request) : app_(app), request_(request) { g_object_ref(request); }
  ~PostedReply() {
    if (request_) finish_posted(app_, request_, nullptr);
  }
  // A copy would finish the same request a second time.
  PostedReply(const PostedReply&) = delete;
  PostedReply& operator=(const PostedReply&) = delete;
  void answer(Answer answer) {
    // Emptying request_ first means a second answer, and later the destructor, find nothing left
    // to finish.
    if (auto* request = std::exchange(request_, nullptr)) {
      finish_posted(app_, request, std::make_shared<std::vector<std::string>>(posted_answer(std::move(answer))));
    }
  }

 private:
  App& app_;
  WebKitURISchemeRequest* request_;
};

// One request's read in progress, on the heap because it passes from callback to callback. It owns
// a reference to the request and, once opened, the stream; whichever function ends the read
// releases both and deletes it.
struct PostedRead {
  GtkBackend* backend;
  WebKitURISchemeRequest* request;
  GInputStream* stream;
  // For a part this comes from posted_parts() instead of being made for the request, and shared
  // ownership keeps it usable after the entry there is forgotten.
  std::shared_ptr<PostedCallReader> reader;
  std::optional<PostedPart> part;  // set for one part of a longer call
};

// The calls whose parts are still coming; main thread only.
PostedParts& posted_parts() {
  static PostedParts parts;
  return parts;
}

// Ends the read, frees `read` and passes the call to the app. With no call, or when the view or
// its window is gone, it returns early, and `reply` fails the request as it is destroyed
// unanswered.
void posted_body_read(PostedRead* read, std::optional<PostedCall> posted) {
  // Made before the read's own reference is dropped below, so the request stays alive throughout.
  auto reply = std::make_shared<PostedReply>(read->backend->app(), read->request);
  WebKitWebView* web = webkit_uri_scheme_request_get_web_view(read->request);
  // Null when the call was refused before its body was opened.
  if (read->stream) g_object_unref(read->stream);
  g_object_unref(read->request);
  GtkBackend& backend = *read->backend;
  delete read;
  GtkView* view = backend.view_of(web);
  auto window = view ? view->window.lock() : nullptr;
  if (!window || !posted) {
    std::fprintf(stderr, "[bridge] malformed call dropped from %s\n", view ? view->label.c_str() : "an unknown view");
    return;
  }
  // The origin is that of the view's current address, not something the message says about itself.
  std::string origin = gtk_urls::origin_of(webkit_web_view_get_uri(web));
  // The callback shares `reply`, so if it is let go without being called, the end of its last copy
  // fails the request.
  backend.app().handle_page_message(*window, origin, posted->message,
                                    [reply](Answer answer) { reply->answer(std::move(answer)); },
                                    std::move(posted->attached));
}

void posted_read_more(PostedRead* read);

// Feeds one chunk to the reader and picks the next step. Data that fits leads to another read; an
// empty chunk is the end of the body, which either completes a part or yields the finished call.
void on_posted_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<PostedRead*>(data);
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (!bytes) {
    std::fprintf(stderr, "[bridge] posted call unreadable: %s\n", error ? error->message : "no data");
    if (error) g_error_free(error);
    posted_body_read(read, std::nullopt);
    return;
  }
  gsize size = 0;
  const auto* data_bytes = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  bool fits = read->reader->feed(std::string_view(data_bytes ? data_bytes : "", size));
  g_bytes_unref(bytes);
  if (fits && size != 0) return posted_read_more(read);
  // A part read in full, with more to come, is taken with an empty answer.
  if (fits && read->part && posted_parts().read(*read->part)) {
    // finish_posted takes over the read's reference to the request, so only the stream and the
    // read itself are released here.
    finish_posted(read->backend->app(), read->request, std::make_shared<std::vector<std::string>>());
    g_object_unref(read->stream);
    delete read;
    return;
  }
  // The call has ended here, whole or refused, so its entry goes. `read` still shares the reader,
  // which finish() below needs.
  if (read->part) posted_parts().forget(read->part->call);
  // Past what its envelope announced: not read to its end.
  posted_body_read(read, fits ? read->reader->finish() : std::nullopt);
}

// Asks for at most 1 MiB (1 << 20 bytes), and again only after the last chunk was fed, so one read
// is pending at a time. A body of 2.5 MiB takes at least three reads, then an empty one that marks
// its end.
void posted_read_more(PostedRead* read) {
  g_input_stream_read_bytes_async(read->stream, 1 << 20, G_PRIORITY_DEFAULT, nullptr, on_posted_chunk, read);
}

// The bridge sends the invoke key as a header too; a post without it (a
// page's own script) is dropped before the body is touched.
bool has_invoke_key(App& app, WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = headers ? soup_message_headers_get_one(headers, kPostedKeyHeader) : nullptr;
  // Missing headers or a missing key count as a wrong key.
  return key && constant_time_equal(key, app.invoke_key());
}


}  // namespace

void GtkView::answer_posted_call(GtkBackend& backend, WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::strcmp(method, "POST") == 0 && !has_invoke_key(backend.app(), request)) {
    std::fprintf(stderr, "[bridge] posted call without the invoke key dropped\n");
    // Goes out of scope unanswered, which fails the request.
    PostedReply dropped(backend.app(), request);
    return;
  }
  g_object_ref(request);
  auto* read = new PostedRead{&backend, request, nullptr, std::make_shared<PostedCallReader>(), std::nullopt};
  // Another method carries no call to read, so it ends the same way as a malformed one.
  if (!method || std::strcmp(method, "POST") != 0) return posted_body_read(read, std::nullopt);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (const char* part = headers ? soup_message_headers_get_one(headers, kPostedPartHeader) : nullptr) {
    read->part = read_posted_part(part);
    // There is no reader when the header cannot be parsed or posted_parts() refuses the part; the
    // call is then dropped with its body unread.
    read->reader = read->part ? posted_parts().part(*read->part, webkit_uri_scheme_request_get_web_view(request)) : nullptr;
    if (!read->reader) return posted_body_read(read, std::nullopt);
  }
  read->stream = webkit_uri_scheme_request_get_http_body(request);
  if (!read->stream) return posted_body_read(read, std::nullopt);
  posted_read_more(read);
}

}  // namespace norlet::framework
