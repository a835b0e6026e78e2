/*
 * Puts each argument list together in the same order: the shared head, the forcing options where a
 * command has them, the microphone choice, and --json last. The optional choice from othersInRoom
 * fits the parameter of labelAgain and findMoreSpeakers, while microphoneSpeakers states its own.
 */
#include "AurenMeeting/Workspace/Review/Speakers/ReviewRelabelArguments.hpp"

#include <variant>

namespace auren {
namespace {

std::vector<std::string> relabelHead(const std::filesystem::path& session) {
    return {"session", "diarize", session.string(), "--keep-transcript"};
}

void relabelFlag(std::vector<std::string>& arguments, std::optional<bool> othersInRoom) {
    // None adds no flag at all, which differs from false: false is passed on as an explicit
    // --no-others-in-room.
    if (othersInRoom) arguments.push_back(*othersInRoom ? "--others-in-room" : "--no-others-in-room");
}

}  // namespace

std::optional<bool> ReviewRelabelArguments::othersInRoom(MeetingMode mode, const std::optional<DiarizationRun>& run) {
    if (mode != MeetingMode::call || !run) return std::nullopt;
    for (const TrackDiarization& track : run->tracks) {
        if (track.track != "mic") continue;
        if (std::holds_alternative<TrackPolicy::Diarized>(track.policy.value)) return true;
        if (std::holds_alternative<TrackPolicy::Channel>(track.policy.value)) return false;
        // Any other policy ends the search, even if a second "mic" result follows.
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::string> ReviewRelabelArguments::labelAgain(const std::filesystem::path& session,
                                                            std::optional<bool> othersInRoom) {
    std::vector<std::string> arguments = relabelHead(session);
    relabelFlag(arguments, othersInRoom);
    arguments.push_back("--json");
    return arguments;
}

std::vector<std::string> ReviewRelabelArguments::findMoreSpeakers(const std::filesystem::path& session,
                                                                  std::int64_t minimum,
                                                                  std::optional<bool> othersInRoom) {
    std::vector<std::string> arguments = relabelHead(session);
    // With a minimum of 3 and a choice of false, the list after the head reads --force
    // --min-speakers 3 --no-others-in-room --json.
    arguments.insert(arguments.end(), {"--force", "--min-speakers", std::to_string(minimum)});
    relabelFlag(arguments, othersInRoom);
    arguments.push_back("--json");
    return arguments;
}

std::vector<std::string> ReviewRelabelArguments::microphoneSpeakers(const std::filesystem::path& session) {
    std::vector<std::string> arguments = relabelHead(session);
    arguments.insert(arguments.end(), {"--force", "--others-in-room", "--json"});
    return arguments;
}

}  // namespace auren
