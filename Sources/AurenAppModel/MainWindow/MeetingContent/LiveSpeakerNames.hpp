#pragma once

#include <string>
#include <vector>

#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"

namespace auren {

// The speaker names given in a meeting's live corrections. Pure.
namespace LiveSpeakerNames {

// The names of the naming hints, newest first, duplicates kept.
std::vector<std::string> given(const std::vector<LiveHint>& hints);

}  // namespace LiveSpeakerNames

}  // namespace auren
