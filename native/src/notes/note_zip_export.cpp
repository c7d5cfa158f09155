/*
 * Exports a note and its attachments as one zip at a place the user picks. save_note_zip checks
 * its arguments before it opens the dialog, and a cancelled dialog ends as a plain success. The
 * attachments are then fetched into a temporary folder that lives as long as the command, so the
 * zip has to be written before the command returns. An attachment that cannot be fetched is logged
 * and left out, whereas a zip that cannot be written fails the command. The download runners share
 * an index, a running count and the result list under one mutex while the command waits for them.
 */
#include "notes/note_zip_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <system_error>

#include "core/app_credentials.h"
#include "core/diagnostics.h"
#include "core/try.h"
#include "core/uuid.h"
#include "notes/note_zip_names.h"
#include "notes/notes_commands.h"
#include "platform/folders.h"
#include "platform/http_client.h"
#include "window_kit/arg_reader.h"
#include "core/file_io.h"
#include "window_kit/save_dialog.h"
#include "text/utf8.h"
#include "text/ascii_utf8.h"
#include "text/white_space.h"

namespace norlet::notes {
namespace {
namespace fs = std::filesystem;
using framework::App;
using framework::Call;

inline constexpr const char* kNoCandidate = "没有可用的附件下载地址";
inline constexpr const char* kRequestFailed = "下载请求失败: ";

bool fetchable_scheme(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  auto scheme = text::ascii_lower(url.substr(0, colon));
  return scheme == "http" || scheme == "https";
}

// The temporary file of one attachment: made new the first time, and only
// ever reopened in our own private folder, never through a link.
int open_attachment_file(const fs::path& file, bool first) {
  // O_EXCL makes the first opening fail if anything already has that name. A later opening
  // truncates instead: if one address broke off after 10 KB and the next delivers 4 KB, the old
  // tail would otherwise remain.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (first ? O_EXCL : O_TRUNC);
  return ::open(file.c_str(), flags, 0600);
}

// NextCandidate is for failures another address may get round. Stop is for a file that cannot be
// opened, which would hit the next address as well.
enum class Step { Done, NextCandidate, Stop };

// One request, streamed straight to the file. Every result but Done leaves its reason in
// last_error; created carries over to the next candidate and decides how the file is opened.
Step try_candidate(const std::string& url, bool with_token, const DownloadSettings& settings, const fs::path& file,
                   bool& created, std::string& last_error) {
  if (!fetchable_scheme(url)) {
    last_error = std::string(kRequestFailed) + "only http and https addresses are fetched";
    return Step::NextCandidate;
  }
  platform::HttpRequest request;
  request.url = url;
  request.connect_timeout_ms = settings.connect_timeout_ms;
  request.total_timeout_ms = settings.total_timeout_ms;
  // The header is attached only together with the origin it belongs to. If token or origin is
  // empty, the request goes out without credentials.
  if (with_token && !settings.token.empty() && !settings.service_origin.empty()) {
    request.credential_origin = settings.service_origin;
    request.credential_headers = {{"Authorization", "Bearer " + settings.token}};
  }
  // Stays at -1 until a successful head arrives; the close below relies on that.
  int fd = -1;
  std::optional<std::string> open_error, write_error;
  platform::HttpSink sink;
  // The file is opened here and not before the request, so an error status creates no file and
  // leaves created unchanged.
  sink.on_head = [&](const platform::HttpHead& head) {
    if (!head.success()) return false;
    fd = open_attachment_file(file, !created);
    if (fd < 0) {
      open_error = std::strerror(errno);
      return false;
    }
    created = true;
    return true;
  };
  sink.on_chunk = [&](std::string_view piece) {
    while (!piece.empty()) {
      // A write may take only part of the piece: if 4096 of 16384 bytes go through, the loop
      // continues with the remaining 12288. An interrupted call is simply repeated.
      ssize_t n = ::write(fd, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        write_error = std::strerror(errno);
        return false;
      }
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };
  auto head = platform::HttpClient().get(request, sink);
  // Closed before any of the returns below, so no outcome leaks the descriptor. A failing close
  // counts as a failed write, since the system may report a write error only then.
  bool closed = fd < 0 || ::close(fd) == 0;
  // Looked at before the answer itself: without a file the attachment is over, whatever the
  // request returned.
  if (open_error) {
    last_error = "创建附件临时文件失败: " + *open_error;
    return Step::Stop;
  }
  if (!head) {
    last_error = (head.error().kind == platform::HttpError::Kind::Body ? "读取附件流失败: " : kRequestFailed) +
                 head.error().message;
    return Step::NextCandidate;
  }
  if (!head->success()) {
    last_error = "下载失败 HTTP " + std::to_string(head->status) + " " + head->reason;
    return Step::NextCandidate;
  }
  if (write_error || !closed) {
    last_error = "写入附件临时文件失败: " + write_error.value_or(std::strerror(errno));
    return Step::NextCandidate;
  }
  return Step::Done;
}

// Removed when the call ends, whatever happened.
struct ExportFolder {
  fs::path path;
  ~ExportFolder() {
    // The error code keeps a failed removal from being thrown out of the destructor.
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// mkdir fails on a name that already exists, so the folder is always a new one, open to its owner
// only.
std::expected<fs::path, std::string> make_export_folder() {
  auto base = platform::private_temp_dir();
  if (!base) return std::unexpected("创建导出临时目录失败: " + base.error());
  fs::path folder = *base / (kExportFolderPrefix + random_uuid_v4());
  if (::mkdir(folder.c_str(), 0700) != 0) return std::unexpected(std::string("创建导出临时目录失败: ") + std::strerror(errno));
  return folder;
}

// All or nothing: the first entry lacking one of the three texts fails the whole call. Empty texts
// pass; blank addresses are skipped at download time.
std::expected<std::vector<NoteZipEntry>, std::string> read_files(const Call& call) {
  auto files = framework::arg<Json>(call, "files");
  NORLET_TRY(files);
  if (!files->is_array()) {
    return std::unexpected(framework::arg_error(call, "files", "invalid type: " + framework::describe_json_value(*files) + ", expected a sequence"));
  }
  std::vector<NoteZipEntry> out;
  for (const auto& item : *files) {
    NoteZipEntry e;
    const std::pair<const char*, std::string*> fields[] = {{"name", &e.name}, {"url", &e.url}, {"fallbackUrl", &e.fallback_url}};
    for (auto [key, field] : fields) {
      // For an item that is not an object the iterator is just a filler; the test below stops
      // before using it.
      auto it = item.is_object() ? item.find(key) : item.end();
      if (!item.is_object() || it == item.end() || !it->is_string()) {
        return std::unexpected(framework::arg_error(call, "files", std::string("each entry needs the text `") + key + "`"));
      }
      *field = it->get<std::string>();
    }
    out.push_back(std::move(e));
  }
  return out;
}

// The zip goes to a fresh name beside the destination and replaces it only
// when whole: a failed export leaves a file that was already there untouched.
std::expected<void, std::string> write_in_place(App& app, const fs::path& destination, const std::string& md_name,
                                                const std::string& md_content,
                                                const std::vector<DownloadedAttachment>& list) {
  // Placed beside the destination so that the rename normally stays within one file system.
  auto partial = partial_path_beside(destination);
  std::promise<std::expected<void, std::string>> done;
  auto result = done.get_future();
  app.runtime().spawn_blocking([&] {
    // An exception has to become an answer here, because the caller waits on the promise and
    // nothing else sets it. That wait also keeps the captured references valid.
    try {
      done.set_value(note_zip_write_task(partial, md_name, md_content, list));
    } catch (const std::exception& e) {
      done.set_value(std::unexpected(std::string("导出任务失败: ") + e.what()));
    }
  });
  auto written = result.get();
  std::error_code ec;
  if (!written) {
    fs::remove(partial, ec);
    return written;
  }
  // On POSIX the rename replaces an existing file in one step, so the destination holds either the
  // old zip or the new one.
  fs::rename(partial, destination, ec);
  if (ec) {
    fs::remove(partial, ec);
    return std::unexpected("创建文件失败: " + ec.message());
  }
  return {};
}

CommandResult save_note_zip(App& app, const Call& call) {
  window_kit::ArgReader a(call);
  auto file_name = a.required<std::string>("fileName");
  auto md_name = a.required<std::string>("mdName");
  auto md_content = a.required<std::string>("mdContent");
  auto token = a.required<std::string>("token");
  auto title = a.required<std::string>("title");
  if (a.failed()) return fail(a.error());
  auto files = read_files(call);
  if (!files) return fail(files.error());

  auto chosen = window_kit::ask_save_path(app, title, default_zip_name(file_name));
  if (!chosen || !chosen->is_path) return ok();
  const fs::path destination = chosen->value;

  auto folder = make_export_folder();
  if (!folder) return fail(folder.error());
  // The guard must stay in scope until write_in_place is done, because the zip is built from the
  // files in this folder.
  ExportFolder keep{*folder};

  DownloadSettings settings;
  settings.token = token;
  // The token comes with the call, but the origin comes from the app's own state. Without that
  // state the origin stays empty and the token is not sent.
  if (auto creds = app.try_state<AppCredentials>()) settings.service_origin = creds->server();
  auto list = download_attachments(app, *files, settings, *folder);
  if (auto written = write_in_place(app, destination, safe_md_name(md_name), md_content, list); !written) {
    return fail(written.error());
  }
  // A path on disk need not be valid UTF-8, which JSON text requires. Only the answer is repaired;
  // the file keeps its real name.
  return Json(text::repair_utf8(destination.string(), text::Utf8Policy::ReplacePerByte));
}

}  // namespace

// Blank addresses are skipped without touching the message. If both are blank, the initial text is
// returned; if the direct address gives 404 and the fallback is blank, the 404 is reported.
std::expected<void, std::string> download_note_attachment(const NoteZipEntry& entry, const DownloadSettings& settings,
                                                          const fs::path& file) {
  std::string last_error = kNoCandidate;
  bool created = false;
  const std::pair<const std::string*, bool> candidates[] = {{&entry.url, false}, {&entry.fallback_url, true}};
  for (auto [url, with_token] : candidates) {
    if (text::is_blank(*url)) continue;
    switch (try_candidate(*url, with_token, settings, file, created, last_error)) {
      case Step::Done: return {};
      case Step::Stop: return std::unexpected(last_error);
      case Step::NextCandidate: break;
    }
  }
  return std::unexpected(last_error);
}

// Blocks until the last runner is done. Ten files get three runners and two files get two; with
// none, the count is already 0 and the wait ends at once.
std::vector<DownloadedAttachment> download_attachments(App& app, const std::vector<NoteZipEntry>& files,
                                                       const DownloadSettings& settings, const fs::path& folder) {
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t next = 0, running = 0;
  std::vector<DownloadedAttachment> done;

  // Each runner takes the next entry until none is left.
  auto runner = [&] {
    std::unique_lock lock(mutex);
    while (next < files.size()) {
      std::size_t i = next++;
      // The lock is released for the download; held, it would make the runners take turns.
      lock.unlock();
      // Named by index, not by the entry's name, so equal names do not collide and a name cannot
      // steer the path.
      fs::path file = folder / ("attachment-" + std::to_string(i));
      auto got = download_note_attachment(files[i], settings, file);
      if (!got) stderr_line("note export skipped attachment: " + got.error());
      lock.lock();
      if (got) done.push_back({files[i].name, file});
    }
    // Notified with the mutex still held, so the waiting function cannot return and destroy the
    // condition variable in the middle of the call.
    if (--running == 0) finished.notify_all();
  };
  std::size_t runners = std::min(kParallelDownloads, files.size());
  {
    std::lock_guard lock(mutex);
    // Set before the first runner starts; otherwise a quick one would count down from 0.
    running = runners;
  }
  for (std::size_t r = 0; r < runners; ++r) app.runtime().spawn_blocking(runner);
  std::unique_lock lock(mutex);
  finished.wait(lock, [&] { return running == 0; });
  return done;
}

std::vector<CommandEntry> zip_commands() {
  return {
      {"save_note_zip", CommandMode::Task, sync_body(save_note_zip)},
  };
}

}  // namespace norlet::notes
