#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/MeetingVoiceCache.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"

namespace auren {

// The review's voice sample extractor: answers from the review's voice cache
// when it holds exactly what is asked for, and otherwise passes the whole
// request to the real extractor. A request made while the review's voice
// pass is computing waits for the pass first, so that the same turns are not
// worked out twice. Copies share the cache.
class CachedVoiceSampleExtractor final : public VoiceSampleExtractor {
public:
    // Neither may be null.
    CachedVoiceSampleExtractor(std::shared_ptr<MeetingVoiceCache> cache, std::shared_ptr<VoiceSampleExtractor> fallback);

    const std::shared_ptr<MeetingVoiceCache>& cache() const noexcept { return cache_; }
    const std::shared_ptr<VoiceSampleExtractor>& fallback() const noexcept { return fallback_; }

    // Served from the cache when it holds the session's head run, this
    // session and every turn on `track` at the same times; otherwise the
    // fallback's answer, its errors unchanged. Throws CancellationError when
    // `stop` is requested while waiting for a pass.
    std::vector<TurnEmbedding> turnEmbeddings(const std::filesystem::path& session, const std::string& track,
                                              const std::vector<TurnRef>& turns, std::stop_token stop) override;

private:
    std::shared_ptr<MeetingVoiceCache> cache_;
    std::shared_ptr<VoiceSampleExtractor> fallback_;
};

}  // namespace auren
