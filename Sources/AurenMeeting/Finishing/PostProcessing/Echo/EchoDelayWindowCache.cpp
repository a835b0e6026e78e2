/*
 * Searches a call's delay windows ahead of the final check and hands over the results that still
 * hold. A `follow` pass reads the manifest, opens both tracks over their chunks and works out for
 * each window start which stretches it would read; only a window not already kept with those same
 * stretches is searched and kept. `known` wraps the cache for a search of the final tracks, and
 * its `find` makes the same comparison through `found`. The kept windows and the session they
 * belong to share one mutex, held for a lookup or an insertion but not during a search.
 */
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoDelayWindowCache.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenSpeakers/Echo/EchoPhaseCorrelator.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

namespace {

// `find` and `follow` must ask for stretches of the same length, because kept windows are
// recognised by comparing those stretches.
constexpr std::int64_t windowCacheLength = EchoAnalysis::PhaseCorrelator::length;

const Log& windowCacheLog() {
    static const Log log("postprocess");
    return log;
}

bool windowCacheHasTrack(const SessionManifest& manifest, std::string_view track) {
    return std::any_of(manifest.chunks.begin(), manifest.chunks.end(),
                       [&](const AudioChunkRecord& chunk) { return chunk.track == track; });
}

}  // namespace

// The cache's windows over the final tracks, each checked against their reads.
class EchoDelayWindowCache::Known final : public EchoAnalysis::KnownDelayWindows {
public:
    Known(const EchoDelayWindowCache& cache, std::filesystem::path session, const ChunkEchoAudio& microphone,
          const ChunkEchoAudio& system)
        : cache_(cache), session_(std::move(session)), microphone_(microphone), system_(system) {}

    std::optional<EchoAnalysis::SearchedWindow> find(std::int64_t start) const override {
        // The result member stays empty here: `found` compares only the two lists of stretches.
        const Window reads{microphone_.stretches(start, windowCacheLength), system_.stretches(start, windowCacheLength), {}};
        return cache_.found(session_, start, reads);
    }

private:
    const EchoDelayWindowCache& cache_;
    std::filesystem::path session_;
    const ChunkEchoAudio& microphone_;
    const ChunkEchoAudio& system_;
};

std::vector<std::int64_t> EchoDelayWindowCache::savedWindows(std::int64_t microphoneSamples,
                                                             std::int64_t systemSamples) {
    const std::int64_t saved = std::min(microphoneSamples, systemSamples);
    std::vector<std::int64_t> starts;
    for (const std::int64_t start : EchoAnalysis::delayWindowStarts(microphoneSamples)) {
        // The shorter track decides. A window from 32,000 is listed once both tracks hold 48,000
        // samples plus the window length, that exact count included.
        if (start + windowCacheLength + savedAfterWindow <= saved) starts.push_back(start);
    }
    return starts;
}

void EchoDelayWindowCache::follow(const std::filesystem::path& session, bool ended, std::stop_token stop,
                                  const SystemEnv& env) {
    try {
        const SessionManifest manifest = SessionArchive::readManifest(session, env);
        if (!windowCacheHasTrack(manifest, "mic") || !windowCacheHasTrack(manifest, "system")) return;
        const ChunkEchoAudio microphone(session, manifest, "mic", EchoAnalysisStage::renderGapSeconds,
                                        EchoAnalysisStage::renderKeptSilence, env);
        const ChunkEchoAudio system(session, manifest, "system", EchoAnalysisStage::renderGapSeconds,
                                    EchoAnalysisStage::renderKeptSilence, env);
        // Made for the first window to search: 12 MB while the pass lasts.
        std::unique_ptr<EchoAnalysis::PhaseCorrelator> correlator;
        // After the recording has ended no further chunk can change a read, so the margin is
        // dropped and the windows near the end are searched too.
        const std::vector<std::int64_t> starts = ended ? EchoAnalysis::delayWindowStarts(microphone.sampleCount())
                                                       : savedWindows(microphone.sampleCount(), system.sampleCount());
        for (const std::int64_t start : starts) {
            if (stop.stop_requested()) return;
            // The stretches come from the same track objects the search reads below, so what is
            // kept describes what was searched.
            Window window{microphone.stretches(start, windowCacheLength), system.stretches(start, windowCacheLength), {}};
            if (found(session, start, window)) continue;
            if (!correlator) correlator = std::make_unique<EchoAnalysis::PhaseCorrelator>(1);
            window.found = EchoAnalysis::searchWindow(microphone, system, start, *correlator);
            // Kept at once, so a later stop or error costs nothing already searched.
            keep(session, start, std::move(window));
        }
    } catch (...) {
        windowCacheLog().error("Session %{public}s: the echo check's windows are not searched while recording: %{private}s",
                               {session.filename().string(), errorDescription(std::current_exception())});
    }
}

// The answer refers to this cache as well as to the two tracks, so the cache must outlive it too.
std::unique_ptr<EchoAnalysis::KnownDelayWindows> EchoDelayWindowCache::known(const std::filesystem::path& session,
                                                                             const ChunkEchoAudio& microphone,
                                                                             const ChunkEchoAudio& system) const {
    return std::make_unique<Known>(*this, session, microphone, system);
}

std::size_t EchoDelayWindowCache::size() const {
    const MutexLock lock(mutex_);
    return windows_.size();
}

std::optional<EchoAnalysis::SearchedWindow> EchoDelayWindowCache::found(const std::filesystem::path& session,
                                                                        std::int64_t start, const Window& reads) const {
    const MutexLock lock(mutex_);
    // Paths are compared as written, not resolved: another spelling of the same folder is a miss.
    if (session != session_) return std::nullopt;
    const auto window = windows_.find(start);
    if (window == windows_.end()) return std::nullopt;
    // Changed stretches count as a miss, which makes `follow` search the window again and replace
    // the entry.
    if (window->second.microphone != reads.microphone || window->second.system != reads.system) return std::nullopt;
    return window->second.found;
}

void EchoDelayWindowCache::keep(const std::filesystem::path& session, std::int64_t start, Window window) {
    const MutexLock lock(mutex_);
    // One session's windows: another session's start afresh.
    if (session != session_) {
        // Entries are keyed by their start alone, so windows of two sessions would collide if they
        // were kept together.
        windows_.clear();
        session_ = session;
    }
    // Assigning over an existing entry matters: a plain insert would leave the outdated window in
    // place, and each later pass would search it again.
    windows_.insert_or_assign(start, std::move(window));
}

}  // namespace auren
