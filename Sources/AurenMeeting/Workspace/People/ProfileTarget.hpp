#pragma once

#include <string>

namespace auren {

// The person a meeting speaker is to be linked to: an existing person by id,
// or a new person by the name the user typed (cleaned before use).
struct ProfileTarget {
    enum class Kind { existing, newPerson };
    Kind kind = Kind::existing;
    std::string value;  // the person id, or the typed name

    static ProfileTarget existing(std::string profileID) { return {Kind::existing, std::move(profileID)}; }
    static ProfileTarget newPerson(std::string name) { return {Kind::newPerson, std::move(name)}; }

    bool operator==(const ProfileTarget&) const = default;
};

}  // namespace auren
