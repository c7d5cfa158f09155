#pragma once
// The application with its real command table and states, headless, with the
// updater's settings replaced by the test's.
#include <memory>
#include <string>

#include "framework/json.h"
#include "test_app.h"

namespace norlet::test {

std::unique_ptr<RunningApp> shell_app(const Json& updater_settings = nullptr);

// The first answer's JSON text, or "<none>" when nothing came in time.
std::string answer_text(std::future<framework::Answer>& f);

}  // namespace norlet::test
