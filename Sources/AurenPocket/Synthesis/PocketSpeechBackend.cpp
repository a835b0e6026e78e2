/*
 * Turns text into filtered samples by driving one engine session from start to end. The pack's
 * engine comes from a shared load cache, while the session and the sample buffer belong to the
 * call. Filtering waits until all frames are joined, since the filters carry state from sample to
 * sample and would restart at each frame border.
 */
#include "AurenPocket/Synthesis/PocketSpeechBackend.hpp"

#include <exception>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenPocket/Synthesis/SynthesisFilters.hpp"

namespace auren {

PocketSpeechBackend::PocketSpeechBackend(std::filesystem::path root, PocketEngine::Loader loader)
    : root_(std::move(root)), loader_(std::move(loader)) {}

std::string PocketSpeechBackend::language(NaturalVoicePack pack) {
    return std::string(naturalVoicePackEngineLanguage(pack));
}

std::shared_ptr<PocketEngine> PocketSpeechBackend::engine(NaturalVoicePack pack) {
    const PocketEngineSettings settings{std::string(naturalVoicePackDefaultVoiceName(pack)), language(pack),
                                        root_ / std::string(naturalVoicePackRawValue(pack))};
    // The loader runs only if this pack has no load yet; otherwise the call waits for or reuses
    // the existing result.
    return engines_.value(pack, [this, settings] { return loader_(settings); });
}

std::vector<float> PocketSpeechBackend::synthesize(const std::string& text, const NaturalVoice& voice,
                                                   std::uint64_t seed, std::stop_token stopToken) {
    const std::shared_ptr<PocketEngine> loaded = engine(voice.pack);
    const std::unique_ptr<PocketEngineSession> session = loaded->session(voice.name, temperature, seed);
    std::vector<float> samples;
    try {
        session->speak(text);
        session->endOfText();
        while (auto frame = session->nextFrame()) {
            if (stopToken.stop_requested()) throw CancellationError();
            samples.insert(samples.end(), frame->begin(), frame->end());
        }
        // Catches a stop that arrived while the last nextFrame call was finding no more frames.
        if (stopToken.stop_requested()) throw CancellationError();
    } catch (...) {
        // Reached for a stop and for engine errors alike; the rethrow keeps the original
        // exception.
        session->cancel();
        throw;
    }
    SynthesisFilters::apply(samples);
    return samples;
}

}  // namespace auren
