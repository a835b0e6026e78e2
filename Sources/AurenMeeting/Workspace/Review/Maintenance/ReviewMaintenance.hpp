#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <variant>

#include "AurenCore/Base/HashCombine.hpp"
#include "AurenCore/Base/UUID.hpp"

// Work that touches a session folder while a review of it may be open, and
// the holds such work takes on that review.
namespace auren::ReviewMaintenance {

// A maintenance command, in this order.
enum class Command {
    recover,
    labelSpeakers,
    deleteAudio,
    deleteMeeting,
    automaticRelabel,
    cleanUp,
    echoAnalysis,
};

inline constexpr std::array<Command, 7> allCommands{
    Command::recover,          Command::labelSpeakers, Command::deleteAudio,  Command::deleteMeeting,
    Command::automaticRelabel, Command::cleanUp,       Command::echoAnalysis,
};

// One hold of a command on a session's open review. Each hold made is a new
// one: two holds of the same command differ, and only a copy equals its
// original, so whoever paused a review must resume it with the very value it
// paused with.
class Hold {
public:
    explicit Hold(Command command) : command_(command), id_(UUID::random()) {}

    Command command() const noexcept { return command_; }

    bool operator==(const Hold&) const = default;

private:
    friend struct std::hash<Hold>;

    Command command_;
    UUID id_;
};

// How an open review responds to a maintenance command on its session.
// The review stays open and accepts no edits until the hold ends, showing
// `banner`.
struct ReadOnly {
    std::string banner;
    bool operator==(const ReadOnly&) const = default;
};
// The review carries on as if nothing happened.
struct Unaffected {
    bool operator==(const Unaffected&) const = default;
};
// The review must close: what it shows is going away.
struct Close {
    bool operator==(const Close&) const = default;
};
using Response = std::variant<ReadOnly, Unaffected, Close>;

// What an open review of the session must do while `command` runs.
Response response(Command command);

// The sessions that maintenance commands are working on or that reviews
// have open.
template <class Commands, class Reviews>
std::set<std::string> sessionsInUse(const Commands& commands, const Reviews& reviews) {
    std::set<std::string> sessions;
    for (const auto& session : commands) sessions.emplace(session);
    for (const auto& session : reviews) sessions.emplace(session);
    return sessions;
}

}  // namespace auren::ReviewMaintenance

template <>
struct std::hash<auren::ReviewMaintenance::Hold> {
    std::size_t operator()(const auren::ReviewMaintenance::Hold& hold) const noexcept {
        return auren::hashCombine(std::hash<auren::UUID>{}(hold.id_), static_cast<std::size_t>(hold.command_));
    }
};
