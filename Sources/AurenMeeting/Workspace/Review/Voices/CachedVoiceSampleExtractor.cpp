/*
 * Answers requests for turn embeddings from the review's voice cache, or hands them unchanged to
 * another extractor. A request first waits out any pass that is computing, then reads the
 * session's head run and lets the cache decide whether it can answer in full.
 */
#include "AurenMeeting/Workspace/Review/Voices/CachedVoiceSampleExtractor.hpp"

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren {

namespace {

const Log& cachedVoiceExtractorLog() {
    static const Log instance("profiles");
    return instance;
}

// The run of the session's speaker head; none when there is no head or it
// cannot be read.
std::optional<std::string> cachedVoiceHeadRun(const std::filesystem::path& session, const SystemEnv& env) {
    // A head that cannot be read counts as no head; `serve` then refuses and the fallback does the
    // work.
    try {
        if (auto head = SessionSpeakerStore::readHead(session, env)) return std::move(head->runID);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

CachedVoiceSampleExtractor::CachedVoiceSampleExtractor(std::shared_ptr<MeetingVoiceCache> cache,
                                                       std::shared_ptr<VoiceSampleExtractor> fallback,
                                                       const SystemEnv& env)
    : cache_(std::move(cache)), fallback_(std::move(fallback)), env_(env) {
    // The members are tested, not the parameters, which are null after the moves.
    if (cache_ == nullptr || fallback_ == nullptr) {
        throw std::invalid_argument("A cached voice sample extractor needs a cache and a fallback.");
    }
}

std::vector<TurnEmbedding> CachedVoiceSampleExtractor::turnEmbeddings(const std::filesystem::path& session,
                                                                      const std::string& track,
                                                                      const std::vector<TurnRef>& turns,
                                                                      std::stop_token stop) {
    if (turns.empty()) return {};
    cache_->waitForPass(stop);
    // `waitForPass` returns in the same way for a finished pass and for a stop, so the stop has to
    // be checked here.
    if (stop.stop_requested()) throw CancellationError();
    // Read after the wait, which may be long, so that the cache is compared with the head as it
    // stands now.
    const std::optional<std::string> headRunID = cachedVoiceHeadRun(session, env_);
    // An empty list is still an answer: turns the pass asked for but could not embed are left out,
    // so `served` may be shorter than `turns`.
    if (auto served = cache_->serve(session, track, turns, headRunID)) {
        cachedVoiceExtractorLog().info(
            "Served %{public}ld of %{public}ld turn embeddings on %{public}s from the review's voice cache",
            {std::to_string(served->size()), std::to_string(turns.size()), track});
        return std::move(*served);
    }
    return fallback_->turnEmbeddings(session, track, turns, stop);
}

}  // namespace auren
