/*
 * Answers a request for the listing page, from the share's cache if possible and otherwise by
 * building the page. The cache is asked once without a build slot and again after getting one, so
 * requests that queued for the same folder reuse the first result. A build counts the page's
 * bytes, reserves that room, then writes the page into a buffer of that size. The slot is given
 * back before the page is sent, so a slow reader holds page memory but no slot.
 */
#include "local_share/share_listing_page.h"

#include <cerrno>
#include <sys/stat.h>

#include "local_share/share_http.h"
#include "local_share/share_pages.h"
#include "local_share/share_paths.h"
#include "local_share/share_transfer.h"

namespace norlet::local_share {
namespace {

void text_reply(int socket, std::string_view status, std::string_view body) {
  (void)write_share_response(socket, status, kTextPlain, body);
}

// Outcomes are returned instead of answered inside build_page, so that no reply is written to a
// peer while the build slot is still held.
enum class Built { Page, NoReply, NotFound, Busy };

// Lists the folder (or the shared file) and renders its page in reserved room.
Built build_page(const ShareStreamContext& ctx, const ShareRequest& request, const std::vector<std::string>& names,
                 SharePageSlots::Clock::time_point deadline, SharePage& page) {
  auto& session = ctx.session;
  const auto& source = session.sources.front();
  std::vector<ShareListingEntry> entries;
  {
    // This block ends before the wait for room, so opened is gone by then and only the entries are
    // kept.
    auto opened = open_share_item(source.path, names);
    // A shared file whose metadata cannot be read gets no reply at all.
    if (!opened) return source.kind == ShareSourceKind::File ? Built::NoReply : Built::NotFound;
    if (S_ISDIR(opened->info.st_mode)) {
      auto listed = list_share_directory(opened->fd.get());
      if (!listed) return Built::NoReply;
      entries = std::move(*listed);
    } else {
      entries.push_back({source.name, static_cast<std::uint64_t>(opened->info.st_size), false});
    }
  }
  const auto& texts = choose_share_language(request.text);
  // A writer without a buffer only counts. The second call below gets the same arguments, so it
  // writes exactly the counted bytes.
  PageWriter counter;
  write_share_listing(counter, texts, session.token, source, names, entries);
  auto& slots = ctx.state.page_slots;
  if (!slots.reserve(counter.size(), deadline, [&] { return session_has_ended(session); })) return Built::Busy;
  auto buffer = std::make_unique<PageBuffer>(counter.size());
  if (!*buffer) {
    // The buffer has no memory but still knows its size. Dropping the returned page at once runs
    // the deleter, which subtracts the reserved bytes.
    slots.hold(std::move(buffer));  // gives the room back
    return Built::Busy;
  }
  PageWriter writer(buffer->data());
  write_share_listing(writer, texts, session.token, source, names, entries);
  page = slots.hold(std::move(buffer));
  return Built::Page;
}

}  // namespace

void serve_share_listing(const ShareStreamContext& ctx, const ShareRequest& request) {
  auto& session = ctx.session;
  if (session.sources.empty()) return text_reply(ctx.socket, "404 Not Found", "Not found.");
  if (session.sources.size() > 1)
    return text_reply(ctx.socket, "409 Conflict", "Browsing multiple roots is not supported.");
  const auto& source = session.sources.front();
  auto names = normalize_relative_path(query_param(request.target, "path").value_or(""));
  if (!names) return text_reply(ctx.socket, "403 Forbidden", "Unsafe path.");
  if (source.kind == ShareSourceKind::File && !names->empty())
    return text_reply(ctx.socket, "404 Not Found", "Not found.");

  // The key is the language and the folder's components, such as "en/photos/2024", or just "en"
  // for the root. The cache belongs to the session, so the token is not needed.
  std::string key = choose_share_language(request.text).lang;
  for (const auto& n : *names) key += "/" + n;
  SharePage page = session.pages.find(key);
  if (!page) {
    auto& slots = ctx.state.page_slots;
    auto deadline = SharePageSlots::Clock::now() + kPageWait;
    auto ended = [&] { return session_has_ended(session); };
    if (!slots.begin_build(deadline, ended)) {
      if (ended()) return text_reply(ctx.socket, "410 Gone", "Share expired or stopped.");
      (void)write_busy_response(ctx.socket);
      return;
    }
    // Another connection may have built it while this one waited.
    page = session.pages.find(key);
    Built built = Built::Page;
    if (!page) {
      // The same deadline goes on to the wait for room, so both waits together last at most about
      // kPageWait.
      built = build_page(ctx, request, *names, deadline, page);
      if (built == Built::Page) session.pages.store(key, page);
    }
    // Comes after the store, so the next request to get the slot finds the page. Each way out of
    // the build must pass here, or the slot stays taken.
    slots.end_build();
    if (built == Built::NoReply) return;
    if (built == Built::NotFound) return text_reply(ctx.socket, "404 Not Found", "Not found.");
    if (built == Built::Busy) {
      if (ended()) return text_reply(ctx.socket, "410 Gone", "Share expired or stopped.");
      (void)write_busy_response(ctx.socket);
      return;
    }
  }
  // The thread sees the share end itself, at the expiry's instant: the end is
  // not left to the listener's next round while a reader takes the page.
  auto cut = [&] { return time_until_session_ends(session); };
  auto sent = write_share_response(ctx.socket, "200 OK", kTextHtml, page->view(), cut);
  // The head has already promised the full length, so a cut page cannot turn into an error answer;
  // the connection is reset instead.
  if (!sent && sent.error() == ECANCELED) reset_now(ctx.socket);
}

}  // namespace norlet::local_share
