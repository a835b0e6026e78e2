#pragma once

#include <string>
#include <vector>

namespace auren {

// The names offered when the user names a speaker.
namespace SpeakerNameChoices {

// The meeting's names, then the known ones, each trimmed of white space and
// line breaks; blank names are left out, and so is a name equal to an
// earlier one ignoring letter case (the first form stays).
std::vector<std::string> choices(const std::vector<std::string>& inMeeting, const std::vector<std::string>& known);

}  // namespace SpeakerNameChoices

}  // namespace auren
