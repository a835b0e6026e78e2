#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ChunkFileOpener.hpp"
#include "AurenMeeting/Workspace/Review/Playback/PlaybackComposition.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewAudioMix.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewMicVolume.hpp"
#include "AurenStorage/Session/AudioChunkRecord.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// Assembles the audio chunks of every recorded track of a session into one
// playback composition: each chunk at the time it was recorded (or straight
// after the audio already placed on its track, whose repeat it drops), gaps
// silent, damaged or missing chunks left out with a log line ("review").
// Reads the session's files, never writes them.
namespace SessionAudioComposition {

// Seconds, half-open.
using Range = std::pair<double, double>;

// What the review's player plays; made once per load.
struct Playback {
    PlaybackComposition composition;
    std::optional<std::int32_t> micTrackID;     // the "mic" track, when a chunk of it was placed
    std::optional<ReviewMicVolume> micVolume;   // with a "mic" and a "system" track and a usable echo mask
    std::optional<std::vector<Range>> systemPlaced;  // where system audio plays, with a "system" track

    // micVolume's mix for the "mic" track, when both are there.
    std::optional<ReviewAudioMix> audioMix() const;
};

// What build() gives: the composition, each placed track's ID and its
// placed ranges, by track name.
struct Built {
    PlaybackComposition composition;
    std::map<std::string, std::int32_t> trackIDs;
    std::map<std::string, std::vector<Range>> placed;
};

// Where one chunk's audio can be read: its file and frame range.
struct Source {
    std::filesystem::path url;
    double fileRate = 0;
    std::int64_t fileFrames = 0;
    // In frames of the record's rate, rounded half away from zero.
    std::int64_t lower = 0;
    std::int64_t upper = 0;
};

// Throws `unavailable` "This meeting has no saved audio to play." when no
// chunk could be placed, and CancellationError when `stop` is requested
// (checked before each chunk). The echo mask is read through the file layer
// of `env`.
Playback makePlayback(const std::filesystem::path& session, const SessionManifest& manifest, const SystemEnv& env,
                      std::stop_token stop = {});
Built build(const std::filesystem::path& session, const SessionManifest& manifest, const SystemEnv& env,
            std::stop_token stop = {});

// The track names in playing order ("mic", "system", then the others by
// name), each with its usable chunks (a rate above 0, a start not below 0,
// frames) by start, then path.
std::vector<std::pair<std::string, std::vector<AudioChunkRecord>>> order(const SessionManifest& manifest);

// The chunk's file inside the session; none (logged) for a path that could
// lead outside it.
std::optional<std::filesystem::path> chunkURL(const AudioChunkRecord& chunk, const std::filesystem::path& session);
// The chunk's file checked and opened; none (logged) when it is missing,
// cannot be opened, or is not readable audio.
std::optional<Source> sourceTrack(const AudioChunkRecord& chunk, const std::filesystem::path& session,
                                  const SystemEnv& env);
// sourceTrack with its frame range checked; none (logged) without audio.
std::optional<Source> readableSource(const AudioChunkRecord& chunk, const std::filesystem::path& session,
                                     const SystemEnv& env);
// The same through an opener that keeps the last chunk folder open.
std::optional<Source> sourceTrack(const AudioChunkRecord& chunk, const std::filesystem::path& session,
                                  ChunkFileOpener& opener);
std::optional<Source> readableSource(const AudioChunkRecord& chunk, const std::filesystem::path& session,
                                     ChunkFileOpener& opener);

}  // namespace SessionAudioComposition

}  // namespace auren
