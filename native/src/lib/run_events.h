#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/command_error.h"

namespace norlet {

// Set while a second launch's hand-off runs; launches meanwhile are dropped.
extern std::atomic<bool> second_instance_busy;

void on_run_event(framework::App& app, framework::RunEvent& event);
CommandResult quit_app(framework::App& app);
void on_second_instance(framework::App& app, std::vector<std::string> args, std::string cwd);
void reopen_after_second_instance(framework::App& app);

}  // namespace norlet
