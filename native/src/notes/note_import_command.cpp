// read_note_zip: the page sends the file as one number per byte and gets
// the body and the attachments back the same way. The bridge has read the
// numbers straight into bytes; a file over the bound is refused unread.
#include "notes/note_zip_import.h"
#include "notes/notes_commands.h"

namespace norlet::notes {

std::vector<CommandEntry> import_commands() {
  auto body = [](framework::App&, framework::Call call) {
    auto data = framework::take_bytes_arg(call, "data");
    if (!data) return call.responder.reject_message(data.error());
    auto content = read_note_zip(*data);
    if (!content) return call.responder.reject_message(content.error());
    call.responder.resolve_json(note_zip_json(*content));
  };
  return {{"read_note_zip", CommandMode::Task, body}};
}

}  // namespace norlet::notes
