// Every command answers null except a failed build of the window: the day
// widget falls back to the home page only when `open_chat` fails.
#include "assistant/assistant_commands.h"

#include "assistant/chat_window.h"
#include "core/diagnostics.h"
#include "framework/command_error.h"

namespace norlet::assistant {
namespace {
using framework::App;
using framework::Call;

// Passing false also clears the opened-over-app flag that an earlier summons may have set.
CommandResult open_chat(App& app, const Call&) {
  if (auto opened = open_chat_window(app, false); !opened) {
    diagnostic("open_chat", "创建 AI 助手窗口失败: " + opened.error());
    return fail(opened.error());
  }
  return ok();
}

CommandResult close_chat(App& app, const Call&) {
  close_chat_window(app);
  return ok();
}

// Answers null even when there is no window to move, since the call below reports nothing back.
CommandResult center_for_camera(App& app, const Call&) {
  center_chat_for_camera(app);
  return ok();
}

CommandResult restore_after_camera(App& app, const Call&) {
  restore_chat_after_camera(app);
  return ok();
}

// The way in for neighbours, who hold it as an Assistant. The override returns nothing, so a
// failed build ends in the diagnostic here and the caller never learns of it.
class ChatWindow : public Assistant {
 public:
  void open_chat_window(App& app, bool over_app) override {
    // The namespace must be spelled out: inside the class the bare name finds this member, which
    // hides the free function.
    if (auto opened = assistant::open_chat_window(app, over_app); !opened) {
      diagnostic("ai-chat", "创建 AI 助手窗口失败: " + opened.error());
    }
  }
};

}  // namespace

std::vector<CommandEntry> assistant_commands() {
  // The page calls these by the quoted names, which differ from the handlers' own.
  return {
      {"open_chat", CommandMode::Task, sync_body(open_chat)},
      {"close_chat_window", CommandMode::Task, sync_body(close_chat)},
      {"center_chat_for_camera", CommandMode::Task, sync_body(center_for_camera)},
      {"restore_chat_after_camera", CommandMode::Task, sync_body(restore_after_camera)},
  };
}

std::shared_ptr<Assistant> make_assistant() { return std::make_shared<ChatWindow>(); }

}  // namespace norlet::assistant
