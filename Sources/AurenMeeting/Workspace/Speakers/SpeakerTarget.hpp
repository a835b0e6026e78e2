#pragma once

#include <string>
#include <variant>

namespace auren {

// The speaker a typed speaker argument names: one speaker of the meeting by
// its id as the projection stores it, or `unknown`, the word that names no
// speaker (what that means is the caller's decision).
struct SpeakerTarget {
    struct Speaker {
        std::string id;
        bool operator==(const Speaker&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };

    std::variant<Speaker, Unknown> value;

    static SpeakerTarget speaker(std::string id) { return SpeakerTarget{Speaker{std::move(id)}}; }
    static SpeakerTarget unknown() { return SpeakerTarget{Unknown{}}; }

    bool operator==(const SpeakerTarget&) const = default;
};

}  // namespace auren
