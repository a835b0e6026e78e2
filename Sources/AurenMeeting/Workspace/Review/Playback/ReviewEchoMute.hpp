#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewMicVolume.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// The microphone plan of a meeting's playback from its stored echo mask:
// the microphone stays audible where the mask finds local speech and
// wherever no system audio plays.
namespace ReviewEchoMute {

// Seconds, half-open.
using Range = std::pair<double, double>;

// None when the session has no usable echo mask (a mask that cannot be read
// is logged). Reads the mask through the file layer of `env`; never throws.
std::optional<ReviewMicVolume> micVolume(const std::filesystem::path& session, const SessionManifest& manifest,
                                         double duration, const std::vector<Range>& systemPlaced,
                                         const SystemEnv& env);

// The stretches of 0..<duration that no range covers.
std::vector<AcousticEchoMask::Interval> uncovered(const std::vector<Range>& ranges, double duration);

}  // namespace ReviewEchoMute

}  // namespace auren
