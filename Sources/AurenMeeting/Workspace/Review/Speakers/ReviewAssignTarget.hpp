#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace auren {

// To whom the review gives turns.
struct ReviewAssignTarget {
    // An existing speaker of the meeting.
    struct Speaker {
        std::string speakerID;
        bool operator==(const Speaker&) const = default;
    };
    // A new speaker, named or not.
    struct NewSpeaker {
        std::optional<std::string> name;
        bool operator==(const NewSpeaker&) const = default;
    };
    // A known person of the people store.
    struct Person {
        std::string profileID;
        bool operator==(const Person&) const = default;
    };
    // No speaker.
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };

    std::variant<Speaker, NewSpeaker, Person, Unknown> value;

    static ReviewAssignTarget speaker(std::string speakerID) { return {Speaker{std::move(speakerID)}}; }
    static ReviewAssignTarget newSpeaker(std::optional<std::string> name = std::nullopt) {
        return {NewSpeaker{std::move(name)}};
    }
    static ReviewAssignTarget person(std::string profileID) { return {Person{std::move(profileID)}}; }
    static ReviewAssignTarget unknown() { return {Unknown{}}; }

    bool operator==(const ReviewAssignTarget&) const = default;
};

}  // namespace auren
