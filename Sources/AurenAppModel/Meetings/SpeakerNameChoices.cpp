/*
 * Merges two lists in order, using case-folded keys only to spot repeats, so the spelling met
 * first is what is offered: "Ana " followed by "ana" and "Bo" gives "Ana", "Bo".
 */
#include "AurenAppModel/Meetings/SpeakerNameChoices.hpp"

#include <unordered_set>

#include "AurenCore/Text/Unicode.hpp"

namespace auren::SpeakerNameChoices {

std::vector<std::string> choices(const std::vector<std::string>& inMeeting, const std::vector<std::string>& known) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const auto* names : {&inMeeting, &known}) {
        for (const std::string& name : *names) {
            std::string trimmed = Unicode::trimmedWhitespace(name);
            if (trimmed.empty() || !seen.insert(Unicode::caseFolded(trimmed)).second) continue;
            result.push_back(std::move(trimmed));
        }
    }
    return result;
}

}  // namespace auren::SpeakerNameChoices
