// save_text_as, save_image_bytes_as, save_attachment_as,
// open_attachment_externally and open_external_url.
#include <future>
#include <memory>

#include "platform/folders.h"
#include "platform/http_client.h"
#include "platform/services.h"
#include "core/app_credentials.h"
#include "core/file_io.h"
#include "shell/file_names.h"
#include "shell/open_policy.h"
#include "window_kit/save_dialog.h"
#include "shell/shell_commands.h"
#include "shell/system_open.h"
#include "text/utf8.h"

namespace norlet::shell {
using window_kit::ask_save_path;
namespace {
using framework::App;
using framework::arg;
using framework::Call;
using framework::optional_arg;

constexpr const char* kExportNoteTitle = "导出笔记";
constexpr const char* kSavePhotoTitle = "保存照片";
constexpr const char* kSaveAttachmentTitle = "保存附件";
constexpr const char* kDefaultNoteName = "note.md";

// These prefixes tell the page which step failed: saving, downloading, reading the response,
// writing the temporary file or opening.
constexpr const char* kSaveFailed = "保存失败: ";
constexpr const char* kDownloadFailed = "下载失败: ";
constexpr const char* kReadFailed = "读取响应失败: ";
constexpr const char* kTempSaveFailed = "保存临时文件失败: ";
constexpr const char* kOpenFailed = "打开失败: ";

// Writes into the chosen entry; the result is its path as text.
CommandResult save_into(const platform::DialogEntry& entry, std::string_view content) {
  // The chosen entry need not be a path, and everything below works on the file system.
  if (!entry.is_path) return fail(std::string(kSaveFailed) + "the chosen location is not a file-system path");
  // Leftovers of saves here that a crash cut off; this save's own part file is not a day old.
  (void)remove_stale_partials(std::filesystem::path(entry.value).parent_path());
  if (auto written = write_whole_file(entry.value, content); !written) {
    return fail(std::string(kSaveFailed) + written.error());
  }
  // A Linux file name may hold any bytes but JSON text must be UTF-8, so bad bytes are replaced in
  // the answer only; the file keeps its exact name.
  return Json(text::repair_utf8(entry.value, text::Utf8Policy::ReplacePerByte));
}

// All arguments are read before the dialog opens, so a bad call shows none. When no place is
// chosen the command still succeeds, without a path.
CommandResult save_text_as(App& app, const Call& call) {
  auto content = arg<std::string>(call, "content");
  if (!content) return fail(content.error());
  auto name = arg<std::string>(call, "fileName");
  if (!name) return fail(name.error());
  auto title = optional_arg<std::string>(call, "title");
  if (!title) return fail(title.error());
  // The page's title wins over the export title. A name "a/b.md" is proposed as "a_b.md", and a
  // blank one as "note.md".
  auto chosen = ask_save_path(app, title->value_or(kExportNoteTitle), clean_file_name(*name, kDefaultNoteName));
  if (!chosen) return ok();
  return save_into(*chosen, *content);
}

CommandResult save_image_bytes_as(App& app, const Call& call) {
  auto data = arg<std::vector<std::uint8_t>>(call, "data");
  if (!data) return fail(data.error());
  auto name = arg<std::string>(call, "fileName");
  if (!name) return fail(name.error());
  auto chosen = ask_save_path(app, kSavePhotoTitle, clean_file_name(*name, default_photo_name()));
  if (!chosen) return ok();
  // The view covers the bytes in place and carries their length, so zero bytes inside the image
  // are kept.
  return save_into(*chosen, std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

// The text of a failed download: the service's "detail" when it gives one.
std::string download_failure(const platform::HttpHead& head, const std::string& body) {
  // The last argument turns exceptions off: a body that is not JSON gives a value that is no
  // object, and the HTTP line below is used instead.
  Json parsed = Json::parse(text::repair_utf8(body, text::Utf8Policy::ReplacePerByte), nullptr, false);
  if (parsed.is_object()) {
    if (auto detail = parsed.find("detail"); detail != parsed.end() && detail->is_string()) {
      return kDownloadFailed + detail->get<std::string>();
    }
  }
  // For example, status 404 with reason "Not Found" ends in "HTTP 404 Not Found".
  return std::string(kDownloadFailed) + "HTTP " + std::to_string(head.status) + " " + head.reason;
}

// The place is asked for first, so nothing is downloaded when none is chosen. The body is gathered
// in memory and passed to save_into only after a complete response with a success status, so a
// failed download leaves the chosen file alone.
CommandResult save_attachment_as(App& app, const Call& call) {
  auto url = arg<std::string>(call, "url");
  if (!url) return fail(url.error());
  auto name = arg<std::string>(call, "fileName");
  if (!name) return fail(name.error());
  auto token = optional_arg<std::string>(call, "token");
  if (!token) return fail(token.error());
  auto chosen = ask_save_path(app, kSaveAttachmentTitle, clean_file_name(*name, default_attachment_name()));
  if (!chosen) return ok();

  platform::HttpRequest request;
  request.url = *url;
  // The token belongs to the service: it goes only to the service's origin.
  if (*token && !(*token)->empty()) {
    // Without this state there is no origin to bind the token to, and the request goes out without
    // it.
    if (auto credentials = app.try_state<AppCredentials>()) {
      request.credential_origin = credentials->server();
      request.credential_headers = {{"Authorization", "Bearer " + **token}};
    }
  }
  // Kept outside the sink because get may fail after the head has come, and the status is still
  // needed then.
  std::optional<platform::HttpHead> answered;
  std::string body;
  platform::HttpSink sink;
  sink.on_head = [&](const platform::HttpHead& head) {
    answered = head;
    // True for an error status as well, so that its body, which may hold a "detail", is still
    // read.
    return true;
  };
  sink.on_chunk = [&](std::string_view piece) {
    body.append(piece);
    return true;
  };
  auto head = platform::HttpClient().get(request, sink);
  // The order of these checks matters. No head at all is a failed download; then comes an error
  // status, with its body used only if it was read to the end; last, a good status whose body
  // broke off. The second line relies on get having called on_head whenever it succeeds.
  if (!head && !answered) return fail(kDownloadFailed + head.error().message);
  if (!answered->success()) return fail(download_failure(*answered, head ? body : std::string()));
  if (!head) return fail(kReadFailed + head.error().message);
  return save_into(*chosen, body);
}

// Downloads into memory, writes a temporary file and hands it to the system. Programs and scripts
// are refused twice, by name before the download and by content after it. No token is sent with
// this request.
CommandResult open_attachment_externally(App&, const Call& call) {
  auto url = arg<std::string>(call, "url");
  if (!url) return fail(url.error());
  auto name = arg<std::string>(call, "fileName");
  if (!name) return fail(name.error());
  // Replacing the separators keeps the name a single path component inside the temporary folder:
  // "a/b.pdf" becomes "a_b.pdf".
  std::string file_name = clean_file_name(*name, default_attachment_name());
  if (auto kind = executable_kind(file_name)) {
    return fail(std::string(kOpenFailed) + "refusing to open a program or script attachment (" + *kind + ")");
  }

  platform::HttpRequest request;
  request.url = *url;
  std::string body;
  platform::HttpSink sink;
  // Only a success status is worth its body here, since an error is reported by status and reason
  // alone.
  sink.on_head = [](const platform::HttpHead& head) { return head.success(); };
  sink.on_chunk = [&](std::string_view piece) {
    body.append(piece);
    return true;
  };
  auto head = platform::HttpClient().get(request, sink);
  // A request that failed in sending counts as a failed download, any other error as a failed read
  // of the response.
  if (!head && head.error().kind == platform::HttpError::Kind::Send) return fail(kDownloadFailed + head.error().message);
  if (!head) return fail(kReadFailed + head.error().message);
  if (!head->success()) {
    return fail("下载失败 HTTP " + std::to_string(head->status) + " " + head->reason);
  }
  // A harmless-looking name says nothing about the bytes, so they are checked too, before anything
  // is written to disk.
  if (auto kind = executable_content(body)) {
    return fail(std::string(kOpenFailed) + "refusing to open a program or script attachment (" + *kind + ")");
  }

  auto dir = platform::private_temp_dir();
  if (!dir) return fail(kTempSaveFailed + dir.error());
  // The path that comes back, not file_name, is what gets opened and returned. The file is not
  // removed here, because the program that opens it may read it after this command has ended.
  auto path = write_new_file(*dir, file_name, body);
  if (!path) return fail(kTempSaveFailed + path.error());
  if (auto opened = open_with_system(path->string()); !opened) return fail(kOpenFailed + opened.error());
  return Json(text::repair_utf8(path->string(), text::Utf8Policy::ReplacePerByte));
}

CommandResult open_external_url(App&, const Call& call) {
  auto url = arg<std::string>(call, "url");
  if (!url) return fail(url.error());
  // The policy decides before the system is handed the address.
  if (!may_open_external(*url)) return fail("Not allowed to open url " + *url);
  if (auto opened = open_with_system(*url); !opened) return fail(opened.error());
  return ok();
}

}  // namespace

// These bodies wait for dialogs, downloads or the system, and all use Task mode, unlike the
// InPlace autostart and keep-awake commands.
std::vector<CommandEntry> file_commands() {
  return {
      {"save_text_as", CommandMode::Task, sync_body(save_text_as)},
      {"save_image_bytes_as", CommandMode::Task, sync_body(save_image_bytes_as)},
      {"save_attachment_as", CommandMode::Task, sync_body(save_attachment_as)},
      {"open_attachment_externally", CommandMode::Task, sync_body(open_attachment_externally)},
      {"open_external_url", CommandMode::Task, sync_body(open_external_url)},
  };
}

}  // namespace norlet::shell
