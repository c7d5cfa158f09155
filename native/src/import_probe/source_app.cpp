/*
 * Guesses the exporting app by counting how many of its known signals occur in one lower-cased
 * string made of the source names and the first record's keys. The app with the highest count
 * wins, and the count sets the confidence. Without a hit the answer is "other".
 */
#include "import_probe/source_app.h"

#include <algorithm>
#include <string_view>

#include "import_probe/text.h"

namespace norlet::import_probe {
namespace {

// Signals must be written in lower case, because the text they are searched in has been lowered.
struct AppSignals {
  const char* id;
  std::vector<std::string_view> signals;
};

// Later apps win ties, so the order matters.
const AppSignals kApps[] = {
    {"ticktick", {"ticktick", "滴答", "kind,title,status,tags"}},
    {"todoist", {"todoist", "content,description,priority,labels"}},
    {"ms_todo", {"microsoft todo", "todotasklist", "wellknownlistname"}},
    {"notion", {"notion", "collection_view", "multi_select"}},
    {"korvia_calendar", {"korvia", "korvia日历", "korvia_calendar"}},
    {"calendar_list", {"日历清单", "calendar_list", "calendarlist"}},
};

constexpr double kBaseConfidence = 0.72;
constexpr double kPointConfidence = 0.08;
constexpr double kMaxConfidence = 0.98;
constexpr double kOtherConfidence = 0.55;

}  // namespace

SourceApp detect_source_app(const std::vector<std::string>& source_names, const ImportSourceRecord& first) {
  std::string names;
  for (std::size_t i = 0; i < source_names.size(); ++i) {
    if (i) names += '|';
    names += source_names[i];
  }
  // The searched text looks like "a.csv|b.csv|date,title"; no signal contains '|', so none can
  // match across two names.
  std::string text = lower(names) + "|";
  bool first_key = true;
  for (const auto& [key, _] : first.fields) {
    if (!first_key) text += ',';
    text += lower(key);
    first_key = false;
  }

  const AppSignals* best = &kApps[0];
  int best_score = -1;
  for (const auto& app : kApps) {
    int score = 0;
    for (auto signal : app.signals) score += text.find(signal) != std::string::npos ? 1 : 0;
    if (score >= best_score) {
      best = &app;
      best_score = score;
    }
  }
  // With all scores at zero the tie rule still leaves `best` on the last app, so this test must
  // come before `best` is used.
  if (best_score == 0) return {"other", kOtherConfidence};
  // One signal gives 0.80, two 0.88 and three 0.96; the cap would take effect from a fourth.
  return {best->id, std::min(kMaxConfidence, best_score * kPointConfidence + kBaseConfidence)};
}

}  // namespace norlet::import_probe
