/*
 * Builds one speech engine from a pack's language folder and hands out sessions on it. Loading
 * runs in a fixed order, because the flow model and the audio decoder are both made from the
 * converted weights, and a voice can be prefilled only once the model exists. Voice states are
 * computed on first use and kept in a map under a mutex, so later sessions with the same voice
 * start from the shared state.
 */
#include "AurenPocket/Engine/PocketGgmlEngine.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenGgml/GgmlLog.hpp"
#include "AurenPocket/Engine/PocketGgmlSession.hpp"
#include "AurenPocket/Engine/PocketPackConfig.hpp"
#include "AurenPocket/Engine/PocketWeightsConverter.hpp"
#include "AurenCore/Weights/SafetensorsFile.hpp"
#include "AurenPocket/Engine/PocketWeightsFormat.hpp"

namespace auren {

namespace {

// The name becomes part of a file path, so only a-z, 0-9 and underscore pass: "anna_2" is
// accepted, while "../x" fails at its first dot and "Anna" at its capital. An empty name is
// refused too.
bool pocketEngineVoiceNameIsSafe(const std::string& voice) {
    if (voice.empty()) return false;
    for (const char character : voice) {
        const bool allowed =
            (character >= 'a' && character <= 'z') || (character >= '0' && character <= '9') || character == '_';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<PocketGgmlEngine> PocketGgmlEngine::load(const PocketEngineSettings& pack, Settings settings,
                                                         const SystemEnv& env) {
    GgmlLog::route();
    // Held by a shared_ptr from the start, since session() calls shared_from_this(), which throws
    // on an engine no shared_ptr owns.
    std::shared_ptr<PocketGgmlEngine> engine(new PocketGgmlEngine());
    engine->languageFolder_ = pack.folder / "Models" / "pocket-tts" / "v2.1" / pack.language;
    // The pack's own shape, when it says it, over the caller's settings.
    const PocketPackConfig config = PocketPackConfig::read(engine->languageFolder_);
    settings.model = config.applied(settings.model);
    settings.decoder = config.applied(settings.decoder);
    engine->settings_ = settings;
    engine->tokenizer_ =
        std::make_unique<PocketTokenizer>(PocketTokenizer::load(engine->languageFolder_ / tokenizerFile));
    // An install that holds only the downloaded safetensors is converted
    // here, once; later loads read the converted file alone.
    const std::filesystem::path converted = engine->languageFolder_ / convertedWeightsFile;
    PocketWeightsConverter::convertUnlessCurrent(engine->languageFolder_ / weightsFile, converted, env);
    engine->weights_ = std::make_unique<PocketWeights>(PocketWeights::load(converted));
    engine->model_ = std::make_unique<FlowModel>(*engine->weights_, settings.model);
    // The engine's thread count replaces whatever the decoder's settings carried. It is also the
    // ceiling for later frames, whose memory the decoder lays out for this many threads.
    MimiDecoder::Settings decoderSettings = settings.decoder;
    decoderSettings.threads = settings.threads;
    engine->decoder_ = std::make_unique<MimiDecoder>(*engine->weights_, "mimi.", decoderSettings);
    if (engine->decoder_->latentWidth() != engine->model_->latentWidth()) {
        throw AurenError::invalidInput("The natural voices' decoder does not take the flow model's latents.");
    }
    // Prefilling here spares the first session the wait, and makes a missing or unfit default
    // voice fail the load. An empty name would be refused by voiceState, so it is skipped.
    if (!pack.defaultVoice.empty()) engine->voiceState(pack.defaultVoice);
    return engine;
}

// The loader holds `env` by reference and the engine keeps a pointer to its thread budget, so
// `env` must outlive both.
PocketEngine::Loader PocketGgmlEngine::loader(const SystemEnv& env) {
    return [&env](const PocketEngineSettings& pack) -> std::shared_ptr<PocketEngine> {
        Settings settings;
        settings.budget = &env.threadBudget();
        return load(pack, settings, env);
    };
}

ThreadBudget::Grant PocketGgmlEngine::threadsNow() const {
    if (settings_.budget == nullptr) return ThreadBudget::grant(settings_.threads, nullptr, 0);
    return ThreadBudget::grant(0, settings_.budget, settings_.threads);
}

std::shared_ptr<const FlowModel::State> PocketGgmlEngine::voiceState(const std::string& voice) {
    if (!pocketEngineVoiceNameIsSafe(voice)) {
        throw AurenError::invalidInput("The natural voice name “" + voice + "” is not one the engine knows.");
    }
    // Held through the file read and the prefill, so two callers wanting the same new voice
    // compute it once; callers for other voices wait meanwhile. A throw stores nothing, and the
    // next call tries again.
    MutexLock lock(voicesMutex_);
    if (const auto found = voices_.find(voice); found != voices_.end()) return found->second;
    const SafetensorsFile file = SafetensorsFile::read(languageFolder_ / "constants_bin" / (voice + ".safetensors"),
                                                       PocketWeightsFormat::safetensorsWording());
    if (!file.contains("audio_prompt")) {
        throw AurenError::invalidInput("The natural voice " + voice +
                                       " has no state. Reinstall the natural voices "
                                       "with murmel setup --natural-voices.");
    }
    std::vector<float> rows = file.floats("audio_prompt");
    // The prompt is a flat run of rows, each as wide as the model: at a width of 4, 8 floats make
    // two rows and 10 are refused.
    if (rows.size() % static_cast<std::size_t>(model_->width()) != 0) {
        throw AurenError::invalidInput("The natural voice " + voice +
                                       "'s state does not fit the model. Reinstall "
                                       "the natural voices with murmel setup --natural-voices.");
    }
    FlowModel::State state = model_->start();
    model_->prefill(state, rows, threadsNow().threads);
    auto shared = std::make_shared<const FlowModel::State>(std::move(state));
    voices_.emplace(voice, shared);
    return shared;
}

std::unique_ptr<PocketEngineSession> PocketGgmlEngine::session(const std::string& voice, float temperature,
                                                               std::uint64_t seed) {
    return std::make_unique<PocketGgmlSession>(shared_from_this(), voiceState(voice), temperature, seed);
}

}  // namespace auren
