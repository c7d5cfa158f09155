/*
 * Decides who may see a share and writes the HTML they get. The first half handles access: the
 * cookie check, the code check with its per-address and share-wide limits, and the redirect that
 * sets the cookie. The second half reads and sorts a folder and renders it through PageWriter,
 * which runs the same code twice, once to count bytes and once to fill a buffer of that size.
 * Rendering must therefore produce the same bytes on both passes. The failure records and the
 * share's failure times are touched only under the session's access_mutex.
 */
#include "local_share/share_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "local_share/share_http.h"
#include "local_share/share_text.h"

namespace norlet::local_share {
namespace {

// Both text tables fill ShareTexts by position, so a field that is added or moved there has to be
// changed in both of them.
constexpr ShareTexts kChinese{"zh-CN", "局域网共享", "文件由发送方设备在当前局域网内直接提供", "个项目", "文件夹", "文件",
                              "下载", "下载当前目录", "这个目录是空的", "访问共享内容", "请输入发送方设置的访问码",
                              "访问码", "继续", "访问码不正确，请重试"};
constexpr ShareTexts kEnglish{"en", "Local share", "Files are served directly by the sender on your local network",
                              "items", "Folder", "File", "Download", "Download this folder", "This folder is empty",
                              "Open shared files", "Enter the access code set by the sender", "Access code",
                              "Continue", "That access code is incorrect. Try again."};

constexpr const char* kBrandIcon =
    R"(<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M4 7h6l2 2h8v10H4z"/><path d="M8 13h8M12 10v6"/></svg>)";
constexpr const char* kFileIcon =
    R"(<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M6 3.5h8l4 4v13H6z"/><path d="M14 3.5v4h4"/></svg>)";
constexpr const char* kFolderIcon =
    R"(<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M3.5 6.5h6l2 2h9v10h-17z"/></svg>)";

constexpr const char* kStyleSheet = R"css(
:root{--bg:#f4f1ed;--surface:#fffdfb;--surface-soft:#faf6f1;--text:#211d19;--muted:#756d65;--line:#e7ded5;--line-strong:#d8c9bc;--accent:#b86f43;--accent-hover:#9e5e38;--accent-soft:#f3e4d8;--shadow:0 24px 70px rgba(70,49,34,.13);--error-bg:#f8e7e4;--error-text:#93433c;--input-bg:#fffdfb;color-scheme:light dark}
@media (prefers-color-scheme: dark){:root{--bg:#11151c;--surface:#1a202a;--surface-soft:#151a22;--text:#f4f0ea;--muted:#aaa39b;--line:#303845;--line-strong:#424c5b;--accent:#d7a17a;--accent-hover:#e1ad88;--accent-soft:#352a24;--shadow:none;--error-bg:#3b2525;--error-text:#efaaa4;--input-bg:#141922}}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--text);font:15px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans","PingFang SC","Microsoft YaHei",sans-serif}
main{width:min(840px,100% - 32px);margin:clamp(22px,6vh,64px) auto;background:var(--surface);border:1px solid var(--line);border-radius:22px;box-shadow:var(--shadow);overflow:hidden}
h1{font-size:27px;line-height:1.2;margin:0}
.subtitle{color:var(--muted);margin:4px 0 0}
svg{fill:none;stroke:currentColor;stroke-linecap:round;stroke-linejoin:round}
.browser-head{display:grid;grid-template-columns:48px 1fr auto;gap:16px;align-items:center;padding:24px 26px}
.brand-mark{width:48px;height:48px;border-radius:14px;background:var(--accent-soft);color:var(--accent);display:grid;place-items:center}
.brand-mark svg{width:25px;height:25px;stroke-width:1.75}
.browser-summary{font-size:12px;color:var(--muted);border:1px solid var(--line);border-radius:999px;padding:4px 12px;white-space:nowrap}
.browser-summary b{font-size:15px;color:var(--text)}
.directory-toolbar{display:flex;gap:12px;align-items:center;justify-content:space-between;margin:0 26px 16px;padding:10px 12px;border:1px solid var(--line);border-radius:13px;background:var(--surface-soft)}
.crumbs{display:flex;gap:6px;align-items:center;min-width:0;overflow:hidden}
.crumbs a{color:var(--accent);text-decoration:none;max-width:220px;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
.crumbs span{color:var(--muted)}
.list{margin:0 26px 26px;border:1px solid var(--line);border-radius:15px;overflow:hidden}
.row{display:flex;align-items:center;gap:12px;min-height:62px;padding:10px 14px;border-top:1px solid var(--line);transition:background .15s}
.row:first-child{border-top:0}
.row:hover{background:var(--surface-soft)}
.entry{display:flex;align-items:center;gap:12px;flex:1;min-width:0;color:inherit;text-decoration:none}
.icon{flex:none;width:38px;height:38px;border-radius:11px;background:var(--accent-soft);color:var(--accent);display:grid;place-items:center}
.icon svg{width:20px;height:20px;stroke-width:1.8}
.name{display:flex;flex-direction:column;min-width:0;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
.meta{font-size:12px;color:var(--muted)}
.button{display:inline-flex;align-items:center;justify-content:center;min-height:38px;padding:0 14px;border-radius:10px;border:1px solid var(--line-strong);background:var(--surface);color:var(--text);text-decoration:none;font:inherit;cursor:pointer;white-space:nowrap}
.button:hover{border-color:var(--accent)}
.button:focus-visible,input:focus-visible{outline:2px solid var(--accent);outline-offset:2px}
.primary{background:var(--accent);border-color:var(--accent);color:#fff}
.primary:hover{background:var(--accent-hover);border-color:var(--accent-hover)}
.empty{text-align:center;color:var(--muted);padding:52px 0}
.access-panel{padding:32px}
.access-panel form{display:flex;flex-direction:column;gap:14px;margin-top:20px}
.access-panel label{display:flex;flex-direction:column;gap:6px;color:var(--muted)}
.access-panel input{width:100%;height:46px;border-radius:10px;border:1px solid var(--line-strong);background:var(--input-bg);color:var(--text);padding:0 12px;font:inherit}
.error{background:var(--error-bg);color:var(--error-text);border-radius:10px;padding:10px 12px;margin:16px 0 0}
@media (max-width:600px){main{width:calc(100% - 20px);border-radius:17px;margin:18px auto}.browser-head{grid-template-columns:48px 1fr}.browser-summary{grid-column:2;justify-self:start}.directory-toolbar{flex-direction:column;align-items:stretch}.directory-toolbar .button{width:100%}.crumbs{flex-wrap:wrap}}
)css";

// Every byte is visited and the differences are collected, so the time taken does not tell where
// the first mismatch is. Only unequal lengths return early.
bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return diff == 0;
}

}  // namespace

const ShareTexts& choose_share_language(std::string_view request_text) {
  auto header = find_request_header(request_text, "accept-language");
  if (!header) return kChinese;
  // A plain substring search: "en-US,zh;q=0.5" gives Chinese, because neither the order nor the q
  // values are weighed. A request without the header gets Chinese too.
  return ascii_lower(*header).find("zh") != std::string::npos ? kChinese : kEnglish;
}

bool is_share_authorized(const LocalShareSession& session, std::string_view request_text) {
  if (!session.access_code_digest) return true;
  auto cookie = find_request_header(request_text, "cookie");
  if (!cookie) return false;
  std::string_view rest = *cookie;
  for (;;) {
    auto semi = rest.find(';');
    // Cookies are separated by "; ", so each piece after the first starts with a space that must
    // go before the name is compared. On the last piece semi is npos and substr takes the rest.
    auto piece = trim_unicode(rest.substr(0, semi));
    auto eq = piece.find('=');
    if (eq != std::string::npos && std::string_view(piece).substr(0, eq) == kShareAuthCookie) {
      // The first cookie with the right name decides; a later one of the same name is not looked
      // at.
      return constant_time_equal(std::string_view(piece).substr(eq + 1), session.auth_cookie_value);
    }
    if (semi == std::string_view::npos) return false;
    rest = rest.substr(semi + 1);
  }
}

namespace {

// Keeps the per-address records bounded: first the ones whose lockout is
// over, then the oldest. Called with the attempts lock held.
void make_room_for_record(LocalShareSession& session, std::chrono::steady_clock::time_point now) {
  auto& records = session.access_failures;
  if (records.size() < kMaxAccessRecords) return;
  for (auto it = records.begin(); it != records.end();) {
    // A record with a compare in flight is kept here and in the loop below. verify_access_code
    // lowers pending when that compare ends, and without the record the decrement would land on a
    // fresh one. If only such records remain, nothing more is removed and the caller still adds
    // its own.
    bool over = it->second.pending == 0 && now - it->second.last_failure >= kLockoutWindow;
    it = over ? records.erase(it) : std::next(it);
  }
  while (records.size() >= kMaxAccessRecords) {
    auto oldest = records.end();
    for (auto it = records.begin(); it != records.end(); ++it)
      if (it->second.pending == 0 && (oldest == records.end() || it->second.last_failure < oldest->second.last_failure))
        oldest = it;
    if (oldest == records.end()) return;
    records.erase(oldest);
  }
}

// Waits for a reserved turn; false when the share ends meanwhile.
bool wait_for_turn(const LocalShareSession& session, std::chrono::steady_clock::time_point turn) {
  constexpr auto kStep = std::chrono::milliseconds(50);
  for (;;) {
    // Asked before the clock, so a share that has ended refuses the compare even when the turn has
    // already come. The short sleeps below bound how late the end is noticed.
    if (session_has_ended(session)) return false;
    auto now = std::chrono::steady_clock::now();
    if (now >= turn) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(turn - now, kStep));
  }
}

}  // namespace

// Works in three steps: claim a pending compare under the lock, wait and hash without it, then
// take the lock again to record the result. Holding the lock while waiting would stall every other
// address. Each claim must be released exactly once, by give_back when no compare takes place or
// by the last step otherwise.
AccessCheck verify_access_code(LocalShareSession& session, const std::string& peer_ip, std::string_view body) {
  if (!session.access_code_digest) return AccessCheck::Open;
  auto now = std::chrono::steady_clock::now();
  auto& all = session.share_failures;
  {
    // Compares in flight count with the failures, so guesses sent in parallel
    // from one address cannot outrun its lockout.
    std::lock_guard lock(session.access_mutex);
    // The queue keeps just the newest kShareLockoutFailures times, so its front is the oldest of
    // them. If even that one lies within the window, the whole number of failures happened inside
    // it and the stricter per-address limit applies.
    bool attacked = all.size() >= kShareLockoutFailures && now - all.front() < kShareLockoutWindow;
    auto limit = attacked ? kAttackedLockoutFailures : kLockoutFailures;
    auto found = session.access_failures.find(peer_ip);
    if (found != session.access_failures.end()) {
      auto& record = found->second;
      bool recent = record.failures > 0 && now - record.last_failure < kLockoutWindow;
      // Failures from a lapsed window count as zero, but compares in flight always count. The
      // caller's own compare is not in the sum yet: with a limit of 5 and 3 recent failures, 2 in
      // flight let it through and 3 refuse it.
      if ((recent ? record.failures : 0) + record.pending > limit) return AccessCheck::Refused;
    } else {
      make_room_for_record(session, now);
      // The record is made before the wait, so other requests from this address already see the
      // claim.
      found = session.access_failures.emplace(peer_ip, AccessFailure{0, now, 0}).first;
    }
    ++found->second.pending;
  }
  auto give_back = [&] {
    std::lock_guard lock(session.access_mutex);
    auto it = session.access_failures.find(peer_ip);
    // The decrement runs whenever the record is found. A record with no failures and nothing in
    // flight says nothing, so it is removed instead of taking up one of the limited places.
    if (it != session.access_failures.end() && --it->second.pending == 0 && it->second.failures == 0)
      session.access_failures.erase(it);
  };
  // Every address that has not proved the code shares one budget of compares.
  if (!session.guess_budget.proven(peer_ip)) {
    auto turn = session.guess_budget.reserve(now);
    // Both a full queue and a share that ended during the wait come back as Busy, and neither is
    // counted as a wrong code.
    if (!turn || !wait_for_turn(session, *turn)) {
      give_back();
      return AccessCheck::Busy;
    }
    // The wait can last many seconds, and the lockout window has to start from the compare, not
    // from the arrival of the request.
    now = std::chrono::steady_clock::now();
  }
  // The form body has the same shape as a query, so the added question mark lets query_param read
  // it: "code=482913" becomes "?code=482913". A missing field becomes an empty code and goes
  // through the same compare.
  auto code = query_param("?" + std::string(body), "code").value_or("");
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  ::SHA256(reinterpret_cast<const unsigned char*>(code.data()), code.size(), digest);
  // The digests have a fixed length and CRYPTO_memcmp does not stop at the first difference, so
  // the timing shows neither the length of the code nor how much of it matched.
  bool equal = CRYPTO_memcmp(digest, session.access_code_digest->data(), SHA256_DIGEST_LENGTH) == 0;
  if (equal) session.guess_budget.remember_proven(peer_ip);
  std::lock_guard lock(session.access_mutex);
  auto& record = session.access_failures[peer_ip];
  --record.pending;
  if (equal) {
    // Other compares from this address may still be running and will lower pending themselves, so
    // the record goes only with the last one; until then just its failures are cleared.
    if (record.pending == 0) session.access_failures.erase(peer_ip);
    else record.failures = 0;
    return AccessCheck::Open;
  }
  // Worked out again instead of reusing the earlier answer, because parallel compares may have
  // added failures while this one waited. A lapsed window restarts the count at 1, and the count
  // stops at its maximum instead of wrapping to zero.
  bool recent = record.failures > 0 && now - record.last_failure < kLockoutWindow;
  record.failures = recent ? (record.failures == UINT32_MAX ? UINT32_MAX : record.failures + 1) : 1;
  record.last_failure = now;
  // Only the newest wrong codes matter for the share's count.
  all.push_back(now);
  // Dropping the oldest time keeps the front meaningful for the test at the start of the function.
  if (all.size() > kShareLockoutFailures) all.pop_front();
  return AccessCheck::Refused;
}

// Status 303 makes the browser fetch the page with GET, so reloading it does not post the code
// again. Both values are written into the head as they stand and must not contain line breaks.
std::expected<void, int> write_auth_redirect(int socket, std::string_view page_path, std::string_view cookie_value) {
  std::string head = "HTTP/1.1 303 See Other\r\nLocation: ";
  head += page_path;
  head += "\r\nSet-Cookie: ";
  head += kShareAuthCookie;
  head += "=";
  head += cookie_value;
  head +=
      "; HttpOnly; SameSite=Strict; Path=/; Max-Age=7200\r\n"
      "Cache-Control: no-store\r\n"
      "Content-Length: 0\r\n"
      "Connection: close\r\n\r\n";
  return send_all(socket, head);
}

std::expected<std::vector<ShareListingEntry>, std::string> list_share_directory(int directory_fd) {
  // closedir closes the descriptor it was given, so a duplicate is used and the caller's stays
  // open. The two share one read position, which is why the directory is rewound before reading.
  int dup = ::fcntl(directory_fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = dup >= 0 ? ::fdopendir(dup) : nullptr;
  if (!dir) {
    // fdopendir takes the descriptor over only when it succeeds, so after a failure it must be
    // closed here.
    if (dup >= 0) ::close(dup);
    return std::unexpected(std::string("shared directory cannot be listed"));
  }
  ::rewinddir(dir);
  std::vector<ShareListingEntry> out;
  while (auto* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // An entry that vanished since it was read, or cannot be examined, is left out without failing
    // the listing. AT_SYMLINK_NOFOLLOW reports a link as a link, which the next line then skips.
    if (::fstatat(::dirfd(dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(info.st_mode)) continue;
    bool is_dir = S_ISDIR(info.st_mode);
    out.push_back({lossy_utf8(name), is_dir ? 0 : static_cast<std::uint64_t>(info.st_size), is_dir});
  }
  ::closedir(dir);
  sort_share_listing(out);
  return out;
}

void sort_share_listing(std::vector<ShareListingEntry>& entries) {
  std::vector<std::pair<std::string, ShareListingEntry>> keyed;
  keyed.reserve(entries.size());
  // The lowered name is computed once per entry instead of in every comparison. std::move is only
  // a cast, so the key is made from e.name before the pair's constructor takes the entry.
  for (auto& e : entries) keyed.emplace_back(unicode_lower(e.name), std::move(e));
  // Folders come before files, and each group goes by lowered name: the files b.txt and A.txt and
  // the folder z become z, A.txt, b.txt. Names that are equal once lowered keep their reading
  // order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.is_directory != b.second.is_directory) return a.second.is_directory;
    return a.first < b.first;  // std::string compares bytes, a prefix first
  });
  entries.clear();
  for (auto& [k, e] : keyed) entries.push_back(std::move(e));
}

// Without a buffer this only adds up lengths. With one there is no bounds check, so the buffer
// must have been sized by a counting pass that made the same calls.
void PageWriter::put(std::string_view text) {
  if (out_) std::memcpy(out_ + size_, text.data(), text.size());
  size_ += text.size();
}

void PageWriter::escaped(std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#39;"; break;
      // This continues the for loop and skips the writes below, so ordinary characters pile up in
      // the current run. For "a<b" the writes are "a", "&lt;" and "b".
      default: continue;
    }
    put(text.substr(run, i - run));
    put(entity);
    run = i + 1;
  }
  put(text.substr(run));
}

// Joins the components with slashes and percent-encodes the bytes outside the kept set: "docs" and
// "a b" give "docs/a%20b", and é gives "%C3%A9". Skipped components add no slash, because first
// changes only when something is written.
void PageWriter::path(const std::vector<std::string>& relative_path, const std::string* last) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  bool first = true;
  auto component = [&](const std::string& name) {
    if (name.empty() || name == "." || name == "..") return;
    if (!first) put("/");
    first = false;
    for (unsigned char b : lossy_utf8(name)) {
      bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                  b == '.' || b == '_' || b == '~' || b == '/';
      if (keep) {
        char c = static_cast<char>(b);
        put(std::string_view(&c, 1));
      } else {
        // The high half of the byte comes first, so a space, 0x20, becomes "%20". The array has no
        // terminating zero, hence the explicit length.
        const char hex[3] = {'%', kHex[b >> 4], kHex[b & 0xF]};
        put(std::string_view(hex, 3));
      }
    }
  };
  for (const auto& name : relative_path) component(name);
  if (last) component(*last);
}

namespace {

// The title is escaped here, but body writes its markup directly and has to escape names itself.
template <class Body>
void write_document(PageWriter& out, const ShareTexts& t, std::string_view title, const Body& body) {
  out.put("<!doctype html><html lang=\"");
  out.put(t.lang);
  out.put("\"><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>");
  out.escaped(title);
  out.put("</title><style>");
  out.put(kStyleSheet);  // begins with the line break
  out.put("</style><main>");
  body(out);
  out.put("</main></html>");
}

// The string is sized by the first pass and filled in place by the second. The callback must not
// depend on anything that changes between the two, or the second pass would run past the end or
// leave zero bytes.
template <class Write>
std::string render_exact(const Write& write) {
  PageWriter counter;
  write(counter);
  std::string page(counter.size(), '\0');
  PageWriter writer(page.data());
  write(writer);
  return page;
}

}  // namespace

// body goes out as finished markup, so the caller must already have escaped any text in it.
std::string render_share_document(std::string_view request_text, std::string_view title, std::string_view body) {
  const auto& t = choose_share_language(request_text);
  return render_exact([&](PageWriter& out) { write_document(out, t, title, [&](PageWriter& o) { o.put(body); }); });
}

std::string render_access_page(std::string_view request_text, std::string_view page_path, bool show_error) {
  const auto& t = choose_share_language(request_text);
  std::string body = "<section class=\"access-panel\"><h1>";
  body += t.access_title;
  body += "</h1><p class=\"subtitle\">";
  body += t.access_subtitle;
  body += "</p>";
  if (show_error) body += std::string("<p class=\"error\">") + t.wrong_code + "</p>";
  // The path sits inside a quoted attribute, so it is escaped; the other inserted texts come from
  // the constant language tables.
  body += "<form action=\"" + html_escape(page_path) + "\" method=\"post\"><label>";
  body += t.access_code_label;
  body +=
      "<input name=\"code\" type=\"password\" minlength=\"6\" maxlength=\"32\" autocomplete=\"off\" required>"
      "</label><button class=\"button primary\" type=\"submit\">";
  body += t.continue_text;
  body += "</button></form></section>";
  return render_share_document(request_text, t.access_title, body);
}

void write_share_listing(PageWriter& out, const ShareTexts& t, std::string_view token,
                         const LocalShareSource& source, const std::vector<std::string>& relative_path,
                         const std::vector<ShareListingEntry>& entries) {
  const std::string page = "/s/" + std::string(token);
  const std::string download = "/d/" + std::string(token);
  const bool directory = source.kind == ShareSourceKind::Directory;
  // For a shared single file the path stays empty, so its links end in "?path=" and mean the
  // source itself. In a folder the entry's name is added to the current path.
  auto entry_path = [&](PageWriter& o, const ShareListingEntry& e) {
    if (directory) o.path(relative_path, &e.name);
  };
  write_document(out, t, t.title, [&](PageWriter& o) {
    o.put("<header class=\"browser-head\"><span class=\"brand-mark\">");
    o.put(kBrandIcon);
    o.put("</span><div><h1>");
    o.put(t.title);
    o.put("</h1><p class=\"subtitle\">");
    o.put(t.subtitle);
    o.put("</p></div><span class=\"browser-summary\"><b>");
    o.put(std::to_string(entries.size()));
    o.put("</b> ");
    o.put(t.items);
    o.put("</span></header><section class=\"directory-toolbar\"><nav class=\"crumbs\">");
    o.put("<a href=\"" + page + "\">");
    o.escaped(source.name);
    o.put("</a>");
    // The prefix grows by one component per crumb, so each link leads to its own level: for a/b
    // the links carry "a" and then "a/b".
    std::vector<std::string> prefix;
    for (const auto& component : relative_path) {
      prefix.push_back(component);
      o.put("<span>/</span><a href=\"" + page + "?path=");
      o.path(prefix);
      o.put("\">");
      o.escaped(component);
      o.put("</a>");
    }
    o.put("</nav><a class=\"button primary\" href=\"" + download + "?path=");
    o.path(relative_path);
    o.put("\">");
    o.put(t.download_folder);
    o.put("</a></section><section class=\"list\">");
    if (entries.empty()) {
      o.put("<div class=\"empty\">");
      o.put(t.empty_folder);
      o.put("</div>");
    }
    for (const auto& e : entries) {
      o.put("<article class=\"row\"><a class=\"entry\" href=\"");
      // The row itself opens a folder as a page and downloads a file, while the button at its end
      // downloads in both cases.
      o.put(e.is_directory ? page : download);
      o.put("?path=");
      entry_path(o, e);
      o.put("\"><span class=\"icon\">");
      o.put(e.is_directory ? kFolderIcon : kFileIcon);
      o.put("</span><span class=\"name\">");
      o.escaped(e.name);
      o.put("<small class=\"meta\">");
      if (e.is_directory) {
        o.put(t.folder);
      } else {
        o.put(t.file);
        o.put(" · ");
        o.put(format_share_size(e.size));
      }
      o.put("</small></span></a><a class=\"button entry-action\" href=\"" + download + "?path=");
      entry_path(o, e);
      o.put("\">");
      o.put(t.download);
      o.put("</a></article>");
    }
    o.put("</section>");
  });
}

std::string render_share_listing(std::string_view request_text, std::string_view token, const LocalShareSource& source,
                                 const std::vector<std::string>& relative_path,
                                 const std::vector<ShareListingEntry>& entries) {
  const auto& t = choose_share_language(request_text);
  return render_exact([&](PageWriter& out) { write_share_listing(out, t, token, source, relative_path, entries); });
}

// Uses the same writer as the listing, so text escaped here and text on the page follow one set of
// rules.
std::string html_escape(std::string_view text) {
  return render_exact([&](PageWriter& out) { out.escaped(text); });
}

std::string encode_share_path(const std::vector<std::string>& relative_path) {
  return render_exact([&](PageWriter& out) { out.path(relative_path); });
}

std::string format_share_size(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static constexpr const char* kUnits[] = {"KB", "MB", "GB"};
  double value = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // Stops at GB, so larger sizes just get a bigger number: 2 TiB shows as "2048.0 GB".
  while (value >= 1024.0 && unit < 2) {
    value /= 1024.0;
    ++unit;
  }
  // Exact ties go to the even digit.
  double tenths = std::nearbyint(value * 10.0);
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %s", tenths / 10.0, kUnits[unit]);
  return text;
}

}  // namespace norlet::local_share
