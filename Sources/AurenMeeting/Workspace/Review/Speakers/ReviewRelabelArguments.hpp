#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Session/MeetingMode.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"

namespace auren {

// The argument lists with which the review labels a meeting's speakers again
// through the tool (`session diarize <folder> --keep-transcript ...`, the
// tool's own name left out), and the microphone choice they carry over from
// the labelling run shown. Pure functions of their arguments.
struct ReviewRelabelArguments {
    // The earlier choice for the microphone track: for a call only, from the
    // run's first per-track result of the track "mic": true when that track
    // was split into speakers, false when it was kept as one speaker (the
    // user), none when it was skipped, or without a run or such a result.
    static std::optional<bool> othersInRoom(MeetingMode mode, const std::optional<DiarizationRun>& run);

    // Label Again: never forced.
    static std::vector<std::string> labelAgain(const std::filesystem::path& session, std::optional<bool> othersInRoom);
    // Find More Speakers: forced, with at least `minimum` speakers.
    static std::vector<std::string> findMoreSpeakers(const std::filesystem::path& session, std::int64_t minimum,
                                                     std::optional<bool> othersInRoom);
    // The microphone track split into the people in the room: forced.
    static std::vector<std::string> microphoneSpeakers(const std::filesystem::path& session);
};

}  // namespace auren
