#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/ThreadBudget.hpp"
#include "AurenPocket/Engine/FlowModel.hpp"
#include "AurenPocket/Engine/MimiDecoder.hpp"
#include "AurenPocket/Engine/PocketTokenizer.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"
#include "AurenPocket/Synthesis/PocketEngine.hpp"

namespace auren {

struct SystemEnv;

// The natural voices' own engine on ggml: one pack's tokenizer, flow model
// and audio decoder, loaded once; voices' states loaded on first use. In the
// pack folder its files are, below Models/pocket-tts/v2.1/<engine language>/,
// `weightsFile` (as downloaded and checked), `convertedWeightsFile` (its
// tensors in GGUF, written by PocketWeightsConverter: the only weights the
// engine reads), `tokenizerFile`, the model's shape when it is not the
// published one (PocketPackConfig's config.json) and constants_bin/
// <voice>.safetensors (one float tensor "audio_prompt" of rows the model's
// width: the voice's state, fed before the text; what the model keeps of it
// is kept for the voice's later sessions).
class PocketGgmlEngine : public PocketEngine, public std::enable_shared_from_this<PocketGgmlEngine> {
public:
    static constexpr const char* weightsFile = "model.safetensors";
    static constexpr const char* convertedWeightsFile = "model.gguf";
    static constexpr const char* tokenizerFile = "tokenizer.model";

    struct Settings {
        FlowModel::Settings model;
        MimiDecoder::Settings decoder;
        // The threads of a computation; with a `budget`, the most it takes
        // of the cores free then (read for every frame).
        int threads = 2;
        // Frames spoken after the end head first says the speech ends.
        int framesAfterEnd = 2;
        // At most this many frames a text token, plus `extraFrames`.
        std::size_t framesPerToken = 13;
        std::size_t extraFrames = 25;
        // The thread budget the process's engines share (outlives the
        // engine); none: always `threads`.
        ThreadBudget* budget = nullptr;
    };

    // Loads a pack: the engine's errors (`AurenError`) for missing or
    // damaged files. The shape the pack's configuration gives replaces the
    // same settings of `settings`. A pack without a current `convertedWeightsFile` (one
    // installed before the weights were converted, or converted by another
    // version) has its `weightsFile` converted first, written through the
    // file steps of `env`.
    static std::shared_ptr<PocketGgmlEngine> load(const PocketEngineSettings& pack, Settings settings,
                                                  const SystemEnv& env);
    // The loader the backend takes, with default settings on the thread
    // budget of `env`, loading through `env` (which outlives the loader).
    static PocketEngine::Loader loader(const SystemEnv& env);

    std::unique_ptr<PocketEngineSession> session(const std::string& voice, float temperature,
                                                 std::uint64_t seed) override;

    const FlowModel& model() const { return *model_; }
    const PocketTokenizer& tokenizer() const { return *tokenizer_; }
    const Settings& settings() const { return settings_; }
    // The threads of one computation now (a lease of the budget while held).
    ThreadBudget::Grant threadsNow() const;
    // A decoder that has decoded nothing, sharing the engine's weights.
    MimiDecoder freshDecoder() const { return *decoder_; }
    // The flow model after the voice's state rows: loaded and fed through the
    // model once, the first time the voice is used (the pack's default voice
    // at load), then copied by every session; refused for a name that is not
    // lower-case ASCII letters, digits and "_".
    std::shared_ptr<const FlowModel::State> voiceState(const std::string& voice) AUREN_EXCLUDES(voicesMutex_);

private:
    PocketGgmlEngine() = default;

    std::filesystem::path languageFolder_;
    Settings settings_;
    std::unique_ptr<PocketTokenizer> tokenizer_;
    std::unique_ptr<PocketWeights> weights_;  // the model's tensors live here
    std::unique_ptr<FlowModel> model_;
    std::unique_ptr<MimiDecoder> decoder_;
    Mutex voicesMutex_;
    std::map<std::string, std::shared_ptr<const FlowModel::State>> voices_ AUREN_GUARDED_BY(voicesMutex_);
};

}  // namespace auren
