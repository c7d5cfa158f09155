/*
 * Turns the chosen roots into one classified result. The regular files under the roots are first
 * read into memory within one shared byte limit, then hashed, parsed and classified. A lone CSV or
 * TSV file takes a path of its own that works on a table of views; otherwise the records of the
 * files are pooled and classified together. Failures travel up as CommandError values, and the
 * first one ends the probe. The cancel flag is looked at between roots and files and handed to the
 * classifiers, so a file's read or parse, once begun, is not broken off by it.
 */
#include "import_probe/probe.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "core/try.h"
#include "import_probe/classify.h"
#include "import_probe/file_bytes.h"
#include "import_probe/probe_errors.h"
#include "import_probe/readers.h"
#include "import_probe/source_app.h"
#include "import_probe/text.h"

namespace norlet::import_probe {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAdapterVersion = "deterministic-v1";
constexpr const char* kDirectoryName = "import-directory";

struct ImportSourceFile {
  std::string name;
  FileBytes bytes;
};

CommandError root_unreadable() { return error("IMPORT_SOURCE_NOT_READABLE", "The selected source cannot be read."); }
CommandError file_unreadable() { return error("IMPORT_SOURCE_NOT_READABLE", "An import file cannot be read."); }

// Depth first, in listing order; links are neither followed nor collected and
// unreadable folders are passed over.
std::vector<fs::path> walk_folder(const fs::path& root) {
  std::vector<fs::path> files;
  std::vector<fs::directory_iterator> stack;
  std::error_code ec;
  fs::directory_iterator first(root, ec);
  if (ec) return files;
  stack.push_back(std::move(first));
  while (!stack.empty()) {
    // This reference may dangle once a subfolder is pushed below, as the vector can move its
    // elements; path and status are therefore taken, and the iterator advanced, before that.
    auto& it = stack.back();
    if (it == fs::directory_iterator()) {
      stack.pop_back();
      continue;
    }
    fs::path path = it->path();
    auto status = it->symlink_status(ec);
    it.increment(ec);
    if (ec) {
      // The rest of this folder cannot be listed.
      stack.back() = fs::directory_iterator();
      ec.clear();
    }
    std::error_code sec;
    if (status.type() == fs::file_type::regular) {
      files.push_back(std::move(path));
    } else if (status.type() == fs::file_type::directory) {
      fs::directory_iterator sub(path, sec);
      if (!sec) stack.push_back(std::move(sub));
    }
  }
  return files;
}

// Compares whole components, not characters: `/a/bc` is not under `/a/b`, though its text begins
// with it. Both paths should be canonical, as `..` is not resolved here.
bool starts_with_components(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator on the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Reads at most `limit` bytes straight into the answer's storage (a 10 MiB
// file is read once, not copied through a buffer); a file that has grown past
// the limit since its size was taken is reported as too large rather than
// read whole.
std::expected<FileBytes, CommandError> read_file(const fs::path& path, std::uint64_t size, std::uint64_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(file_unreadable());
  FileBytes bytes;
  std::size_t filled = 0;
  // The last byte of room tells a file that grew from one that did not.
  auto room = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit) + 1);
  for (;;) {
    // With a size of 100 and a limit of 1000, the first request is for 101 bytes. Given exactly
    // that, a file that still holds 100 leaves a spare byte, so the next read returns 0 and ends
    // the loop; one that has grown and fills all 101 has its room doubled to 202, and so on up to
    // 1001.
    if (filled == bytes.capacity()) {
      if (bytes.capacity() > limit) break;
      auto grown = std::min<std::uint64_t>(limit + 1, std::max<std::uint64_t>(room, bytes.capacity() * 2));
      if (!bytes.reserve(static_cast<std::size_t>(grown))) {
        ::close(fd);
        return std::unexpected(file_unreadable());
      }
    }
    // At least 1 here, since `filled` is below the capacity and not above the limit, so a read of
    // 0 means the end of the file. The `limit + 1` keeps a larger mapping from letting more in.
    auto want = std::min<std::uint64_t>(bytes.capacity(), limit + 1) - filled;
    auto n = ::read(fd, bytes.data() + filled, static_cast<std::size_t>(want));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::unexpected(file_unreadable());
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    bytes.set_size(filled);
    if (filled > limit) break;
  }
  ::close(fd);
  if (filled > limit) return std::unexpected(error("FILE_TOO_LARGE", "Import data must not exceed 10 MB."));
  return bytes;
}

struct Collected {
  std::vector<ImportSourceFile> files;
  std::uint64_t total_bytes = 0;
};

// Adds the files of one root to `out`, whose byte count runs on from root to root, as the limit is
// for the whole source.
std::expected<void, CommandError> collect_root(const fs::path& root, const CancelPoint& cancel, Collected& out) {
  if (cancel.cancelled(Checkpoint::Root)) return std::unexpected(cancelled());
  std::error_code ec;
  auto status = fs::symlink_status(root, ec);
  if (ec || status.type() == fs::file_type::not_found) return std::unexpected(root_unreadable());
  if (status.type() == fs::file_type::symlink)
    return std::unexpected(error("IMPORT_SYMLINK_REJECTED", "Symbolic-link import roots are not supported."));
  // A pipe, socket or device would block or never end once opened: only a
  // regular file or a folder is read.
  bool folder = status.type() == fs::file_type::directory;
  if (!folder && status.type() != fs::file_type::regular) return std::unexpected(root_unreadable());
  // The status above looked only at the root's last component; this resolves links in the folders
  // above it and gives the prefix the files are compared with.
  auto canonical_root = fs::canonical(root, ec);
  if (ec) return std::unexpected(root_unreadable());
  auto files = folder ? walk_folder(canonical_root) : std::vector<fs::path>{canonical_root};
  for (const auto& file : files) {
    if (cancel.cancelled(Checkpoint::File)) return std::unexpected(cancelled());
    // Resolved afresh, as the folder may have changed since the walk: an entry that now leads
    // outside the root ends the probe.
    auto canonical = fs::canonical(file, ec);
    if (ec) return std::unexpected(file_unreadable());
    if (folder && !starts_with_components(canonical, canonical_root))
      return std::unexpected(error("IMPORT_PATH_ESCAPE", "An import entry escaped the selected directory."));
    auto size = fs::file_size(canonical, ec);
    if (ec) return std::unexpected(file_unreadable());
    auto before = out.total_bytes;
    // A sum that wrapped round would pass the check below, hence the saturating add. That check
    // also keeps the subtraction in the read's limit from going below zero: with 6 of 10 MiB used,
    // the next file may have 4.
    out.total_bytes = saturating_add(out.total_bytes, size);
    if (out.total_bytes > kMaxSourceBytes)
      return std::unexpected(error("FILE_TOO_LARGE", "Import data must not exceed 10 MB."));
    auto bytes = read_file(canonical, size, kMaxSourceBytes - before);
    NORLET_TRY(bytes);
    out.files.push_back({sanitize_source_name(canonical.string()), std::move(*bytes)});
  }
  return {};
}

// SHA-256 over the chunks in the order given, so the same files in another order give another
// value. hex() closes the digest and is for one call, after the last update.
class Fingerprint {
 public:
  Fingerprint() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void update(std::string_view bytes) { EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()); }
  void update_length(std::uint64_t n) {
    unsigned char le[8];
    // Eight bytes, lowest first, whatever the machine's own order, so the same length is hashed
    // alike everywhere: 258 goes in as 02 01 and six zero bytes.
    for (int i = 0; i < 8; ++i) le[i] = static_cast<unsigned char>(n >> (8 * i));
    EVP_DigestUpdate(ctx_.get(), le, sizeof le);
  }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_.get(), digest, &len);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
      out.push_back(kHex[digest[i] >> 4]);
      out.push_back(kHex[digest[i] & 0xF]);
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

// Needs only the names and the byte count, so it may run after the bytes have been moved out or
// released.
void fill_source(const std::string& probe_id, const Collected& collected, std::string format, ImportProbeResult& result) {
  result.probe_id = probe_id;
  result.adapter_version = kAdapterVersion;
  result.file_name = collected.files.size() == 1 ? collected.files.front().name : kDirectoryName;
  result.file_size = collected.total_bytes;
  result.format = std::move(format);
}

std::expected<ImportProbeResult, CommandError> probe_delimited_file(const std::string& probe_id, Collected& collected,
                                                                   const CancelPoint& cancel,
                                                                   const ProgressSink& emit_progress) {
  auto& file = collected.files.front();
  if (cancel.cancelled(Checkpoint::SourceFile)) return std::unexpected(cancelled());
  Fingerprint fingerprint;
  // The hash has to take the bytes before they are moved into `source` below.
  fingerprint.update(file.name);
  fingerprint.update_length(file.bytes.size());
  fingerprint.update(file.bytes);
  // The bytes and the table the drafts' descriptions point into, held by the result.
  struct Source {
    FileBytes bytes;
    DelimitedTable table;
  };
  auto parsed = read_delimited_table(file.bytes);
  NORLET_TRY(parsed);
  // The table's views stay good through this move because FileBytes keeps its bytes at the same
  // address.
  auto source = std::make_shared<Source>(Source{std::move(file.bytes), std::move(*parsed)});
  auto* table = &source->table;
  if (emit_progress) emit_progress({probe_id, "parsing", table->rows(), collected.total_bytes});
  ImportProbeResult result;
  result.source_fingerprint = fingerprint.hex();
  // Comes before the detection below, which reads row 0.
  if (table->rows() == 0) return std::unexpected(error("EMPTY_IMPORT_SOURCE", "No importable records were found."));
  auto app = detect_source_app({file.name}, table_record(*table, 0));
  result.source_kind = app.id;
  result.confidence = app.confidence;
  auto classified = classify_table(*table, cancel, result);
  NORLET_TRY(classified);
  if (*classified) {
    // Only the text is still needed.
    std::vector<std::string_view>().swap(table->cells);
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity for as long as the result holds the source.
    std::vector<std::size_t>().swap(table->row_ends);
    result.text_owner = std::move(source);
  } else {
    // A row without a title: the title candidates read the records whole.
    auto records = read_delimited_records(source->bytes);
    NORLET_TRY(records);
    // Lets go of the bytes and the table before the second classification; `table` must not be
    // used after this.
    source.reset();
    auto done = classify_records(std::move(*records), cancel, result);
    NORLET_TRY(done);
  }
  fill_source(probe_id, collected, "csv", result);
  return result;
}

}  // namespace

Json to_json(const ImportProbeProgress& p) {
  Json out = Json::object();
  out["probe_id"] = p.probe_id;
  out["phase"] = p.phase;
  out["records"] = p.records;
  out["bytes"] = p.bytes;
  return out;
}

std::expected<ImportProbeResult, CommandError> run_import_probe(const std::string& probe_id,
                                                               const std::vector<fs::path>& roots,
                                                               const std::atomic<bool>& cancel_flag,
                                                               const ProgressSink& emit_progress,
                                                               const CheckpointHook& on_checkpoint) {
  CancelPoint cancel(cancel_flag, on_checkpoint);
  Collected collected;
  // The roots are all read in before anything is parsed, so an unreadable file or too much data
  // ends the probe before the first parse.
  for (const auto& root : roots) {
    auto done = collect_root(root, cancel, collected);
    NORLET_TRY(done);
  }
  if (collected.files.empty())
    return std::unexpected(error("EMPTY_IMPORT_SOURCE", "The selected import source contains no readable files."));

  // One CSV or TSV file, the usual export, is classified straight from views
  // into its bytes: no record is built for a row.
  if (collected.files.size() == 1) {
    auto ext = name_extension(collected.files.front().name);
    if (ext == "csv" || ext == "tsv") return probe_delimited_file(probe_id, collected, cancel, emit_progress);
  }

  Fingerprint fingerprint;
  std::vector<std::string> names, formats;
  std::vector<ImportSourceRecord> records;
  for (auto& file : collected.files) {
    if (cancel.cancelled(Checkpoint::SourceFile)) return std::unexpected(cancelled());
    fingerprint.update(file.name);
    fingerprint.update_length(file.bytes.size());
    fingerprint.update(file.bytes);
    names.push_back(file.name);
    if (name_extension(file.name) == "zip") {
      auto parsed = read_archive_records(file.bytes);
      NORLET_TRY(parsed);
      for (auto& f : parsed->formats) formats.push_back(std::move(f));
      for (auto& r : parsed->records) records.push_back(std::move(r));
    } else {
      auto parsed = read_import_records(file.name, file.bytes);
      NORLET_TRY(parsed);
      formats.push_back(std::move(parsed->format));
      if (records.empty()) records = std::move(parsed->records);
      else records.insert(records.end(), std::make_move_iterator(parsed->records.begin()),
                          std::make_move_iterator(parsed->records.end()));
    }
    file.bytes.release();  // parsed: the content is no longer needed
    // Counts the records of all files so far: two files that each keep within the limit can exceed
    // it together.
    if (records.size() > kMaxRecords) return std::unexpected(record_limit());
    if (emit_progress) emit_progress({probe_id, "parsing", records.size(), collected.total_bytes});
  }

  ImportProbeResult result;
  result.source_fingerprint = fingerprint.hex();
  if (records.empty()) return std::unexpected(error("EMPTY_IMPORT_SOURCE", "No importable records were found."));

  // Must come before the classification, which takes the records away.
  auto app = detect_source_app(names, records.front());
  result.source_kind = app.id;
  result.confidence = app.confidence;
  auto classified = classify_records(std::move(records), cancel, result);
  NORLET_TRY(classified);

  bool same = true;
  // Two files of `csv` give `csv`; one `csv` and one `json` give `mixed`. An archive adds the list
  // of formats its reader returned.
  for (const auto& f : formats) same = same && f == formats.front();
  fill_source(probe_id, collected, same ? formats.front() : "mixed", result);
  return result;
}

}  // namespace norlet::import_probe
