/*
 * Carries an update from the endpoint query to the started installer. check() yields a release
 * newer than the running version, or an empty optional. download() keeps the package in memory
 * under a size limit and returns it only after its signature verifies. install() takes the
 * installer out of a zip, or uses the package as it is, and hands it to the platform. It does not
 * verify anything itself, so it must be given what download() returned.
 */
#include "shell/updater.h"

#include <archive.h>
#include <archive_entry.h>

#include "core/try.h"
#include "platform/http_client.h"
#include "shell/minisign.h"

namespace norlet::shell {
namespace {

constexpr const char* kNoValidRelease = "Could not fetch a valid release JSON from the remote";
constexpr std::string_view kZipMagic = "PK\x03\x04";

// A mode other than "passive" or "quiet" adds no switch of its own. /ARGS closes the list with
// nothing after it.
std::vector<std::string> installer_switches(const std::string& install_mode) {
  std::vector<std::string> args;
  if (install_mode == "passive") args = {"/P", "/R"};
  else if (install_mode == "quiet") args = {"/S", "/R"};
  args.push_back("/UPDATE");
  args.push_back("/ARGS");
  return args;
}

// Query and fragment are cut before the slash search, so "files/setup.exe?from=a/b" gives
// "setup.exe". A path that ends in a slash has no last piece and gets the fixed name.
std::string last_path_piece(const std::string& url) {
  auto end = url.find_first_of("?#");
  std::string path = url.substr(0, end);
  auto slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? "norlet-setup" : name;
}

}  // namespace

std::expected<UpdaterSettings, std::string> updater_settings(const Json& plugins) {
  UpdaterSettings s;
  auto it = plugins.is_object() ? plugins.find("updater") : plugins.end();
  if (it == plugins.end() || !it->is_object()) return std::unexpected("Updater does not have any endpoints set.");
  if (auto e = it->find("endpoints"); e != it->end() && e->is_array()) {
    for (const auto& one : *e) {
      // Entries that are not strings are skipped; if none remain, the result is the same error as
      // for a missing list.
      if (one.is_string()) s.endpoints.push_back(one.get<std::string>());
    }
  }
  if (s.endpoints.empty()) return std::unexpected("Updater does not have any endpoints set.");
  // A missing key is no error at this point; download() is where the key gets decoded.
  if (auto k = it->find("pubkey"); k != it->end() && k->is_string()) s.pubkey = k->get<std::string>();
  if (auto w = it->find("windows"); w != it->end() && w->is_object()) {
    if (auto m = w->find("installMode"); m != w->end() && m->is_string()) s.install_mode = m->get<std::string>();
  }
  return s;
}

Updater::Updater(UpdaterSettings settings, std::string current_version, UpdateTarget target)
    : settings_(std::move(settings)), current_version_(std::move(current_version)), target_(std::move(target)) {}

// Asks the endpoints in order. A failed request, a bad status or an unusable manifest moves on to
// the next one, and if all fail the caller sees the last error.
std::expected<std::optional<Release>, std::string> Updater::check() const {
  auto current = framework::SemVer::parse(current_version_);
  NORLET_TRY(current);
  std::string error = kNoValidRelease;
  platform::HttpClient client;
  for (const auto& endpoint : settings_.endpoints) {
    platform::HttpRequest request;
    request.url = fill_endpoint(endpoint, current_version_, target_);
    request.headers = {{"Accept", "application/json"}};
    request.connect_timeout_ms = kUpdateConnectTimeoutMs;
    request.stall_timeout_ms = limits_.stall_timeout_ms;
    request.total_timeout_ms = kManifestTotalTimeoutMs;
    auto answer = client.get_all(request, kMaxManifestBytes);
    if (!answer) {
      error = answer.error().message;
      continue;
    }
    // Status 204 means the service has nothing to offer, which ends the search as a success.
    if (answer->head.status == 204) return std::optional<Release>{};
    if (!answer->head.success()) {
      error = kNoValidRelease;
      continue;
    }
    // Parsing without exceptions turns malformed JSON into a discarded value, which the next test
    // catches.
    Json manifest = Json::parse(answer->body, nullptr, false);
    if (manifest.is_discarded()) {
      error = kNoValidRelease;
      continue;
    }
    auto release = parse_manifest(manifest, target_);
    if (!release) {
      error = release.error();
      continue;
    }
    auto offered = framework::SemVer::parse(release->version);
    if (!offered) {
      error = offered.error();
      continue;
    }
    // The first usable manifest decides, even when it offers nothing newer: 1.2.0 against a
    // running 1.2.0 gives an empty result, and later endpoints are not asked.
    if (compare_semver(*offered, *current) > 0) return std::optional<Release>(std::move(*release));
    return std::optional<Release>{};
  }
  return std::unexpected(error);
}

std::expected<std::string, std::string> Updater::download(const Release& release,
                                                          const DownloadProgress& progress) const {
  // Unlike check(), this request sets no total time limit, only the connect and stall limits, as a
  // large package may take long while still moving.
  platform::HttpRequest request;
  request.url = release.url;
  request.headers = {{"Accept", "application/octet-stream"}, {"User-Agent", "norlet-updater/" + current_version_}};
  request.connect_timeout_ms = kUpdateConnectTimeoutMs;
  request.stall_timeout_ms = limits_.stall_timeout_ms;
  std::string package;
  std::optional<std::string> status_error;
  const auto too_large = "Update package is larger than the limit of " + std::to_string(limits_.max_package_bytes) + " bytes";
  std::optional<std::uint64_t> total;
  platform::HttpSink sink;
  sink.on_head = [&](const platform::HttpHead& head) {
    if (!head.success()) {
      status_error = "Download request failed with status: " + std::to_string(head.status) + " " + head.reason;
      return false;
    }
    total = head.content_length;
    // The announced length is refused before any byte is held.
    if (total && *total > limits_.max_package_bytes) {
      status_error = too_large;
      return false;
    }
    return true;
  };
  sink.on_chunk = [&](std::string_view piece) {
    // Each accepted piece fits the limit, so the held size never exceeds it and the subtraction
    // cannot wrap. With a limit of 100 and 90 held, 10 more bytes pass and 11 are refused. This
    // also covers servers that announce no length.
    if (piece.size() > limits_.max_package_bytes - package.size()) {
      status_error = too_large;
      return false;
    }
    if (progress.on_chunk) progress.on_chunk(piece.size(), total);
    package.append(piece);
    return true;
  };
  auto head = platform::HttpClient().get(request, sink);
  // A callback's refusal has the more exact text, so it is reported ahead of the client's own
  // error.
  if (status_error) return std::unexpected(*status_error);
  if (!head) return std::unexpected(head.error().message);
  if (progress.on_finished) progress.on_finished();

  // Verification needs the complete package, so it comes after the transfer; a bad key or
  // signature returns here and the bytes are dropped.
  auto key = decode_public_key(settings_.pubkey);
  NORLET_TRY(key);
  NORLET_TRY(verify_minisign(package, release.signature, *key));
  return package;
}

std::expected<void, std::string> Updater::install(const Release& release, const std::string& package,
                                                  platform::Installer& installer) const {
  auto file = installer_from_package(package, release.url);
  NORLET_TRY(file);
  platform::InstallRequest request;
  request.file_name = std::move(file->name);
  request.bytes = std::move(file->bytes);
  request.args = installer_switches(settings_.install_mode);
  return installer.start(request);
}

std::expected<InstallerFile, std::string> installer_from_package(const std::string& package, const std::string& url) {
  if (!package.starts_with(kZipMagic)) return InstallerFile{last_path_piece(url), package};

  struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
  };
  // The owner frees the reader on every return path below.
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  archive_read_support_format_zip(a.get());
  if (archive_read_open_memory(a.get(), package.data(), package.size()) != ARCHIVE_OK) {
    return std::unexpected(std::string("cannot read the update archive: ") + archive_error_string(a.get()));
  }
  archive_entry* entry = nullptr;
  while (true) {
    int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // Anything but a clean header, libarchive's warnings included, ends the read with an error.
    if (rc != ARCHIVE_OK) {
      return std::unexpected(std::string("cannot read the update archive: ") + archive_error_string(a.get()));
    }
    // Directories and links are passed over. The first regular file is taken as the installer, and
    // later entries are not read.
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    InstallerFile file;
    const char* path = archive_entry_pathname(entry);
    // Keeps only the last part of the entry's path, so "bin/setup.exe" becomes "setup.exe" and
    // folders inside the archive have no effect.
    file.name = last_path_piece(path ? path : "");
    char buffer[64 * 1024];
    la_ssize_t n;
    while ((n = archive_read_data(a.get(), buffer, sizeof buffer)) > 0) file.bytes.append(buffer, static_cast<std::size_t>(n));
    // The loop stops at 0 for the end of the entry and below 0 for a failure; partial bytes are
    // not returned.
    if (n < 0) return std::unexpected(std::string("cannot read the update archive: ") + archive_error_string(a.get()));
    return file;
  }
  return std::unexpected("the update archive holds no installer");
}

}  // namespace norlet::shell
