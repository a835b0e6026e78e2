#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Review/Voices/MeetingVoiceCache.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"

namespace auren {

// The review's voice sample extractor: answers from the review's voice cache
// when it holds exactly what is asked for, and otherwise passes the whole
// request to the real extractor. A request made while the review's voice
// pass is computing waits for the pass first, so that the same turns are not
// worked out twice. Copies share the cache.
class CachedVoiceSampleExtractor final : public VoiceSampleExtractor {
public:
    // Neither may be null; the session's speaker head is read through `env`,
    // which must outlive the extractor.
    CachedVoiceSampleExtractor(std::shared_ptr<MeetingVoiceCache> cache, std::shared_ptr<VoiceSampleExtractor> fallback,
                               const SystemEnv& env);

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
    std::reference_wrapper<const SystemEnv> env_;
};

}  // namespace auren
