// read_note_zip: the page sends the file as one number per byte and gets
// the body and the attachments back the same way.
#include "notes/note_zip_import.h"
#include "notes/notes_commands.h"

namespace norlet::note {

std::vector<CommandEntry> import_commands() {
  auto body = [](framework::App&, framework::Call call) {
    auto data = framework::arg<std::vector<std::uint8_t>>(call, "data");
    if (!data) return call.responder.reject_message(data.error());
    std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
    auto content = read_note_zip(bytes);
    if (!content) return call.responder.reject_message(content.error());
    call.responder.resolve_json(note_zip_json(*content));
  };
  return {{"read_note_zip", CommandMode::Task, body}};
}

}  // namespace norlet::note
