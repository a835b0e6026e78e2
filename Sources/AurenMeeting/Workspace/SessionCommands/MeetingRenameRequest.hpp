#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace auren {

struct SessionSummary;

// What the app asks `session rename` to do for one meeting: give it a name,
// or give back its generated title or default name.
struct MeetingRenameRequest {
    struct User {
        std::string name;
        bool operator==(const User&) const = default;
    };
    struct Generated {
        bool operator==(const Generated&) const = default;
    };
    std::variant<User, Generated> value;

    static MeetingRenameRequest user(std::string name) { return {User{std::move(name)}}; }
    static MeetingRenameRequest generated() { return {Generated{}}; }

    // The name of a `user` request; none for `generated`.
    std::optional<std::string> typedName() const;

    // The request for the text typed into a rename field that began with
    // `summary` as its row; none when there is nothing to do: the text is the
    // row's display title; it cleans to nothing on a row the user did not
    // name; it cleans to the user's name, or to the title shown.
    static std::optional<MeetingRenameRequest> name(std::string_view typed, const SessionSummary& summary);

    // The row's present naming again (the user's name, else `generated`),
    // so that the tool rewrites the transcript files.
    static MeetingRenameRequest retry(const SessionSummary& summary);

    bool operator==(const MeetingRenameRequest&) const = default;
};

}  // namespace auren
