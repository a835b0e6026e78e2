/*
 * Runs the streaming MimiDecoder on small random weights and compares its samples with a plain
 * double-precision decoder that sees all latents at once. TinyDecoder holds the tensors, writes
 * them to a temporary folder and loads them back, so a test must call write() before weights(),
 * after any change to the tensors. Later tests compare decoders with one another: F16 storage
 * against F32, and copies of one decoder against the run they came from. The rest cover the
 * activation function on its own, bit for bit where lanes are concerned, then cancellation between
 * frames and the refusal of mismatched layers.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Kernels/EngineKernels.hpp"
#include "AurenPocket/Engine/MimiDecoder.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"
#include "AurenPocket/Engine/SeededGenerator.hpp"
#include "DecoderReference.hpp"
#include "FlowReference.hpp"
#include "Support/StorageTestSupport.hpp"
#include "TinyPocketModel.hpp"

namespace auren {
namespace MimiDecoderTests {

constexpr std::int64_t latentWidth = 8;
// Also the width of a transformer row, so it must divide by the two heads in settings(): 16 values
// a head.
constexpr std::int64_t channels = 32;

// A random decoder of the natural voices' layout, narrow: latent 8, 32
// channels upsampled 16 times, then decoder layers of strides 6, 5 and 4
// (1920 samples a latent) down to one channel.
struct TinyDecoder {
    // The decoder's tensors are drawn before the transformer's from one fixed seed, so they are
    // the same numbers with and without the transformer. Nothing is written here, which lets a
    // test alter a tensor first.
    explicit TinyDecoder(bool transformer = false) {
        SeededGenerator generator(23);
        TinyPocketModel::addRandomDecoder(tensors, latentWidth, channels, generator);
        if (transformer) {
            TinyPocketModel::addRandomLayer(tensors, transformerPrefix, channels, 4 * channels, true, generator);
        }
    }
    static constexpr const char* transformerPrefix = "mimi.decoder_transformer.transformer.layers.0.";
    // The heads and the context must match the 2 and 20 that reference() passes to its
    // transformer, or the two would compute different attention. Full storage leaves float
    // rounding as the main difference from the reference.
    static MimiDecoder::Settings settings() {
        MimiDecoder::Settings settings;
        settings.transformerHeads = 2;
        settings.transformerContext = 20;
        settings.weights = PocketMatrices::Storage::full;
        return settings;
    }
    void write() const { TinyPocketModel::writeSafetensors(folder / "model.safetensors", tensors); }
    PocketWeights weights() const {
        return TinyPocketModel::loadConverted(folder / "model.safetensors");
    }
    // A missing name throws from at(), so a tensor that may be absent needs a count() check first,
    // as reference() does for biases.
    const std::vector<float>& values(const std::string& name) const { return tensors.at(name).values; }
    std::int64_t extent(const std::string& name, std::size_t axis) const { return tensors.at(name).shape[axis]; }

    // The whole decoder over all latents at once, in double precision.
    std::vector<double> reference(const std::vector<std::vector<float>>& latents) const {
        // The reference keeps signals channel first, signal[channel][time], while latents arrive
        // one vector per time step, so they are transposed here.
        DecoderReference::Signal signal(latentWidth);
        for (const auto& latent : latents) {
            for (std::int64_t index = 0; index < latentWidth; ++index) signal[index].push_back(latent[index]);
        }
        // The sizes come from the weight's own shape: axis 0 gives the output channels, axis 2 the
        // kernel. A convolution without a bias tensor gets an empty vector in its place.
        const auto conv = [&](const DecoderReference::Signal& input, const std::string& name) {
            const std::vector<float> none;
            return DecoderReference::causalConv(input, values(name + ".weight"),
                                                tensors.count(name + ".bias") != 0 ? values(name + ".bias") : none,
                                                extent(name + ".weight", 0), extent(name + ".weight", 2), 1);
        };
        signal = conv(signal, "mimi.quantizer.output_proj");
        // Kernel 32, stride 16 and as many groups as channels, so each channel is upsampled on its
        // own. Three latents become 48 frames.
        signal = DecoderReference::transposedConv(signal, values("mimi.upsample.convtr.convtr.weight"), {}, channels,
                                                  32, 16, channels);
        // The presence of one transformer tensor decides whether the step runs, so the reference
        // follows whatever the constructor added. Rows are frame first here, hence the transpose
        // before and after.
        if (tensors.count(std::string(transformerPrefix) + "norm1.weight") != 0) {
            FlowReference::Matrix rows(signal.front().size(), std::vector<double>(signal.size()));
            for (std::size_t channel = 0; channel < signal.size(); ++channel) {
                for (std::size_t frame = 0; frame < rows.size(); ++frame) rows[frame][channel] = signal[channel][frame];
            }
            // Empty keys and values mean that no earlier rows exist: the whole signal goes through
            // in one call, and the window of 20 alone limits what a row sees.
            FlowReference::Matrix keys;
            FlowReference::Matrix values;
            rows = FlowReference::transformerLayer(tensors, transformerPrefix, rows, 2, keys, values, 20);
            for (std::size_t channel = 0; channel < signal.size(); ++channel) {
                for (std::size_t frame = 0; frame < rows.size(); ++frame) signal[channel][frame] = rows[frame][channel];
            }
        }
        signal = conv(signal, "mimi.decoder.model.0.conv.conv");
        // The layers are numbered in threes: upsampling at 2, 5 and 8, residual blocks at 3, 6 and
        // 9, with the last convolution at 11. Each stride is half its kernel, so a kernel of 10
        // upsamples 5 times. One latent's 16 frames grow to 96, then 480, then 1920 samples.
        for (int stage = 0; stage < 3; ++stage) {
            const std::string base = "mimi.decoder.model." + std::to_string(2 + 3 * stage) + ".convtr.convtr";
            const std::int64_t kernel = extent(base + ".weight", 2);
            signal = DecoderReference::transposedConv(DecoderReference::elu(signal), values(base + ".weight"),
                                                      values(base + ".bias"), extent(base + ".weight", 1), kernel,
                                                      kernel / 2, 1);
            const std::string block = "mimi.decoder.model." + std::to_string(3 + 3 * stage) + ".block.";
            // The residual branch must keep both the channel count and the length of its input,
            // since it is added back element by element below.
            const auto inner = conv(DecoderReference::elu(conv(DecoderReference::elu(signal), block + "1.conv.conv")),
                                    block + "3.conv.conv");
            for (std::size_t channel = 0; channel < signal.size(); ++channel) {
                for (std::size_t index = 0; index < signal[channel].size(); ++index)
                    signal[channel][index] += inner[channel][index];
            }
        }
        return conv(DecoderReference::elu(signal), "mimi.decoder.model.11.conv.conv").front();
    }

    testsupport::TemporaryFolder folder;
    TinyPocketModel::Tensors tensors;
};

// The seed is fixed, so every call gives the same sequence: the three latents of one test are the
// first three of the four in another.
std::vector<std::vector<float>> randomLatents(std::size_t count) {
    SeededGenerator generator(29);
    std::vector<std::vector<float>> latents(count);
    for (auto& latent : latents) latent = TinyPocketModel::randomValues(generator, latentWidth, 1.0);
    return latents;
}

// With and without the decoder transformer (a window of 20 rows: more than
// one frame's 16, less than the 48 of three frames).
TEST(MimiDecoder, LatentsStreamedFrameByFrameMatchTheWholeDecoder) {
    for (const bool transformer : {false, true}) {
        SCOPED_TRACE(transformer ? "with the transformer" : "without the transformer");
        TinyDecoder model(transformer);
        model.write();
        const PocketWeights weights = model.weights();
        MimiDecoder decoder(weights, "mimi.", TinyDecoder::settings());
        EXPECT_EQ(decoder.latentWidth(), latentWidth);
        EXPECT_EQ(decoder.frameSamples(), 1920);
        const auto latents = randomLatents(3);
        std::size_t given = 0;
        // decode() pulls latents through the callback until it returns nullopt. The counter lives
        // outside the lambda, so each call hands over the next latent.
        const std::vector<float> samples = decoder.decode(
            [&]() -> std::optional<std::vector<float>> {
                if (given == latents.size()) return std::nullopt;
                return latents[given++];
            },
            std::stop_token());
        const std::vector<double> expected = model.reference(latents);
        ASSERT_EQ(samples.size(), 3u * 1920u);
        ASSERT_EQ(expected.size(), samples.size());
        double largest = 0.0;
        for (const double value : expected) largest = std::max(largest, std::abs(value));
        // The tolerance below never falls under 1e-4, so near silence would pass whatever the
        // decoder did. At a peak of 0.001 the allowed error is already about a tenth of the
        // signal.
        ASSERT_GT(largest, 1e-3);  // the random decoder makes sound
        for (std::size_t index = 0; index < expected.size(); ++index) {
            ASSERT_NEAR(samples[index], expected[index], 1e-4 * (largest + 1.0)) << "sample " << index;
        }
    }
}

// Advances the decoder's stream: a second call on the same object would carry on after the last
// latent rather than start again. Tests that need a new start pass a new copy.
std::vector<float> decodeAll(MimiDecoder& decoder, const std::vector<std::vector<float>>& latents) {
    std::vector<float> samples;
    for (const auto& latent : latents) {
        const std::vector<float> frame = decoder.decodeFrame(latent);
        samples.insert(samples.end(), frame.begin(), frame.end());
    }
    return samples;
}

// F16 weights (ggml's tensors, or panels that keep the rows F32), on two
// threads, keep every sample within 1 % of the loudest F32 sample; a copy of
// a fresh decoder starts its own stream, and a copy taken mid-stream carries
// on from where it was copied.
TEST(MimiDecoder, HalfWeightsStayCloseAndCopiesKeepTheirOwnStreams) {
    TinyDecoder model(true);
    model.write();
    const PocketWeights weights = model.weights();
    const auto latents = randomLatents(4);
    MimiDecoder full(weights, "mimi.", TinyDecoder::settings());
    const std::vector<float> exact = decodeAll(full, latents);
    double largest = 0.0;
    for (const float value : exact) largest = std::max(largest, double(std::abs(value)));
    for (const auto storage : {PocketMatrices::Storage::half, PocketMatrices::Storage::halfPanels}) {
        SCOPED_TRACE(storage == PocketMatrices::Storage::half ? "F16 tensors" : "F16 panels");
        MimiDecoder::Settings halfSettings = TinyDecoder::settings();
        halfSettings.weights = storage;
        halfSettings.threads = 2;
        // Const, and used only as a source of copies, so its stream stays at the start for each of
        // them.
        const MimiDecoder fresh(weights, "mimi.", halfSettings);
        MimiDecoder half = fresh;
        const std::vector<float> halved = decodeAll(half, latents);
        ASSERT_EQ(halved.size(), exact.size());
        for (std::size_t index = 0; index < exact.size(); ++index) {
            ASSERT_NEAR(halved[index], exact[index], 0.01 * largest) << "sample " << index;
        }
        // Equal samples would mean that the storage setting had no effect, and the closeness check
        // above would then prove nothing.
        EXPECT_NE(halved, exact) << "the F16 weights are used";
        MimiDecoder again = fresh;
        // Decoding through the first copy must leave the source untouched. Equality is exact
        // because both runs use the same weights, storage and thread count.
        EXPECT_EQ(decodeAll(again, latents), halved);
        MimiDecoder first = fresh;
        first.decodeFrame(latents[0]);
        MimiDecoder carried = first;
        // One latent was decoded before the copy, so the copy's three frames must equal the full
        // run from sample 1920 on, 5760 samples in all. A copy that lost the carried state would
        // differ after the join.
        const std::vector<float> rest = decodeAll(carried, {latents[1], latents[2], latents[3]});
        EXPECT_EQ(rest, std::vector<float>(halved.begin() + 1920, halved.end()));
    }
}

// The decoder's own ELU: within two units in the last place of the float
// nearest e^x - 1 over the whole range it computes, exact above zero, -1 far
// below, and a NaN passed on.
TEST(MimiDecoder, EluStaysWithinTwoUnitsInTheLastPlaceOfExpm1) {
    const auto expectClose = [](float x) {
        const float wanted = x > 0.0f ? x : static_cast<float>(std::expm1(static_cast<double>(x)));
        // The gap from the wanted magnitude to the next float above it. At -1 it is about 1.2e-7,
        // so an error up to about 2.4e-7 passes.
        const float unit = std::nextafter(std::abs(wanted), INFINITY) - std::abs(wanted);
        EXPECT_LE(std::abs(MimiDecoder::elu(x) - wanted), 2.0f * unit) << "x = " << x;
    };
    // Steps of 0.001 from -20 to 1, so the sweep crosses zero into the range where the input is
    // returned unchanged.
    for (int step = 0; step <= 21000; ++step) expectClose(-20.0f + 0.001f * static_cast<float>(step));
    // The tiny inputs catch a plain exp(x) - 1: at -1e-20 the exponential rounds to 1 and the
    // difference to 0, though the answer is -1e-20. Around -18 the exponential is about 1.5e-8,
    // less than half the float spacing just below 1, so the nearest float is already -1.
    for (const float x : {-1e-40f, -1e-20f, -1e-7f, -0.3465736f, -0.3465737f, -17.99f, -18.0f, -18.01f, -100.0f}) {
        expectClose(x);
    }
    const std::vector<std::pair<float, float>> exact{
        {0.0f, 0.0f}, {2.5f, 2.5f}, {INFINITY, INFINITY}, {-INFINITY, -1.0f}, {-1000.0f, -1.0f}};
    for (const auto& [x, wanted] : exact) EXPECT_EQ(MimiDecoder::elu(x), wanted) << "x = " << x;
    EXPECT_TRUE(std::isnan(MimiDecoder::elu(NAN)));
}

// The decoder's ELU over rows gives each element's elu, bit for bit, eight
// lanes wide or not (an odd count leaves a remainder past the lanes).
TEST(MimiDecoder, TheEluOfRowsIsTheSameFloatsEightLanesWideOrNot) {
    std::vector<float> values;
    for (int step = 0; step <= 2400; ++step) values.push_back(-20.0f + 0.01f * static_cast<float>(step) + 1e-4f);
    for (const float x : {0.0f, -0.0f, -1e-40f, -18.0f, -100.0f, INFINITY, -INFINITY, NAN}) values.push_back(x);
    // 2401 steps and 8 special values make 2409, which is 301 eights and one over. Counted from
    // the front, the NaN is the one left for the remainder; adding or removing a value above
    // changes this.
    ASSERT_EQ(values.size() % 8, 1u);
    std::vector<float> plain(values.size());
    std::vector<float> wide(values.size());
    MimiDecoder::eluRows(values, plain, false);
    // Where the machine has no vector lanes this passes false, and the second run repeats the
    // plain one.
    MimiDecoder::eluRows(values, wide, EngineKernels::vectorLanes());
    for (std::size_t index = 0; index < values.size(); ++index) {
        const float wanted = MimiDecoder::elu(values[index]);
        // Bits are compared because a NaN never equals itself as a float, and because 0.0 and -0.0
        // compare equal though their bits differ.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(plain[index]), std::bit_cast<std::uint32_t>(wanted)) << values[index];
        EXPECT_EQ(std::bit_cast<std::uint32_t>(wide[index]), std::bit_cast<std::uint32_t>(wanted)) << values[index];
    }
}

TEST(MimiDecoder, AStopBeforeAFrameThrowsCancellationAndGivesNoSamples) {
    TinyDecoder model;
    model.write();
    const PocketWeights weights = model.weights();
    for (const std::size_t stopAt : {0u, 1u, 2u}) {
        MimiDecoder decoder(weights, "mimi.", TinyDecoder::settings());
        const auto latents = randomLatents(4);
        std::stop_source stop;
        std::size_t given = 0;
        // With stopAt 0 the stop precedes decode(), so the callback must not run even once.
        if (stopAt == 0) stop.request_stop();
        EXPECT_THROW(decoder.decode(
                         [&]() -> std::optional<std::vector<float>> {
                             if (given == latents.size()) return std::nullopt;
                             // The count goes up before the comparison, so with stopAt 2 the first
                             // latent passes normally and the stop comes while the second is being
                             // handed over. That latent is still returned; decode() has to notice
                             // the stop before asking for a third.
                             if (++given == stopAt) stop.request_stop();  // while this latent was made
                             return latents[given - 1];
                         },
                         stop.get_token()),
                     CancellationError)
            << stopAt;
        EXPECT_EQ(given, stopAt) << "no latent is asked for after the stop";
    }
}

TEST(MimiDecoder, RefusesLayersThatDoNotFitOneAnother) {
    TinyDecoder model;
    // The value count matches the shape, 7 * 4 * 10 = 280, so the file itself is consistent.
    // Loading happens outside the try block, which leaves the decoder's constructor as the place
    // where the refusal is expected.
    model.tensors["mimi.decoder.model.5.convtr.convtr.weight"] = {{7, 4, 10}, std::vector<float>(7 * 4 * 10, 0.1f)};
    model.write();
    const PocketWeights weights = model.weights();
    try {
        MimiDecoder decoder(weights, "mimi.", TinyDecoder::settings());
        ADD_FAILURE();
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
        // The message has to name the layer, so that a user with a bad model file can tell which
        // tensor does not fit.
        EXPECT_NE(error.message().find("mimi.decoder.model.5"), std::string::npos) << error.message();
    }
}

}  // namespace MimiDecoderTests
}  // namespace auren

