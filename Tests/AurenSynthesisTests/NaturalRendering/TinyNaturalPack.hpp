#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenPocket/Engine/PocketGgmlEngine.hpp"
#include "AurenPocket/Engine/SeededGenerator.hpp"
#include "AurenPocket/Synthesis/PocketSpeechBackend.hpp"
#include "AurenPocketTests/Engine/TinyPocketModel.hpp"
#include "AurenPocketTests/Engine/TinyTokenizer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

// The natural voices' engine on a tiny English pack with random weights (one
// layer of width 32 with two heads, a tiny SentencePiece model, the voice
// "alba", the configuration that says its shape), written by the test in the
// models folder's layout: real synthesis, noise for speech. The natural weights themselves are not served to the tests.
namespace auren::testsupport {

class TinyNaturalPack {
public:
    static constexpr std::int64_t width = 32;
    static constexpr std::int64_t latent = 8;

    TinyNaturalPack() {
        const auto language = folder.path() / "english" / "Models" / "pocket-tts" / "v2.1" / "english";
        std::filesystem::create_directories(language / "constants_bin");
        TinyTokenizer::train(language);
        SeededGenerator generator(41);
        TinyPocketModel::Tensors tensors;
        tensors["flow_lm.conditioner.embed.weight"] = {
            {TinyTokenizer::vocabulary + 1, width},
            TinyPocketModel::randomValues(generator, (TinyTokenizer::vocabulary + 1) * width, 1.0)};
        TinyPocketModel::addRandomLayer(tensors, "flow_lm.transformer.layers.0.", width, 4 * width, true, generator);
        TinyPocketModel::addRandomLinear(tensors, "flow_lm.input_linear", width, latent, generator);
        tensors["flow_lm.bos_emb"] = {{latent}, TinyPocketModel::randomValues(generator, latent, 1.0)};
        tensors["flow_lm.emb_mean"] = {{latent}, TinyPocketModel::randomValues(generator, latent, 0.1)};
        tensors["flow_lm.emb_std"] = {{latent}, TinyPocketModel::randomValues(generator, latent, 0.1, 1.0)};
        TinyPocketModel::addRandomEndHead(tensors, "flow_lm.", width, generator);
        // Never says the speech ends: the frame bound of the text decides.
        tensors["flow_lm.out_eos.bias"].values[0] = -100.0F;
        TinyPocketModel::addRandomFlowHead(tensors, "flow_lm.flow_net.", latent, 16, width, 2, 16, true, generator);
        TinyPocketModel::addRandomDecoder(tensors, latent, 32, generator);
        TinyPocketModel::writeSafetensors(language / PocketGgmlEngine::weightsFile, tensors);
        TinyPocketModel::writeSafetensors(
            language / "constants_bin" / "alba.safetensors",
            {{"audio_prompt", {{1, 3, width}, TinyPocketModel::randomValues(generator, 3 * width, 1.0)}}});
        // Its own shape, so that the product's loader runs it as it is.
        testsupport::writeFile(language / "config.json", R"({"flow_lm": {"transformer": {"num_heads": 2}}})");
    }

    // The language folder of the pack.
    std::filesystem::path languageFolder() const {
        return folder.path() / "english" / "Models" / "pocket-tts" / "v2.1" / "english";
    }

    // The product's backend over the pack, on one thread.
    std::shared_ptr<PocketSpeechBackend> backend() const {
        return std::make_shared<PocketSpeechBackend>(folder.path(), [](const PocketEngineSettings& pack) {
            PocketGgmlEngine::Settings settings;
            settings.model.heads = 2;
            settings.threads = 1;
            settings.framesPerToken = 2;
            settings.extraFrames = 1;
            return std::shared_ptr<PocketEngine>(PocketGgmlEngine::load(pack, settings, testsupport::testEnv()));
        });
    }

    TemporaryFolder folder;
};

// A backend that hands on to another and counts the samples it returned.
class CountingBackend final : public NaturalSpeechBackend {
public:
    explicit CountingBackend(std::shared_ptr<NaturalSpeechBackend> inner) : inner_(std::move(inner)) {}

    std::vector<float> synthesize(const std::string& text, const NaturalVoice& voice, std::uint64_t seed,
                                  std::stop_token stop) override {
        std::vector<float> samples = inner_->synthesize(text, voice, seed, stop);
        const std::lock_guard lock(mutex_);
        sizes_.push_back(samples.size());
        return samples;
    }

    std::vector<std::size_t> sizes() const {
        const std::lock_guard lock(mutex_);
        return sizes_;
    }

private:
    std::shared_ptr<NaturalSpeechBackend> inner_;
    mutable std::mutex mutex_;
    std::vector<std::size_t> sizes_;
};

}  // namespace auren::testsupport
