#pragma once

#include <array>
#include <cstddef>
#include <functional>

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

}  // namespace auren::ReviewMaintenance

template <>
struct std::hash<auren::ReviewMaintenance::Hold> {
    std::size_t operator()(const auren::ReviewMaintenance::Hold& hold) const noexcept {
        return auren::hashCombine(std::hash<auren::UUID>{}(hold.id_), static_cast<std::size_t>(hold.command_));
    }
};
