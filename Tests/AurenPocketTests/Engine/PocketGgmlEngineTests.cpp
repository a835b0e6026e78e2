/*
 * Makes a small voice pack on disk and speaks through the ggml engine with it, comparing sample
 * counts, whole sample vectors and exact error texts. TinyPack writes the pack's files in its
 * constructor, and its loader gives PocketSpeechBackend a callback that loads the engine with
 * settings fitting those files. Loading happens inside synthesize, not when the backend is
 * constructed, so a test may change the pack's files until the first synthesis. After a first load
 * the pack also holds a converted weights file, which later loads read instead of the downloaded
 * one. StoppingEngine and StoppingSession wrap the real engine to ask for a stop in the middle of
 * speech.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenPocket/Engine/PocketGgmlEngine.hpp"
#include "AurenPocket/Engine/PocketPackConfig.hpp"
#include "AurenPocket/Engine/SeededGenerator.hpp"
#include "AurenPocket/Synthesis/PocketSpeechBackend.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"
#include "TinyPocketModel.hpp"
#include "TinyTokenizer.hpp"

namespace auren {
namespace PocketGgmlEngineTests {

// Two heads divide this into 16 values each and sixteen heads into 2, so both load. Three heads do
// not divide it, which the test of refused configurations relies on.
constexpr std::int64_t modelWidth = 32;
// Must be even: one refused case reshapes the 8 values of a latent vector to [2, 4], which keeps
// the element count and changes only the shape.
constexpr std::int64_t latentWidth = 8;

// An English pack of the engine's shape (one layer of width 32, two heads),
// random weights, a tiny SentencePiece model and the voice "alba", all made
// by the test in the pack layout.
struct TinyPack {
    // One generator with a fixed seed fills the tensors in the order of the calls below, so each
    // TinyPack gets the same random values and differs only by endBias. Adding, removing or moving
    // a draw changes the tensors drawn after it, and with them the samples spoken.
    explicit TinyPack(float endBias = -100.0f) {
        // The local variable hides the method of the same name from its own initializer on, hence
        // the explicit this.
        const auto language = this->language();
        std::filesystem::create_directories(language / "constants_bin");
        TinyTokenizer::train(language);
        SeededGenerator generator(41);
        // The shape and the number of random values are given separately and must agree:
        // (vocabulary + 1) rows of 32 values.
        tensors["flow_lm.conditioner.embed.weight"] = {
            {TinyTokenizer::vocabulary + 1, modelWidth},
            TinyPocketModel::randomValues(generator, (TinyTokenizer::vocabulary + 1) * modelWidth, 1.0)};
        TinyPocketModel::addRandomLayer(tensors, "flow_lm.transformer.layers.0.", modelWidth, 4 * modelWidth, true,
                                        generator);
        // The output width comes before the input width: the engine wants
        // flow_lm.input_linear.weight as [32, 8], as the refusal messages further down spell out.
        TinyPocketModel::addRandomLinear(tensors, "flow_lm.input_linear", modelWidth, latentWidth, generator);
        tensors["flow_lm.bos_emb"] = {{latentWidth}, TinyPocketModel::randomValues(generator, latentWidth, 1.0)};
        tensors["flow_lm.emb_mean"] = {{latentWidth}, TinyPocketModel::randomValues(generator, latentWidth, 0.1)};
        tensors["flow_lm.emb_std"] = {{latentWidth}, TinyPocketModel::randomValues(generator, latentWidth, 0.1, 1.0)};
        TinyPocketModel::addRandomEndHead(tensors, "flow_lm.", modelWidth, generator);
        // An end logit far from the threshold: -100 never ends (the frame
        // bound does), +100 ends at the first frame.
        tensors["flow_lm.out_eos.bias"].values[0] = endBias;
        TinyPocketModel::addRandomFlowHead(tensors, "flow_lm.flow_net.", latentWidth, 16, modelWidth, 2, 16, true,
                                           generator);
        TinyPocketModel::addRandomDecoder(tensors, latentWidth, 32, generator);
        // Only the downloaded form of the weights is written here. The first load converts it, so
        // a test that wants other weights has to overwrite this file before it synthesizes.
        TinyPocketModel::writeSafetensors(language / PocketGgmlEngine::weightsFile, tensors);
        // A voice is looked up by the file's stem, so "alba" must be the name in the NaturalVoice
        // below. The prompt is 3 rows of the model's width, 96 values.
        TinyPocketModel::writeSafetensors(
            language / "constants_bin" / "alba.safetensors",
            {{"audio_prompt", {{1, 3, modelWidth}, TinyPocketModel::randomValues(generator, 3 * modelWidth, 1.0)}}});
    }

    // The engine finds this directory itself when it is given folder/english, so the path below
    // that point has to follow the pack layout exactly.
    std::filesystem::path language() const {
        return folder.path() / "english" / "Models" / "pocket-tts" / "v2.1" / "english";
    }

    // Captures just the number, by value, so the callback does not depend on a TinyPack object
    // staying alive.
    static PocketEngine::Loader loader(std::size_t framesPerToken) {
        return [framesPerToken](const PocketEngineSettings& pack) -> std::shared_ptr<PocketEngine> {
            PocketGgmlEngine::Settings settings;
            // The tensors' shapes do not reveal a wrong head count: with sixteen heads the same
            // weights load and speak differently. The count has to be stated here because the pack
            // has no configuration file of its own.
            settings.model.heads = 2;
            settings.threads = 1;
            // With the default end bias the speech stops at the frame bound, so a small number
            // here keeps the tests short. The test of the end head passes 50 to put the bound well
            // beyond the frames it expects.
            settings.framesPerToken = framesPerToken;
            settings.extraFrames = 1;
            return PocketGgmlEngine::load(pack, settings, testsupport::testEnv());
        };
    }

    testsupport::TemporaryFolder folder;
    // The model's tensors as written to its safetensors.
    TinyPocketModel::Tensors tensors;
};

// The pack and the name select the files TinyPack writes. Tests of refused names copy this value
// and change the name alone.
const NaturalVoice alba{NaturalVoicePack::english, "alba", "Alba", "test", NaturalVoiceLicense::cc0};

// Equal text, voice and seed must give equal samples even on a backend that has already spoken, so
// no state may carry over from one synthesis to the next.
TEST(PocketGgmlEngine, SpeaksWholeFramesAndTheSeedDecidesTheSamples) {
    const TinyPack pack;
    PocketSpeechBackend backend(pack.folder.path(), TinyPack::loader(1));
    const std::vector<float> first = backend.synthesize("hello world.", alba, 7, std::stop_token());
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.size() % 1920, 0u) << "24 kHz frames of 80 ms";
    EXPECT_EQ(backend.synthesize("hello world.", alba, 7, std::stop_token()), first);
    const std::vector<float> other = backend.synthesize("hello world.", alba, 8, std::stop_token());
    // The end bias of -100 leaves the ending to the frame bound, which depends on the text and not
    // on the seed. That is why another seed changes the samples but not their number.
    EXPECT_EQ(other.size(), first.size());
    EXPECT_NE(other, first);
    EXPECT_TRUE(backend.synthesize("", alba, 7, std::stop_token()).empty());
}

// Both syntheses go through the same backend: one that remembered the failed load, or kept a
// half-loaded engine, would fail the second time.
TEST(PocketGgmlEngine, AFailedLoadLeavesNoTraceAndTheNextSynthesisLoads) {
    const TinyPack pack;
    const auto weights = pack.language() / PocketGgmlEngine::weightsFile;
    std::filesystem::rename(weights, weights.string() + ".away");
    PocketSpeechBackend backend(pack.folder.path(), TinyPack::loader(1));
    EXPECT_THROW(backend.synthesize("hello.", alba, 7, std::stop_token()), AurenError);
    std::filesystem::rename(weights.string() + ".away", weights);
    EXPECT_FALSE(backend.synthesize("hello.", alba, 7, std::stop_token()).empty());
}

TEST(PocketGgmlEngine, AnInstallOfTheDownloadedWeightsOnlyIsConvertedOnceAndThenReadAlone) {
    const TinyPack pack;
    const auto converted = pack.language() / PocketGgmlEngine::convertedWeightsFile;
    ASSERT_FALSE(std::filesystem::exists(converted));
    PocketSpeechBackend first(pack.folder.path(), TinyPack::loader(1));
    const std::vector<float> spoken = first.synthesize("hello world.", alba, 7, std::stop_token());
    ASSERT_TRUE(std::filesystem::is_regular_file(converted));
    // Taken before the second load, so that an equal time afterwards shows that the converted file
    // was not written again.
    const auto written = std::filesystem::last_write_time(converted);
    // The engine reads only the converted file from now on.
    std::filesystem::remove(pack.language() / PocketGgmlEngine::weightsFile);
    // A second backend has to load for itself, whereas the first could go on speaking with the
    // engine it already holds.
    PocketSpeechBackend second(pack.folder.path(), TinyPack::loader(1));
    EXPECT_EQ(second.synthesize("hello world.", alba, 7, std::stop_token()), spoken);
    EXPECT_EQ(std::filesystem::last_write_time(converted), written);
}

// The conversion at load writes through the environment the engine is
// loaded in: a write refused there fails the load and leaves no converted
// file, and the next load in another environment converts.
TEST(PocketGgmlEngine, TheConversionAtLoadWritesThroughTheLoadersEnvironment) {
    const TinyPack pack;
    const auto converted = pack.language() / PocketGgmlEngine::convertedWeightsFile;
    // The hook sees each file operation as text, here "create " and the file's name. It answers
    // ENOSPC for this one call and 0, which lets the call proceed, for the rest.
    const std::string refusedCall = std::string("create ") + PocketGgmlEngine::convertedWeightsFile;
    const SystemEnv refusing = testsupport::envWithHooks(
        {.failCall = [refusedCall](const std::string& call) { return call == refusedCall ? ENOSPC : 0; }});
    // The folder is the one that contains Models, not the language directory with the weights.
    const PocketEngineSettings place{"alba", "english", pack.folder.path() / "english"};
    const std::string message = testsupport::thrownMessage([&] { PocketGgmlEngine::loader(refusing)(place); });
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(converted));
    // A refused conversion must not leave its temporary file behind either, in addition to
    // publishing nothing.
    EXPECT_FALSE(testsupport::hasTemporaryFile(pack.language()));

    PocketSpeechBackend backend(pack.folder.path(), TinyPack::loader(1));
    EXPECT_FALSE(backend.synthesize("hello.", alba, 7, std::stop_token()).empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(converted));
}

TEST(PocketGgmlEngine, WeightsWithATensorMissingOrOfAnotherShapeAreRefusedNamingIt) {
    struct Case {
        std::string tensor;
        // An empty shape removes the tensor; otherwise just the shape in the header changes, so it
        // must have as many elements as the original.
        std::vector<std::int64_t> shape;  // none: left out
        std::string reason;
    };
    // The replaced shapes keep the element count (8 * 32 = 32 * 8 = 256, and 2 * 4 = 8). The file
    // therefore stays consistent in itself, and the refusal comes from comparing shapes, not from
    // reading bytes.
    const std::vector<Case> cases{
        {"flow_lm.input_linear.weight", {}, "no tensor flow_lm.input_linear.weight"},
        {"flow_lm.input_linear.weight", {latentWidth, modelWidth},
         "flow_lm.input_linear.weight has the shape [8, 32] instead of [32, 8]"},
        {"flow_lm.bos_emb", {2, latentWidth / 2}, "flow_lm.bos_emb has the shape [2, 4] instead of [8]"},
    };
    // Each case needs a new pack, because a load can leave a converted file that the next load
    // would read in place of the altered safetensors.
    for (const Case& refused : cases) {
        const TinyPack pack;
        TinyPocketModel::Tensors tensors = pack.tensors;
        if (refused.shape.empty()) {
            tensors.erase(refused.tensor);
        } else {
            tensors.at(refused.tensor).shape = refused.shape;
        }
        TinyPocketModel::writeSafetensors(pack.language() / PocketGgmlEngine::weightsFile, tensors);
        PocketSpeechBackend backend(pack.folder.path(), TinyPack::loader(1));
        std::string message;
        // If nothing is thrown the message stays empty and the comparison below fails, so a pack
        // wrongly accepted is reported too.
        try {
            backend.synthesize("hello.", alba, 7, std::stop_token());
        } catch (const AurenError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, "The natural voices' weights do not fit the engine (" + refused.reason +
                               "). Reinstall the natural voices with murmel setup --natural-voices.")
            << refused.tensor;
    }
}

TEST(PocketGgmlEngine, ThePacksOwnShapeReplacesTheLoadersSettings) {
    // Loaded with the published model's sixteen heads, the tiny pack speaks
    // otherwise than with its own two; its configuration makes it speak as
    // with two whatever the loader says.
    const auto withHeads = [](std::int64_t heads) -> PocketEngine::Loader {
        return [heads](const PocketEngineSettings& pack) -> std::shared_ptr<PocketEngine> {
            PocketGgmlEngine::Settings settings;
            settings.model.heads = heads;
            settings.threads = 1;
            settings.framesPerToken = 1;
            settings.extraFrames = 1;
            return PocketGgmlEngine::load(pack, settings, testsupport::testEnv());
        };
    };
    const TinyPack pack;
    const std::vector<float> twoHeads =
        PocketSpeechBackend(pack.folder.path(), withHeads(2)).synthesize("hello world.", alba, 7, std::stop_token());
    ASSERT_FALSE(twoHeads.empty());
    // Sixteen heads fit the width of 32 as well, so the load succeeds and only the sound tells the
    // two apart. Without this check the comparison after the configuration is written would prove
    // nothing.
    EXPECT_NE(PocketSpeechBackend(pack.folder.path(), withHeads(16))
                  .synthesize("hello world.", alba, 7, std::stop_token()),
              twoHeads);

    // Written after the first loads; the backends that follow are new ones and so read it when
    // they load.
    testsupport::writeFile(pack.language() / PocketPackConfig::fileName,
                           R"({"flow_lm": {"transformer": {"num_heads": 2}}})");
    EXPECT_EQ(PocketSpeechBackend(pack.folder.path(), withHeads(16))
                  .synthesize("hello world.", alba, 7, std::stop_token()),
              twoHeads);
    // Loaded with default settings, the flow model's heads come from the file as 2, while the
    // decoder keeps its default because the file has no mimi section.
    const auto engine = PocketGgmlEngine::load({"alba", "english", pack.folder.path() / "english"}, {},
                                               testsupport::testEnv());
    EXPECT_EQ(engine->settings().model.heads, 2);
    EXPECT_EQ(engine->settings().decoder.transformerHeads, MimiDecoder::Settings{}.transformerHeads);

    // A shape the model's layers cannot have, or a damaged file, refuses the
    // pack rather than running it otherwise.
    const struct {
        const char* config;
        const char* message;
    } refused[] = {
        {R"({"flow_lm": {"transformer": {"num_heads": 3}}})",
         "The natural voices' model has a layer shape the engine cannot run."},
        {R"({"flow_lm": {"transformer": {"num_heads": 0}}})",
         "The natural voices' file config.json is damaged (flow_lm.transformer.num_heads: not from 1 to 4096). "
         "Reinstall the natural voices with murmel setup --natural-voices."},
    };
    // The two refusals come from different checks. 3 lies within 1 to 4096 and passes the reading
    // of the file, but 32 is not divisible by 3; 0 is already refused while reading. The loader's
    // own two heads would run, so the file's value must not be ignored in favour of them.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.config);
        testsupport::writeFile(pack.language() / PocketPackConfig::fileName, c.config);
        std::string message;
        try {
            PocketSpeechBackend(pack.folder.path(), withHeads(2)).synthesize("hello.", alba, 7, std::stop_token());
        } catch (const AurenError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, c.message);
    }
}

// An end bias of +100 makes the end head fire at the first frame, and two more frames follow: 1 +
// 2 = 3 frames, or 5760 samples.
TEST(PocketGgmlEngine, SpeechEndsTwoFramesAfterTheEndHeadSaysSo) {
    const TinyPack pack(100.0f);
    PocketSpeechBackend backend(pack.folder.path(), TinyPack::loader(50));
    EXPECT_EQ(backend.synthesize("hello world, this is a test.", alba, 7, std::stop_token()).size(), 3u * 1920u);
}

// Passes the engine's frames through and asks for a stop once `frames` have
// come out.
class StoppingSession : public PocketEngineSession {
public:
    // The stop source is a copy that shares its stop state with the test's, so a request made here
    // reaches the token passed to synthesize. The count is a reference because the test never sees
    // the session itself.
    StoppingSession(std::unique_ptr<PocketEngineSession> inner, std::stop_source stop, int frames, int& cancels)
        : inner_(std::move(inner)), stop_(std::move(stop)), frames_(frames), cancels_(cancels) {}
    void speak(const std::string& text) override { inner_->speak(text); }
    void endOfText() override { inner_->endOfText(); }
    // Counts calls, not samples. Starting from 2, the first call leaves 1 and the second reaches 0
    // and requests the stop, after its frame has been produced and while it is still returned.
    // Later calls go below zero and do not ask again.
    std::optional<std::vector<float>> nextFrame() override {
        auto frame = inner_->nextFrame();
        if (--frames_ == 0) stop_.request_stop();
        return frame;
    }
    void cancel() override {
        ++cancels_;
        inner_->cancel();
    }

private:
    std::unique_ptr<PocketEngineSession> inner_;
    std::stop_source stop_;
    int frames_;
    // Refers to the test's own variable, which must outlive the session and the engine.
    int& cancels_;
};

// Hands out the inner engine's sessions wrapped in a StoppingSession that stops at the second
// frame. The backend uses it like a real engine.
class StoppingEngine : public PocketEngine {
public:
    StoppingEngine(std::shared_ptr<PocketEngine> inner, std::stop_source stop, int& cancels)
        : inner_(std::move(inner)), stop_(std::move(stop)), cancels_(cancels) {}
    std::unique_ptr<PocketEngineSession> session(const std::string& voice, float temperature,
                                                 std::uint64_t seed) override {
        return std::make_unique<StoppingSession>(inner_->session(voice, temperature, seed), stop_, 2, cancels_);
    }

private:
    std::shared_ptr<PocketEngine> inner_;
    std::stop_source stop_;
    int& cancels_;
};

TEST(PocketGgmlEngine, AStopMidStreamCancelsTheSessionAndGivesNoSamples) {
    const TinyPack pack;
    std::stop_source stop;
    int cancels = 0;
    const PocketEngine::Loader engineLoader = TinyPack::loader(4);
    // The callback holds references to locals of this test. They are declared before the backend
    // and so are destroyed after it.
    PocketSpeechBackend backend(pack.folder.path(), [&](const PocketEngineSettings& settings) {
        return std::make_shared<StoppingEngine>(engineLoader(settings), stop, cancels);
    });
    EXPECT_THROW(backend.synthesize("hello world, this is a test.", alba, 7, stop.get_token()), CancellationError);
    // Exactly one: the backend has to cancel the session when it sees the stop, and must not
    // cancel it again while unwinding.
    EXPECT_EQ(cancels, 1);
}

TEST(PocketGgmlEngine, RefusesVoicesItCannotFindOrNameSafely) {
    const TinyPack pack;
    PocketSpeechBackend backend(pack.folder.path(), TinyPack::loader(1));
    // The names are a path out of the voices' folder, a voice that is not there, the right name in
    // the wrong case and a path below a voice.
    for (const std::string name : {"../alba", "missing", "Alba", "alba/x"}) {
        NaturalVoice voice = alba;
        voice.name = name;
        EXPECT_THROW(backend.synthesize("hello.", voice, 7, std::stop_token()), AurenError) << name;
    }
    // With the voices' folder gone, the name accepted by the other tests must end in the same kind
    // of error.
    std::filesystem::remove_all(pack.folder.path() / "english" / "Models" / "pocket-tts" / "v2.1" / "english" /
                                "constants_bin");
    PocketSpeechBackend withoutVoices(pack.folder.path(), TinyPack::loader(1));
    EXPECT_THROW(withoutVoices.synthesize("hello.", alba, 7, std::stop_token()), AurenError);
}

}  // namespace PocketGgmlEngineTests
}  // namespace auren

