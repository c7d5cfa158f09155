/*
 * Pins the rules of local sharing for requests, paths, pages, downloads, archives and network
 * addresses, mostly as tables of inputs with exact expected results. No HTTP server runs: requests
 * are plain strings, the request reader pulls its bytes from a callback, and adapters come from a
 * simulation. The exception is the listener test, which binds a real loopback socket. The tests
 * share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <arpa/inet.h>

#include "local_share/lan_interface.h"
#include "local_share/share_download.h"
#include "local_share/share_http.h"
#include "local_share/share_pages.h"
#include "local_share/share_paths.h"
#include "local_share/share_sources.h"
#include "local_share/share_tar.h"
#include "local_share/share_transfer.h"
#include "platform/sim/network_adapters.h"

namespace norlet::local_share {
namespace {

// A missing key gives nullopt, while a key without a value gives an empty string. Keys are
// case-sensitive and the first duplicate wins. Malformed escapes such as %zz or a cut-off %4 stay
// as typed, and a decoded byte that is not valid UTF-8 turns into U+FFFD, the bytes EF BF BD.
TEST(ShareHttp, QueryValuesDecodeAsFormValues) {
  struct Case { const char* text; const char* key; std::optional<std::string> value; };
  const Case cases[] = {
      {"/s/t?path=a%2Fb", "path", "a/b"},       {"/s/t?path=a+b", "path", "a b"},
      {"/s/t?path=100%zz", "path", "100%zz"},   {"/s/t?path=x%4", "path", "x%4"},
      {"/s/t?Path=a", "path", std::nullopt},    {"/s/t?path=a&path=b", "path", "a"},
      {"/s/t?path=", "path", ""},               {"/s/t?path", "path", ""},
      {"/s/t", "path", std::nullopt},           {"/s/t?x=1&path=%2e%2e", "path", ".."},
      {"/s/t?path=%FF", "path", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(query_param(c.text, c.key), c.value) << c.text;
}

TEST(ShareHttp, HeaderAndContentLengthLookup) {
  std::string req = "GET / HTTP/1.1\r\nHost: x\r\nCOOKIE:  a=1 \r\nAccept-Language : zh\r\n\r\n";
  EXPECT_EQ(find_request_header(req, "cookie"), "a=1");
  EXPECT_EQ(find_request_header(req, "accept-language"), std::nullopt);  // space before the colon
  // A Content-Length that does not parse is passed over, and the next one counts.
  EXPECT_EQ(find_content_length("POST / HTTP/1.1\r\ncontent-length: x\r\nContent-Length: 12\r\n\r\n"), 12u);
  EXPECT_EQ(find_content_length("POST / HTTP/1.1\r\nContent-Length : 12\r\n\r\n"), std::nullopt);
  EXPECT_EQ(find_content_length("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n"), std::nullopt);
}

// Feeds a request in pieces, the way a socket might.
std::expected<ShareRequest, std::string> read_from(std::string bytes, std::size_t piece = 7) {
  std::size_t at = 0;
  return read_share_request([&](char* buf, std::size_t size) -> long {
    auto n = std::min({size, piece, bytes.size() - at});
    std::memcpy(buf, bytes.data() + at, n);
    at += n;
    return static_cast<long>(n);
  });
}

TEST(ShareHttp, RequestReadingLimits) {
  auto ok = read_from("POST /s/t?path=x HTTP/1.1\r\nContent-Length: 6\r\n\r\ncode=1extra");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->method, "POST");
  EXPECT_EQ(ok->target, "/s/t?path=x");
  EXPECT_EQ(ok->path, "/s/t");
  EXPECT_EQ(ok->body, "code=1");  // bytes beyond the declared length are dropped

  // 256 bytes is the largest body accepted; one more is refused.
  std::string body256(256, 'a'), body257(257, 'a');
  EXPECT_TRUE(read_from("POST / HTTP/1.1\r\nContent-Length: 256\r\n\r\n" + body256));
  EXPECT_EQ(read_from("POST / HTTP/1.1\r\nContent-Length: 257\r\n\r\n" + body257).error(), "request body too large");
  // This header is properly terminated, so the refusal comes from a size cap. It is reported with
  // the same text as a header that is cut off, as in the next check.
  EXPECT_EQ(read_from("GET / HTTP/1.1\r\nX: " + std::string(17000, 'a') + "\r\n\r\n", 1024).error(),
            "incomplete HTTP request header");
  EXPECT_EQ(read_from("GET / HTTP/1.1\r\nHost: x\r\n").error(), "incomplete HTTP request header");
  EXPECT_EQ(read_from("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc").error(), "incomplete HTTP request body");
  // A raw 0xFF byte rejects the whole request, unlike the escaped %FF in a query value, which is
  // replaced.
  EXPECT_EQ(read_from("GET /\xFF HTTP/1.1\r\n\r\n").error(), "invalid HTTP request");
  // A space before the colon: the header does not count and the body is empty.
  auto spaced = read_from("POST / HTTP/1.1\r\nContent-Length : 3\r\n\r\nabc");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->body, "");
}

// Builds a peer address in the generic socket form that is_lan_peer takes. The port stays zero.
sockaddr_storage v4(const char* text) {
  sockaddr_storage s{};
  auto* sin = reinterpret_cast<sockaddr_in*>(&s);
  sin->sin_family = AF_INET;
  ::inet_pton(AF_INET, text, &sin->sin_addr);
  return s;
}
sockaddr_storage v6(const char* text) {
  sockaddr_storage s{};
  auto* sin6 = reinterpret_cast<sockaddr_in6*>(&s);
  sin6->sin6_family = AF_INET6;
  ::inet_pton(AF_INET6, text, &sin6->sin6_addr);
  return s;
}

TEST(ShareHttp, PeerRule) {
  for (const char* ok : {"192.168.1.20", "172.31.0.5", "10.1.2.3", "127.0.0.1"}) EXPECT_TRUE(is_lan_peer(v4(ok))) << ok;
  for (const char* no : {"172.32.0.1", "169.254.1.1", "8.8.8.8", "100.64.0.1"}) EXPECT_FALSE(is_lan_peer(v4(no))) << no;
  for (const char* ok : {"::1", "fd00::1", "fc00::2"}) EXPECT_TRUE(is_lan_peer(v6(ok))) << ok;
  for (const char* no : {"fe80::1", "::ffff:192.168.1.2", "2001:db8::1"}) EXPECT_FALSE(is_lan_peer(v6(no))) << no;
}

// In the table nullopt means the path must be refused. Empty and "." segments are dropped, so
// "a//b" gives a and b, and an empty path is valid and gives no names. A ".." refuses the whole
// path, even in "a/../b", which would not climb above the start.
TEST(SharePaths, RelativePathRules) {
  struct Case { const char* text; std::optional<std::vector<std::string>> names; };
  using V = std::vector<std::string>;
  const Case cases[] = {
      {"", V{}}, {"./a", V{"a"}}, {"a//b", V{"a", "b"}}, {"a/b/", V{"a", "b"}},
      {"../x", std::nullopt}, {"a\\b", std::nullopt}, {"C:x", std::nullopt}, {"a/../b", std::nullopt},
      {"/x", std::nullopt}, {"..", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = normalize_relative_path(c.text);
    if (c.names) {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(*r, *c.names) << c.text;
    } else {
      EXPECT_FALSE(r) << c.text;
    }
  }
  // The explicit length keeps the NUL inside the string; without it the text would end after "a".
  EXPECT_FALSE(normalize_relative_path(std::string("a\0b", 3)));
}

TEST(SharePages, TextHelpers) {
  EXPECT_EQ(html_escape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
  EXPECT_EQ(encode_share_path({"a b#c.txt"}), "a%20b%23c.txt");
  EXPECT_EQ(encode_share_path({"x", "y"}), "x/y");
  EXPECT_EQ(encode_share_path({}), "");
  struct Size { std::uint64_t bytes; const char* text; };
  // 1280 bytes is exactly 1.25 KB and must print as 1.2, so this tie goes to the even digit. GB is
  // the largest unit here: 2^40 bytes prints as 1024.0 GB.
  for (auto c : {Size{0, "0 B"}, Size{1023, "1023 B"}, Size{1024, "1.0 KB"}, Size{1280, "1.2 KB"},
                 Size{1536, "1.5 KB"}, Size{1048576, "1.0 MB"}, Size{1ull << 40, "1024.0 GB"}})
    EXPECT_EQ(format_share_size(c.bytes), c.text);
}

// A missing header selects zh-CN, but a header that is present and empty selects en. Chinese is
// matched in either case and wins even when listed second with a weight of 0.1.
TEST(SharePages, LanguageChoice) {
  EXPECT_STREQ(choose_share_language("GET / HTTP/1.1\r\n\r\n").lang, "zh-CN");
  EXPECT_STREQ(choose_share_language("GET / HTTP/1.1\r\nAccept-Language:\r\n\r\n").lang, "en");
  EXPECT_STREQ(choose_share_language("GET / HTTP/1.1\r\nAccept-Language: fr-FR, ZH;q=0.1\r\n\r\n").lang, "zh-CN");
  EXPECT_STREQ(choose_share_language("GET / HTTP/1.1\r\nAccept-Language: en-US\r\n\r\n").lang, "en");
}

TEST(SharePages, ListingOrder) {
  // "z" has to come first despite its name because its last field is true; the others follow by
  // name.
  std::vector<ShareListingEntry> e{{"b", 1, false}, {"A", 1, false}, {"z", 0, true}, {"ab", 1, false}};
  sort_share_listing(e);
  std::vector<std::string> names;
  for (auto& x : e) names.push_back(x.name);
  EXPECT_EQ(names, (std::vector<std::string>{"z", "A", "ab", "b"}));
}

// The header carries two names. The plain one is an ASCII fallback in which a non-ASCII character,
// a space or a quote becomes one underscore, so two Chinese characters give two underscores and
// not six. It is cut at 180 characters, which here loses the extension. The filename* form keeps
// the full name as percent-encoded UTF-8.
TEST(ShareTransfer, AttachmentDisposition) {
  EXPECT_EQ(attachment_disposition("报告.tar"),
            "attachment; filename=\"__.tar\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.tar");
  std::string letters(200, 'a');
  EXPECT_EQ(attachment_disposition(letters + ".tar"),
            "attachment; filename=\"" + std::string(180, 'a') + "\"; filename*=UTF-8''" + letters + ".tar");
  EXPECT_EQ(attachment_disposition("a b\".txt"), "attachment; filename=\"a_b_.txt\"; filename*=UTF-8''a%20b%22.txt");
}

// Ranges are checked against a size of 10, and both ends are inclusive. An end past the data is
// clamped, so 5-100 becomes 5 to 9, while a start at 10 is already outside. Suffix, multiple and
// reversed ranges give no range. The header must be spelled "Range: " or "range: ", with the
// blank; "RANGE" does not match.
TEST(ShareDownload, RangeRules) {
  auto req = [](const std::string& line) { return "GET /d/x HTTP/1.1\r\n" + line + "\r\n\r\n"; };
  struct Case { const char* line; std::optional<std::pair<std::uint64_t, std::uint64_t>> range; };
  using P = std::pair<std::uint64_t, std::uint64_t>;
  const Case cases[] = {
      {"Range: bytes=0-0", P{0, 0}},      {"Range: bytes=5-", P{5, 9}},      {"range: bytes=5-100", P{5, 9}},
      {"Range: bytes=-3", std::nullopt},  {"Range: bytes=0-1,4-5", std::nullopt},
      {"Range: bytes=7-3", std::nullopt}, {"Range: bytes=10-", std::nullopt}, {"Range: bytes=abc", std::nullopt},
      {"RANGE: bytes=0-1", std::nullopt}, {"Range:bytes=0-1", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = parse_share_range(req(c.line), 10);
    if (c.range) {
      ASSERT_TRUE(r) << c.line;
      EXPECT_EQ(P(r->first, r->last), *c.range) << c.line;
    } else {
      EXPECT_FALSE(r) << c.line;
    }
  }
  // An empty file has no byte 0, so even 0-0 gives no range.
  EXPECT_FALSE(parse_share_range(req("Range: bytes=0-0"), 0));
}

TEST(ShareTar, HeaderFormat) {
  auto h = tar_entry_header("Photos/a.jpg", '0', 0644, 1536, 1700000000);
  ASSERT_EQ(h.size(), 512u);
  EXPECT_EQ(h.substr(0, 12), "Photos/a.jpg");
  // Numbers are stored as zero-padded octal text ending in NUL: 1536 is 3000 in octal. The
  // explicit lengths make the comparison include that NUL.
  EXPECT_EQ(std::string(h.data() + 100, 8), std::string("0000644\0", 8));
  EXPECT_EQ(std::string(h.data() + 124, 12), std::string("00000003000\0", 12));
  EXPECT_EQ(std::string(h.data() + 257, 8), std::string("ustar  \0", 8));
  unsigned sum = 0;
  // The checksum covers the whole header with its own field, bytes 148 to 155, counted as blanks.
  // The stored value is then read back as six octal digits.
  for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
  EXPECT_EQ(std::stoul(std::string(h.data() + 148, 6), nullptr, 8), sum);

  std::string long_name(150, 'n');
  // 150 characters do not fit the 100-byte name field. The result is therefore three blocks: an
  // "L" header, the long name padded to 512 bytes, and the real header.
  auto l = tar_entry_header(long_name, '0', 0644, 0, 0);
  ASSERT_EQ(l.size(), 512u * 3);
  EXPECT_EQ(l.substr(0, 13), "././@LongLink");
  EXPECT_EQ(l[156], 'L');
  EXPECT_EQ(l.substr(512, 150), long_name);

  // Eleven octal digits end at 2^33 - 1, so 2^33 is the first size that needs the binary form,
  // marked by 0x80 in the first byte of the field. As 2^33 is 2 times 2^32, the 2 lands in the
  // fifth byte from the end, offset 131.
  auto big = tar_entry_header("big", '0', 0644, 8589934592ull, 0);
  EXPECT_EQ(static_cast<unsigned char>(big[124]), 0x80);
  EXPECT_EQ(static_cast<unsigned char>(big[135 - 4]), 0x02);  // 2^33 big-endian in the last 8 bytes

  EXPECT_EQ(safe_archive_path("../x").error().message, "unsafe archive path");
  EXPECT_EQ(safe_archive_path("").error().message, "empty archive path");
  EXPECT_EQ(*safe_archive_path("001-report"), "001-report");
}

// A name that is empty, blank or not valid UTF-8 is replaced as a whole by "shared-item", whereas
// a control character such as the tab is only removed.
TEST(ShareSources, DisplayNames) {
  EXPECT_EQ(share_display_name("/"), "shared-item");
  EXPECT_EQ(share_display_name("/tmp/  "), "shared-item");
  EXPECT_EQ(share_display_name("/tmp/a\tb"), "ab");
  EXPECT_EQ(share_display_name("/tmp/bad\xFF"), "shared-item");
  std::string name;
  for (int i = 0; i < 200; ++i) name += "报";
  auto shown = share_display_name("/tmp/" + name);
  EXPECT_EQ(shown.size(), 180u * 3);  // characters are counted, not bytes
  EXPECT_EQ(random_hex_token().size(), 48u);
  auto id = random_uuid_v4();
  ASSERT_EQ(id.size(), 36u);
  // In the 8-4-4-4-12 layout the hyphens before this point sit at 8 and 13, so index 14 is the
  // version digit.
  EXPECT_EQ(id[14], '4');
}

platform::NetworkAdapter adapter(std::string name, std::uint32_t index, std::vector<platform::UnicastAddress> a) {
  return {std::move(name), index, std::move(a)};
}

TEST(LanInterface, ChoosesPrivateAddressesRealAdaptersFirst) {
  using platform::ipv4_address;
  // An fe80 link-local IPv6 address, mixed into the adapters below to show that it is passed over.
  platform::UnicastAddress v6;
  v6.ipv4 = false;
  v6.bytes[0] = 0xfe;
  v6.bytes[1] = 0x80;
  struct Case {
    const char* what;
    std::vector<platform::NetworkAdapter> adapters;
    std::vector<std::uint32_t> routes;
    std::vector<std::string> expected;
  };
  // Virtual adapters move behind the real ones but are not dropped, and listing order holds
  // otherwise. In the last case "Tunnel X" counts as virtual and falls from first to last, while
  // "mytun0" keeps its place after eth0. A default route, given by adapter index, does not make a
  // public address qualify.
  const Case cases[] = {
      {"wsl listed first is tried last",
       {adapter("vEthernet (WSL)", 1, {ipv4_address(172, 20, 0, 1)}),
        adapter("Ethernet", 2, {v6, ipv4_address(192, 168, 1, 20)})},
       {},
       {"192.168.1.20", "172.20.0.1"}},
      {"only a virtual adapter still shares", {adapter("WSL", 1, {ipv4_address(172, 20, 0, 1)})}, {}, {"172.20.0.1"}},
      {"public, loopback, link-local and IPv6 do not qualify",
       {adapter("lo", 1, {ipv4_address(127, 0, 0, 1)}),
        adapter("eth0", 2, {ipv4_address(8, 8, 8, 8), ipv4_address(169, 254, 1, 1), ipv4_address(100, 64, 0, 1),
                            ipv4_address(172, 32, 0, 1), v6})},
       {2},
       {}},
      {"duplicates appear once",
       {adapter("eth0", 2, {ipv4_address(10, 0, 0, 5)}), adapter("eth1", 3, {ipv4_address(10, 0, 0, 5)})},
       {3},
       {"10.0.0.5"}},
      {"words need the blank around tun",
       {adapter("Tunnel X", 1, {ipv4_address(10, 0, 0, 1)}), adapter("eth0", 2, {ipv4_address(10, 0, 0, 2)}),
        adapter("mytun0", 3, {ipv4_address(10, 0, 0, 3)})},
       {},
       {"10.0.0.2", "10.0.0.3", "10.0.0.1"}},
  };
  for (const auto& c : cases) {
    platform::sim::NetworkAdapters sim;
    sim.set_adapters(c.adapters);
    sim.set_default_routes(c.routes);
    std::vector<std::string> got;
    for (auto& a : choose_lan_addresses(sim)) got.push_back(ipv4_text(a));
    EXPECT_EQ(got, c.expected) << c.what;
  }
  platform::sim::NetworkAdapters failing;
  failing.set_adapters(std::unexpected(std::string("no listing")));
  // A failed listing gives an empty list here, so the caller has to handle having no candidates.
  EXPECT_TRUE(choose_lan_addresses(failing).empty());
}

TEST(LanInterface, UnbindableAddressIsSkipped) {
  testing::internal::CaptureStderr();
  auto bound = bind_lan_listener({{192, 0, 2, 1}, {127, 0, 0, 1}});  // the first is not ours
  // The capture ends before the first ASSERT, which could otherwise leave the test with stderr
  // still redirected.
  auto err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(bound);
  EXPECT_EQ(ipv4_text(bound->address), "127.0.0.1");
  ::close(bound->socket);
  EXPECT_NE(err.find("[local-share] skip unusable LAN interface 192.0.2.1: "), std::string::npos);
  EXPECT_NE(err.find("(os error 99)"), std::string::npos);
  auto none = bind_lan_listener({{192, 0, 2, 1}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Cannot assign requested address (os error 99)");
}

}  // namespace
}  // namespace norlet::local_share
