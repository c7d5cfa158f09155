#pragma once
// Labels and heights of the note invitation and share-response popups.
#include <string>

namespace norlet::notes {

inline constexpr double kInviteHeight = 240;
inline constexpr double kShareResponseHeight = 190;

std::string invite_label(const std::string& note_id);
// The share id first, then the answer: two answers to one share get two popups.
std::string share_response_label(const std::string& share_id, const std::string& status);

}  // namespace norlet::notes
