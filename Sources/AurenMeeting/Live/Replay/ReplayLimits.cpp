/*
 * Builds the sentence for a replay step that overran its limit, with the limit written in seconds.
 */
#include "AurenMeeting/Live/Replay/ReplayLimits.hpp"

#include "AurenCore/Base/NumberText.hpp"

namespace auren {

std::string ReplayLimits::seconds(std::chrono::nanoseconds limit) { return NumberText::seconds(limit); }

std::string ReplayLimits::timeoutMessage(std::string_view word, std::chrono::nanoseconds limit) {
    // Both "append" and "finish" give "respond".
    const char* verb = word == "start" ? "start" : "respond";
    return std::string("Speech did not ") + verb + " within " + seconds(limit) +
           " s while transcribing the saved audio; the rest of the track is not transcribed.";
}

}  // namespace auren
