/*
 * Words the time limits of a replay for people, as a number of seconds and as a full timeout
 * message.
 */
#include "AurenMeeting/Replay/ReplayLimits.hpp"

#include "AurenCore/Base/NumberText.hpp"

namespace auren {

// Whole seconds print without a decimal: 2'000'000'000 ns gives "2", while 1'500'000'000 ns
// becomes 1 + 0.5 and is formatted with one decimal.
std::string ReplayLimits::seconds(std::chrono::nanoseconds limit) {
    constexpr std::int64_t perSecond = 1'000'000'000;
    if (limit.count() % perSecond == 0) return std::to_string(limit.count() / perSecond);
    const double exact = static_cast<double>(limit.count() / perSecond) +
                         static_cast<double>(limit.count() % perSecond) / static_cast<double>(perSecond);
    return NumberText::fixed(exact, 1);
}

std::string ReplayLimits::timeoutMessage(std::string_view word, std::chrono::nanoseconds limit) {
    // Any word other than "start" is reported as "respond".
    const char* verb = word == "start" ? "start" : "respond";
    return std::string("Speech did not ") + verb + " within " + seconds(limit) +
           " s while transcribing the saved audio; the rest of the track is not transcribed.";
}

}  // namespace auren
