// read_note_zip: the page sends the file's bytes and gets the body and the
// attachments back. Bytes travel as bytes where the page posted them (the
// bridge answers those in kind) and as one number per byte otherwise; a file
// over the bound is refused unread.
#include "notes/note_zip_import.h"
#include "notes/notes_commands.h"

namespace norlet::notes {

std::vector<CommandEntry> import_commands() {
  auto body = [](framework::App&, framework::Call call) {
    auto data = framework::take_bytes_arg(call, "data");
    if (!data) return call.responder.reject_message(data.error());
    // The archive's buffer goes to the photo or is freed here, before the answer.
    auto content = read_note_zip(std::move(*data));
    if (!content) return call.responder.reject_message(content.error());
    auto answer = note_zip_answer(std::move(*content));
    std::vector<framework::AnswerBytes> bytes;
    for (auto& [pointer, part] : answer.bytes) bytes.push_back({pointer, std::move(part)});
    call.responder.resolve_with_bytes(std::move(answer.json), std::move(bytes));
  };
  return {{"read_note_zip", CommandMode::Task, body}};
}

}  // namespace norlet::notes
