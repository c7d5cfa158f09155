/*
 * Lists the field names that classification accepts for each meaning, as constant arrays that
 * lookups take as spans. A lookup tries the names from left to right and a blank value passes on
 * to the next, so moving a name can change which column wins. Spelling must match apart from ASCII
 * letter case.
 */
#pragma once
// Names that exports use for the same meaning, in lookup order.
#include <string_view>

namespace norlet::import_probe::synonyms {

inline constexpr std::string_view kEntity[] = {"entity", "type", "kind", "category"};
inline constexpr std::string_view kStart[] = {"start_time", "start", "dtstart", "event_start", "开始时间"};
// Holds the names of kStart plus due and plain dates; those extra names give a start_time without
// turning a record into a schedule.
inline constexpr std::string_view kDateTime[] = {"start_time", "start", "dtstart", "event_start", "due", "date", "开始时间", "计划日期"};
inline constexpr std::string_view kTime[] = {"计划时间", "time", "due_time"};
inline constexpr std::string_view kTitle[] = {"title", "content", "summary", "subject", "name", "任务", "标题", "待办内容"};
inline constexpr std::string_view kDescription[] = {"description", "notes", "note", "body", "备注", "清单名称"};
inline constexpr std::string_view kStatus[] = {"status", "状态", "completed"};
inline constexpr std::string_view kEnd[] = {"end_time", "end", "dtend", "event_end", "结束时间"};
inline constexpr std::string_view kTargetDate[] = {"target_date", "date", "event_date", "日期", "纪念日"};
inline constexpr std::string_view kPeriod[] = {"habit_period_kind", "frequency"};
inline constexpr std::string_view kTargetCount[] = {"habit_target_count", "target_count"};
inline constexpr std::string_view kIcon[] = {"habit_icon", "icon"};
inline constexpr std::string_view kColour[] = {"habit_color", "color"};
inline constexpr std::string_view kReminder[] = {"reminderTime", "reminder_time", "remind_time"};

}  // namespace norlet::import_probe::synonyms
