#pragma once

#include <string>
#include <variant>

namespace auren {

// The mark of a short turn that diarization gave to no speaker: shown as
// said by a neighbouring speaker, or hidden as a filler.
struct ShortInterjection {
    // The turn is shown as said by `speakerID`.
    struct Attached {
        std::string speakerID;
        bool operator==(const Attached&) const = default;
    };
    // The turn is a filler and is left out of the shown turns.
    struct Hidden {
        bool operator==(const Hidden&) const = default;
    };

    std::variant<Attached, Hidden> value;

    static ShortInterjection attached(std::string speakerID) { return {Attached{std::move(speakerID)}}; }
    static ShortInterjection hidden() { return {Hidden{}}; }

    bool isHidden() const { return std::holds_alternative<Hidden>(value); }
    // The speaker of an attached turn; nothing for a hidden one.
    const std::string* attachedSpeakerID() const {
        const auto* attached = std::get_if<Attached>(&value);
        return attached == nullptr ? nullptr : &attached->speakerID;
    }

    bool operator==(const ShortInterjection&) const = default;
};

}  // namespace auren
