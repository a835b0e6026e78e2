#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/ChunkEchoAudio.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"

namespace auren {

// The echo check's delay search over a call's chunks, window by window
// while the meeting records, so that the check after the recording searches
// only the windows not done yet. Each window is searched once the chunks it
// reads are saved on both tracks, and kept with the stretches of the chunks
// it read (their records, checksums included): the check takes a window
// only when its read of the final chunks would be exactly those stretches,
// and searches it again otherwise. Only a cache: it lives in the recording's
// process, nothing of it is stored, and a window it lacks is searched at
// the end. Safe to use from several threads.
class EchoDelayWindowCache final {
public:
    // Windows are searched only while at least this many samples of saved
    // audio of both tracks follow them, so that a chunk saved next cannot
    // change what they read (the check would search them again).
    static constexpr std::int64_t savedAfterWindow = 16'000;

    // Searches, one after another on the caller's thread, the windows of the
    // session's saved chunks (its manifest read through `env`) not searched
    // yet whose audio is saved on both tracks (every window once the
    // recording has `ended`), until `stop` is requested (asked between
    // windows). A session without both tracks searches nothing; an error (a
    // manifest or a chunk that cannot be read) ends the pass, is logged and
    // loses only the windows it did not search. Never throws.
    void follow(const std::filesystem::path& session, bool ended, std::stop_token stop, const SystemEnv& env);

    // The windows a search of the tracks `microphone` and `system` of
    // `session` may take from here: those whose reads of both are what they
    // read when searched. Both tracks must outlive the answer.
    std::unique_ptr<EchoAnalysis::KnownDelayWindows> known(const std::filesystem::path& session,
                                                           const ChunkEchoAudio& microphone,
                                                           const ChunkEchoAudio& system) const;

    // The first samples of the windows a search over a microphone of
    // `microphoneSamples` may examine that are saved on both tracks (of
    // `microphoneSamples` and `systemSamples`, `savedAfterWindow` more than
    // the window). Pure.
    static std::vector<std::int64_t> savedWindows(std::int64_t microphoneSamples, std::int64_t systemSamples);

    // The windows searched so far.
    std::size_t size() const;

private:
    struct Window {
        std::vector<ChunkEchoAudio::Stretch> microphone;
        std::vector<ChunkEchoAudio::Stretch> system;
        EchoAnalysis::SearchedWindow found;
    };
    class Known;

    // What the window from `start` found when it read `reads`, if it did.
    std::optional<EchoAnalysis::SearchedWindow> found(const std::filesystem::path& session, std::int64_t start,
                                                      const Window& reads) const;
    void keep(const std::filesystem::path& session, std::int64_t start, Window window);

    mutable Mutex mutex_;
    std::filesystem::path session_ AUREN_GUARDED_BY(mutex_);
    std::map<std::int64_t, Window> windows_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
