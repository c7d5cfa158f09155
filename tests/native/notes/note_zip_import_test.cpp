// The note import: which entries become the body and the attachments, and
// archives made to hurt.
#include "notes/note_zip_import.h"

#include <gtest/gtest.h>

#include "test_app.h"
#include "test_zip.h"

namespace norlet::notes {
namespace {
using import_probe::test::make_zip;
using import_probe::test::ZipSpec;

// Bit 11 of a zip entry's general purpose flags: when set, the name is stored as UTF-8. The names
// case puts the same three bytes in two entries, once with this flag and once without.
constexpr std::uint16_t kUtf8 = 0x0800;

// `files` holds name and data in archive order and is compared in that order, so an attachment in
// the wrong place fails just as a missing one does.
struct Want {
  std::string md_name, md_content;
  std::vector<std::pair<std::string, std::string>> files;
};

// Pairs of strings compare with == and print in a failed assertion, which lets the tests hold the
// result against Want::files. Order and duplicate names are kept.
std::vector<std::pair<std::string, std::string>> files_of(const NoteZipContent& c) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& f : c.files) out.emplace_back(f.name, f.data);
  return out;
}

TEST(NoteZipImport, EntryRules) {
  // The body is the first markdown entry outside assets that is not empty and is valid UTF-8: of
  // an empty a.md, b.markdown and c.md it is b.markdown. Entries under a folder whose name ends in
  // assets become attachments. Both keep only the last part of their path, so assets/sub/c.png
  // gives c.png.
  struct Case {
    const char* name;
    // A name without the flag is read as code page 437: the bytes E5 9B BE become σ, ¢ and ╛,
    // written in UTF-8 in the wanted name. With the flag the same bytes stay one character.
    std::vector<ZipSpec> entries;
    Want want;
  } cases[] = {
      {"an export", {{"n.md", "# T"}, {"assets/a.png", "PNG"}}, {"n.md", "# T", {{"a.png", "PNG"}}}},
      {"capital extension inside a folder", {{"x/NOTE.MD", "body"}}, {"NOTE.MD", "body", {}}},
      {"an empty body gives way", {{"a.md", ""}, {"b.markdown", "B"}, {"c.md", "C"}}, {"b.markdown", "B", {}}},
      {"markdown under assets is an attachment",
       {{"assets/x.md", "X"}, {"n.md", "N"}},
       {"n.md", "N", {{"x.md", "X"}}}},
      {"folders and __MACOSX are passed over",
       {{"__MACOSX/._n.md", "junk"}, {"dir/", ""}, {"assets/", ""}, {"n.md", "N"}},
       {"n.md", "N", {}}},
      {"sub-folder of assets and a folder ending in assets",
       {{"n.md", "N"}, {"assets/sub/c.png", "C"}, {"myassets/d.png", "D"}, {"e\\assets/f", "F"}},
       {"n.md", "N", {{"c.png", "C"}, {"d.png", "D"}, {"f", "F"}}}},
      {"a body that is not UTF-8 is skipped", {{"a.md", "caf\xe9"}, {"b.md", "ok"}}, {"b.md", "ok", {}}},
      {"stored entries", {{"n.md", "N", false}, {"assets/s", "S", false}}, {"n.md", "N", {{"s", "S"}}}},
      {"damaged, encrypted and unknown entries are skipped",
       {{"assets/bad", "B", true, 0, 0xFFFF, std::nullopt, 1},
        {"assets/enc", "E", true, 1},
        {"assets/m99", "M", false, 0, 99},
        {"n.md", "N"}},
       {"n.md", "N", {}}},
      {"names: code page 437 without the flag, UTF-8 with it",
       {{"\x81.md", "N"}, {"assets/\xe5\x9b\xbe.png", "P", true, kUtf8}, {"assets/\xe5\x9b\xbe", "Q"}},
       {"\xc3\xbc.md", "N", {{"\xe5\x9b\xbe.png", "P"}, {"\xcf\x83\xc2\xa2\xe2\x95\x9b", "Q"}}}},
      {"base names . and .. and control characters are passed over",
       {{"assets/..", "A"}, {"assets/.", "B"}, {"assets/a\nb", "C"}, {"n.md", "N"}},
       {"n.md", "N", {}}},
  };
  for (const auto& c : cases) {
    auto got = read_note_zip(make_zip(c.entries));
    // An assertion and not an expectation, because the lines below dereference the result. The
    // streamed error is evaluated only when the check fails, so error() is not called on a good
    // result.
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(got->md_name, c.want.md_name) << c.name;
    EXPECT_EQ(got->md_content, c.want.md_content) << c.name;
    EXPECT_EQ(files_of(*got), c.want.files) << c.name;
  }
}

TEST(NoteZipImport, Rejections) {
  // A zip keeps its end record last, so the first half of this one has lost it and the reader has
  // no way into the directory.
  std::string zip = make_zip({{"n.md", "N"}, {"assets/a", std::string(1000, 'a')}});
  struct Case {
    const char* name;
    std::string bytes;
    // Only the beginning is compared: what follows the unzip prefix is the reader's own detail. An
    // archive that opens but holds no usable body gets the other message, without that prefix.
    std::string starts;
  } cases[] = {
      {"not a zip", "hello, world", "解压失败: "},
      {"cut off in the middle", zip.substr(0, zip.size() / 2), "解压失败: "},
      {"no markdown at all", make_zip({{"assets/a.md", "A"}, {"readme.txt", "T"}}), "zip 里没有找到 .md 笔记正文"},
      {"only empty markdown", make_zip({{"a.md", ""}}), "zip 里没有找到 .md 笔记正文"},
  };
  for (const auto& c : cases) {
    auto got = read_note_zip(c.bytes);
    ASSERT_FALSE(got) << c.name;
    EXPECT_TRUE(got.error().starts_with(c.starts)) << c.name << ": " << got.error();
  }
}

// The note export puts any number of attachments of up to 20 MiB into one zip:
// two of 11 MiB that do not deflate make a 23 MB file, which reads back.
TEST(NoteZipImport, TheExportOfTwoLargeAttachmentsReadsBack) {
  // 11 MiB is 11,534,336 bytes, so the two attachments alone come to 23,068,672, just over the
  // 23,000,000 checked below.
  std::string noise(11u << 20, '\0');
  // A fixed seed makes the same noise on each run. It must not be zero, since shifts and xors of
  // zero stay zero and the data would then deflate to almost nothing.
  std::uint32_t x = 2463534242u;
  for (auto& c : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  std::string zip = make_zip({{"n.md", "# N"}, {"assets/a.pdf", noise}, {"assets/b.pdf", noise}});
  // Guards the test itself: if the noise had deflated, the archive would be small and reading it
  // back would say nothing about large files.
  ASSERT_GT(zip.size(), 23'000'000u);
  // No limits are passed, so this holds the default ones to accepting the archive, each 11 MiB
  // entry and their sum.
  auto got = read_note_zip(std::move(zip));
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->files.size(), 2u);
  EXPECT_EQ(got->files[1].data.size(), noise.size());
}

TEST(NoteZipImport, HostileArchivesHitABoundBeforeTheyCostMemory) {
  // 30 MiB of zeros deflate to a few kilobytes.
  std::string bomb = make_zip({{"n.md", "N"}, {"assets/zero", std::string(30u << 20, '\0')}});
  // The archive is far below any size bound in play, so the refusal that follows can only come
  // from what the entry unpacks to.
  ASSERT_LT(bomb.size(), 1u << 20);
  auto got = read_note_zip(bomb, {.entry_bytes = 20u << 20});
  ASSERT_FALSE(got);
  // An oversized entry fails the whole import and is named in the error. A limit of whole MiB is
  // printed in MiB; the 1500 below is printed in bytes.
  EXPECT_EQ(got.error(), "解压失败: entry assets/zero is larger than 20 MiB");

  // An entry that lies about its size is cut off at what it claimed.
  auto liar = read_note_zip(
      make_zip({{"n.md", "N"}, {"assets/zero", std::string(1u << 20, '\0'), true, 0, 0xFFFF, std::uint64_t{10}}}));
  // The entry claims 10 bytes but unpacks to 1 MiB. That counts as damage to one entry: it is
  // dropped whole, not kept as 10 bytes, and the import still succeeds.
  ASSERT_TRUE(liar);
  EXPECT_TRUE(liar->files.empty());

  // Each attachment of 800 bytes passes the entry limit of 1000, but 1 + 800 + 800 = 1601 passes
  // the total of 1500. Three entries stay under the limit of 10, so only the sum can refuse.
  NoteZipLimits small{.entry_bytes = 1000, .total_bytes = 1500, .entries = 10};
  auto total = read_note_zip(make_zip({{"n.md", "N"}, {"assets/a", std::string(800, 'a')}, {"assets/b", std::string(800, 'b')}}),
                             small);
  ASSERT_FALSE(total);
  EXPECT_EQ(total.error(), "解压失败: the entries add up to more than 1500 bytes");

  std::vector<ZipSpec> many;
  // The entries are empty, so the byte limits cannot trip and the count alone decides: 100,001
  // entries against the default of 10,000.
  for (int i = 0; i < 100'000; ++i) many.push_back({"assets/" + std::to_string(i), "", false});
  many.push_back({"n.md", "N"});
  auto crowd = read_note_zip(make_zip(many, true));
  ASSERT_FALSE(crowd);
  EXPECT_EQ(crowd.error(), "解压失败: more than 10000 entries");

  // The file itself is bounded before it is opened, as the page bounds it.
  auto big = read_note_zip(std::string((20u << 20) + 1, 'x'), {.archive_bytes = 20u << 20});
  // The bytes are no zip at all, yet the error speaks of size, which shows that the bound is
  // checked before the archive is parsed.
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "解压失败: the file is larger than 20 MiB");
  std::string fits = make_zip({{"n.md", "N"}});
  // The bound is inclusive: a file of exactly archive_bytes is read, and a limit one byte lower
  // refuses it.
  EXPECT_TRUE(read_note_zip(fits, {.archive_bytes = fits.size()}));
  auto over = read_note_zip(fits, {.archive_bytes = fits.size() - 1});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "解压失败: the file is larger than " + std::to_string(fits.size() - 1) + " bytes");
}

// The central record of `name` written twice, so two entries share one data.
std::string with_record_twice(std::string zip, const std::string& name) {
  // Zip numbers are little-endian. The casts to unsigned char matter because a plain char may be
  // signed, and a byte such as 0xC8 would then spread its sign over the high bits.
  auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(zip[at]) | (static_cast<unsigned char>(zip[at + 1]) << 8)); };
  auto set = [&](std::size_t at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) zip[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // Walks the central records by their signature; the name follows 46 fixed bytes. The comparison
  // covers only the length of `name`, so the first record whose name begins with it is taken.
  // Callers pass a name that is in the archive.
  std::size_t at = zip.find("PK\x01\x02");
  while (at != std::string::npos && zip.compare(at + 46, name.size(), name) != 0) at = zip.find("PK\x01\x02", at + 4);
  // The lengths of the name, the extra field and the comment stand at offsets 28, 30 and 32;
  // together with the fixed part they give the whole record.
  const std::string record = zip.substr(at, 46 + u16(at + 28) + u16(at + 30) + u16(at + 32));
  // The copy goes in behind all the entry data, so the local offsets in the records and the start
  // of the directory stay true. Only the counts and the directory size in the end record need
  // changing.
  zip.insert(at, record);
  // Searched for after the insertion, which has moved it. The end record counts the entries twice,
  // at offsets 8 and 10, and both must agree with the directory.
  std::size_t end = zip.rfind("PK\x05\x06");
  set(end + 8, u16(end + 8) + 1, 2);
  set(end + 10, u16(end + 10) + 1, 2);
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(static_cast<unsigned char>(zip[end + 12 + i])) << (8 * i);
  set(end + 12, size + record.size(), 4);
  return zip;
}

// Bytes handed over whole may give their buffer to the photo: the answer is
// the same as from bytes only looked at.
TEST(NoteZipImport, AStoredPhotoTakesTheArchiveBufferWithTheSameResult) {
  std::string photo(200'000, '\0');
  // Neighbouring bytes differ (the first two are 0 and 187), so data left a few bytes out of place
  // in a reused buffer would not compare equal.
  for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string wrong_crc = make_zip({{"n.md", "N"}, {"assets/p.jpg", photo, false, 0, 0xFFFF, std::nullopt, 7}});
  struct Case {
    const char* name;
    std::string zip;
    Want want;
  } cases[] = {
      {"one stored photo", make_zip({{"n.md", "N"}, {"assets/p.jpg", photo, false}}), {"n.md", "N", {{"p.jpg", photo}}}},
      {"the photo before the body", make_zip({{"assets/p.jpg", photo, false}, {"n.md", "N"}}),
       {"n.md", "N", {{"p.jpg", photo}}}},
      {"beside small stored and deflated files",
       make_zip({{"assets/a", "A", false}, {"n.md", "N"}, {"assets/p.jpg", photo, false}, {"assets/z", std::string(5000, 'z')}}),
       {"n.md", "N", {{"a", "A"}, {"p.jpg", photo}, {"z", std::string(5000, 'z')}}}},
      {"a deflated photo", make_zip({{"n.md", "N"}, {"assets/p.jpg", photo}}), {"n.md", "N", {{"p.jpg", photo}}}},
      {"a wrong CRC: skipped", wrong_crc, {"n.md", "N", {}}},
      {"two records sharing the photo's data",
       with_record_twice(make_zip({{"n.md", "N"}, {"assets/p.jpg", photo, false}}), "assets/p.jpg"),
       {"n.md", "N", {{"p.jpg", photo}, {"p.jpg", photo}}}},
  };
  for (const auto& c : cases) {
    // Each archive is read twice, once through a view that leaves it untouched and once from a
    // copy the reader may take apart. Both are held against the same Want.
    auto looked = read_note_zip(std::string_view(c.zip));
    auto owned = read_note_zip(std::string(c.zip));
    ASSERT_TRUE(looked && owned) << c.name;
    EXPECT_EQ(owned->md_content, c.want.md_content) << c.name;
    // With two records on the same data the buffer can be given away only once, so the other
    // attachment needs its own copy; both must come out whole.
    EXPECT_EQ(files_of(*owned), c.want.files) << c.name;
    EXPECT_EQ(files_of(*looked), c.want.files) << c.name;
  }
  auto bodiless = read_note_zip(make_zip({{"assets/p.jpg", photo, false}}));
  ASSERT_FALSE(bodiless);
  EXPECT_EQ(bodiless.error(), "zip 里没有找到 .md 笔记正文");
  // The entry limit also holds for stored data, where nothing is unpacked: 200,000 bytes against
  // 1000 refuse the import, while a wrong CRC only skips the entry.
  NoteZipLimits small{.entry_bytes = 1000};
  auto bounded = read_note_zip(make_zip({{"n.md", "N"}, {"assets/p.jpg", photo, false}}), small);
  ASSERT_FALSE(bounded);
  EXPECT_EQ(bounded.error(), "解压失败: entry assets/p.jpg is larger than 1000 bytes");
}

TEST(NoteZipImport, SymbolicLinksArePassedOver) {
  // The link comes first so that the first central record found below is its own.
  std::string zip = make_zip({{"assets/link", "/etc/passwd", false}, {"n.md", "N"}});
  // The first central record: made by Unix, a link mode in the attributes.
  auto at = zip.find("PK\x01\x02");
  ASSERT_NE(at, std::string::npos);
  // The high byte of the "version made by" field; 3 stands for Unix, which gives the upper half of
  // the attributes its meaning as a file mode.
  zip[at + 5] = 3;
  // Octal 0120000 is the type bits of a symbolic link and 0777 its permissions. The mode sits in
  // the upper 16 bits of the external attributes, at offset 38 of the record.
  std::uint32_t attrs = 0120777u << 16;
  for (int i = 0; i < 4; ++i) zip[at + 38 + i] = static_cast<char>((attrs >> (8 * i)) & 0xFF);
  auto got = read_note_zip(zip);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->files.empty());
}

TEST(NoteZipImport, JsonKeepsTheKeyOrderAndOneNumberPerByte) {
  // The length 2 is needed: built from the literal alone, the string would end at its leading zero
  // byte.
  NoteZipContent c{"n.md", "# \xe6\xa0\x87", {{"a", std::string("\x00\xff", 2)}, {"b", ""}}};
  EXPECT_EQ(note_zip_json(c),
            "{\"md_name\":\"n.md\",\"md_content\":\"# \xe6\xa0\x87\",\"files\":[{\"name\":\"a\",\"data\":[0,255]},"
            "{\"name\":\"b\",\"data\":[]}]}");
}

// The command as a page calls it: posted with the file as bytes, the answer
// keeps each attachment's bytes beside the text; sent as numbers, the same
// answer comes back as one text with a number per byte.
TEST(NoteZipImport, CommandAnswersBytesInKindOfTheirSending) {
  std::string photo(70000, '\0');
  // 131 is odd, so each run of 256 bytes holds every byte value once, zero and those above 127
  // included.
  for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<char>(i * 131 + 7);
  const std::string zip = make_zip({{"n.md", "# N"}, {"assets/p.jpg", photo}, {"assets/e", ""}});
  test::RunningApp run;
  auto page = run.open_page("notes-list");
  ASSERT_TRUE(page);

  // The third argument pairs an argument name with its byte count, and the bytes follow.
  // Json::array is spelled out because plain braces around a string and a value can turn into an
  // object.
  auto posted = page->post("read_note_zip", Json::object(), Json::array({Json::array({"data", zip.size()})}), zip);
  auto a = test::await(posted, std::chrono::seconds(10));
  ASSERT_TRUE(a && a->ok) << (a ? a->json : "no answer");
  // Data that travels as bytes leaves null in the text; each blob's pointer says which null it
  // fills. The empty attachment gets a blob as well.
  EXPECT_EQ(a->json, R"({"md_name":"n.md","md_content":"# N","files":[{"name":"p.jpg","data":null},{"name":"e","data":null}]})");
  ASSERT_EQ(a->bytes.size(), 2u);
  EXPECT_EQ(a->bytes[0].pointer, "/files/0/data");
  // Compared inside EXPECT_TRUE so that a failure does not print 70,000 bytes.
  EXPECT_TRUE(a->bytes[0].bytes == photo);
  EXPECT_EQ(a->bytes[1].pointer, "/files/1/data");
  EXPECT_EQ(a->bytes[1].bytes, "");

  Json numbers = Json::array();
  // The loop variable is unsigned so that bytes above 127 are sent as 128 to 255 and not as
  // negative numbers.
  for (unsigned char c : zip) numbers.push_back(c);
  auto sent = page->invoke("read_note_zip", {{"data", numbers}});
  auto t = test::await(sent, std::chrono::seconds(10));
  ASSERT_TRUE(t && t->ok);
  auto content = read_note_zip(zip);
  ASSERT_TRUE(content);
  EXPECT_TRUE(t->json == note_zip_json(*content));
  EXPECT_TRUE(t->bytes.empty());

  auto refused = page->post("read_note_zip", Json::object(), Json::array({Json::array({"data", 3})}), "abc");
  auto r = test::await(refused, std::chrono::seconds(10));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->ok);
  // The error arrives as a JSON string, so it is parsed before its beginning is compared; rfind
  // from position 0 matches only a prefix.
  EXPECT_EQ(Json::parse(r->json).get<std::string>().rfind("解压失败: ", 0), 0u) << r->json;
}

}  // namespace
}  // namespace norlet::notes
