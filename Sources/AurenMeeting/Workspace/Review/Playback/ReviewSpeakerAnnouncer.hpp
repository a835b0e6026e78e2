#pragma once

#include <optional>
#include <string>

namespace auren {

// When the name of the playing turn's speaker is to be announced: each time
// it changes to another name.
struct ReviewSpeakerAnnouncer {
    // The name announced last.
    std::optional<std::string> last;

    // The name to announce for a turn of `speaker`: none for no speaker
    // (which changes nothing) or for the name announced last.
    std::optional<std::string> announcement(const std::optional<std::string>& speaker) {
        if (!speaker || speaker == last) return std::nullopt;
        last = speaker;
        return speaker;
    }
    // The next name is announced again.
    void reset() { last.reset(); }

    bool operator==(const ReviewSpeakerAnnouncer&) const = default;
};

}  // namespace auren
