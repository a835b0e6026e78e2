#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAudio/Rendering/RenderedTrack.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

class EchoDelayWindowCache;

// The echo check of a call: whether a meeting gets it, the preparation of
// its microphone and system tracks, the analysis of the microphone for the
// call's echo, storing the result (EchoMaskStore) and the user's sentence
// for it. Runs on the caller's thread.
namespace EchoAnalysisStage {

// The state of a session's stored result.
struct Saved {
    enum class State { current, missing, newer };
    State state = State::missing;
    std::optional<EchoMaskStore::Stored> stored;  // for `current` only

    bool operator==(const Saved&) const = default;
};

// Gaps longer than this are rendered as `renderKeptSilence` seconds.
inline constexpr double renderGapSeconds = 60;
inline constexpr double renderKeptSilence = 5;
// Bytes kept free beyond the rendered tracks (32,000 bytes a second).
inline constexpr double spareDiskBytes = 1'000'000'000;

// A call with microphone audio.
bool applies(const MeetingInfo& meeting, const SessionManifest& manifest);
// ["mic", "system"] when the meeting has system audio, else none.
std::vector<std::string> renderTracks(const SessionManifest& manifest);
// Whether the session still needs the check, its files read through `env`;
// false on any error.
bool needed(const std::filesystem::path& session, const SystemEnv& env);
Saved saved(const std::filesystem::path& session, const SessionManifest& manifest, const SystemEnv& env);

// One analysis of rendered tracks. Made with the session, its manifest and
// the tracks; the rest is production's.
struct Request {
    std::filesystem::path session;
    SessionManifest manifest;
    std::optional<RenderedTrack> microphone{};
    std::optional<RenderedTrack> system{};
    std::function<void(double)> progress{};
    std::stop_token stop{};
    // The wall clock that dates the stored result and the boot clock that
    // times the analysis.
    std::reference_wrapper<const SystemEnv> env;
};

// Analyses the rendered tracks and stores the result. Without a system track
// the result is `noSystemAudio`; a system track without a microphone track
// is refused; longer than 12 hours is `tooLong`. A stop of `stop` while the
// tracks are analysed is a CancellationError, and nothing is stored.
EchoMaskStore::Stored analyze(const Request& request);

// One check of a whole session: its tracks rendered, then analysed.
struct SessionRequest {
    std::filesystem::path session;
    SessionManifest manifest;
    std::reference_wrapper<const FreeSpaceProvider> freeSpace;  // asked before the renders
    std::function<void(const std::string&)> progress{};
    std::stop_token stop{};
    // Handed on to the analysis.
    std::reference_wrapper<const SystemEnv> env;
    // The delay search's windows searched while the meeting recorded, which
    // the search from the chunks takes where they read what it reads; none:
    // every window is searched.
    std::shared_ptr<const EchoDelayWindowCache> windows{};
};

// Renders both tracks into derived/ (removed again at every exit) after
// checking the disk has room, then analyses and stores them. A stop of `stop`
// while rendering or analysing is a CancellationError, and nothing is stored.
EchoMaskStore::Stored analyzeSession(const SessionRequest& request);

// The check of a whole session decided from the delay search's few windows
// read straight from its chunks, without rendering the tracks, and stored,
// when those leave no doubt: the call was silent in every window, or their
// delays make no delay line the analysis accepts (too few windows heard the
// call clearly, or they do not agree). Nothing when the tracks must be
// rendered and analysed whole. A stop of `stop` is a CancellationError; the
// chunks' errors pass through.
std::optional<EchoMaskStore::Stored> decideFromChunks(const SessionRequest& request);

// The user's sentence for a stored result.
std::string message(const EchoMaskRecord& record);

}  // namespace EchoAnalysisStage

}  // namespace auren
