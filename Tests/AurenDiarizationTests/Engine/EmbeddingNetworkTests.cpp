/*
 * Checks the speaker embedding network against a slow reference written out in double precision. A
 * Python script generates a tiny ResNet once per process; the converter turns it into F16 and F32
 * weight files, from which EmbeddingNetwork is loaded, while PlainResNet reads the checkpoint
 * directly and so bypasses conversion and rounding. The tests feed both the same random input and
 * compare single blocks, the pooling and whole embeddings within a tolerance that depends on the
 * stored precision. Others compare the network with itself across convolution forms and batchings,
 * or expect exact error sentences. The converted weights and the reference are shared by the whole
 * suite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"
#include "AurenDiarization/Engine/EmbeddingNetwork.hpp"
#include "AurenDiarization/Engine/StatisticsPooling.hpp"
#include "AurenDiarization/Engine/TorchCheckpoint.hpp"
#include "Engine/EngineTestSupport.hpp"
#include "Engine/ResNetFixtureScript.hpp"
#include "Support/NormalValues.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace EmbeddingNetworkTests {

namespace fs = std::filesystem;
using Format = DiarizationWeightSource::Format;
using Precision = EmbeddingNetwork::Precision;

// A tiny ResNet in the upstream checkpoint's names, written once per test
// process by Debian's python with torch: a stem of 4 channels, stages of
// 1, 2, 1 and 1 basic blocks with 4, 8, 16 and 32 channels (1×1 shortcuts
// where a block downsamples), batch norms with running statistics, and a
// linear layer from the pooled 2 × 32 × 10 statistics to 32 values:
//   resnet.pt  — torch.save({'state_dict': ..., 'epoch': 0}) (converted: F16 kernels)
//   resnet.npz — numpy.savez of the same floats (converted: all F32)
// and damaged copies of the checkpoint: no-shortcut.pt (the first block of the
// second stage lacks its shortcut), mismatched.pt (a second convolution taking
// 4 channels in place of 8), wide-projection.pt (a linear layer of 643 inputs).
const fs::path& tinyResNet() {
    // Lives until the process ends, so paths handed out by this function stay valid for all tests.
    // It must be initialised before the flag below, whose lambda writes into it.
    static const testsupport::TemporaryFolder folder;
    // The initialiser of a local static runs once, which keeps Python from being started for each
    // test. Should it throw, the static counts as uninitialised and the next call tries again.
    static const bool written = [] {
        // conv, norm, state and out are used but not defined here, so resNetFixtureScript must put
        // their definitions around this body. The fixed seed makes the weights repeatable, and
        // dividing by the root of 640 keeps the projection's outputs near unit size for unit
        // inputs. The archive takes floating-point tensors only, which drops integer batch
        // counters. Each damaged checkpoint changes a shallow copy of the dictionary, so popping
        // or replacing entries leaves state whole for the next one.
        static const char* body = R"PY(
torch.manual_seed(11)
conv('resnet.conv1', 4, 1, 3)
norm('resnet.bn1', 4, 12)
inputs = 4
for stage, count in enumerate([1, 2, 1, 1]):
    planes = 4 << stage
    for block in range(count):
        stride = 2 if stage > 0 and block == 0 else 1
        prefix = 'resnet.layer%d.%d' % (stage + 1, block)
        conv(prefix + '.conv1', planes, inputs, 3)
        norm(prefix + '.bn1', planes, 12)
        conv(prefix + '.conv2', planes, planes, 3)
        norm(prefix + '.bn2', planes, 12)
        if stride != 1 or inputs != planes:
            conv(prefix + '.shortcut.0', planes, inputs, 1)
            norm(prefix + '.shortcut.1', planes, 12)
        inputs = planes
state['resnet.seg_1.weight'] = torch.randn(32, 640) / 640 ** 0.5
state['resnet.seg_1.bias'] = 0.1 * torch.randn(32)
torch.save({'state_dict': state, 'epoch': 0}, out + '/resnet.pt')
numpy.savez(out + '/resnet.npz', **{k: v.numpy() for k, v in state.items() if v.is_floating_point()})
def damaged(name, change):
    copy = collections.OrderedDict(state)
    change(copy)
    torch.save({'state_dict': copy}, out + '/' + name)
damaged('no-shortcut.pt', lambda s: [s.pop(k) for k in list(s) if k.startswith('resnet.layer2.0.shortcut')])
damaged('mismatched.pt', lambda s: s.update({'resnet.layer2.1.conv2.weight': torch.randn(8, 4, 3, 3)}))
damaged('wide-projection.pt', lambda s: s.update({'resnet.seg_1.weight': torch.randn(32, 643)}))
)PY";
        testsupport::runPythonScript(testsupport::resNetFixtureScript(body).c_str(), {folder.path().string()},
                                     "the fixture script failed");
        return true;
    }();
    (void)written;
    return folder.path();
}

// The weights of one upstream file converted as the engine's embedding model.
std::unique_ptr<DiarizationWeights> converted(const std::string& file, const fs::path& folder) {
    // Loading demands the digest of the source, so the file hashed at the end must be the same one
    // that was converted.
    const auto source = tinyResNet() / file;
    const auto format = file.ends_with(".npz") ? Format::numpyArchive : Format::torchCheckpoint;
    // Appends to the full name instead of replacing the extension: resnet.pt and resnet.npz would
    // otherwise both become resnet.gguf and overwrite each other.
    const auto destination = folder / (file + ".gguf");
    DiarizationWeightsConverter::convert({{"embedding", source, format}}, destination, testsupport::testEnv());
    return DiarizationWeights::load(destination, {{"embedding", SHA256::hex(testsupport::readFileBytes(source))}});
}

// ---- The network written out plainly in double precision, with the batch
// norms applied as they are, from the checkpoint's float values.

struct PlainMap {
    // Values lie channel by channel, then bin by bin, with the frames of one bin next to each
    // other. With 21 bins and 37 frames, (channel 1, bin 2, frame 3) is at (1 × 21 + 2) × 37 + 3 =
    // 854. FeatureMap values are copied in unchanged by the tests, so both layouts have to agree.
    std::size_t channels = 0, bins = 0, frames = 0;
    std::vector<double> values;
    double& at(std::size_t channel, std::size_t bin, std::size_t frame) {
        return values[(channel * bins + bin) * frames + frame];
    }
    double at(std::size_t channel, std::size_t bin, std::size_t frame) const {
        return values[(channel * bins + bin) * frames + frame];
    }
};

// The reference favours obvious loops over speed. Its methods return new maps and do not change
// the tensors, so one instance can serve all tests.
class PlainResNet {
public:
    explicit PlainResNet(const fs::path& checkpoint) : tensors_(TorchCheckpoint::read(checkpoint)) {}

    // The prefix reflects how the checkpoint nests its tensors: the dictionary key state_dict,
    // then the upstream name. Optional parts are probed with this before tensor() is called, as
    // tensor() throws std::out_of_range for an unknown name.
    bool has(const std::string& name) const { return tensors_.count("state_dict.resnet." + name) != 0; }
    const SourceTensor& tensor(const std::string& name) const { return tensors_.at("state_dict.resnet." + name); }

    // A square kernel without bias, shaped outputs × inputs × size × size, over an input padded
    // with zeros by half the kernel size. It trusts the input's channel count to match the
    // kernel's second extent.
    PlainMap convolution(const PlainMap& input, const std::string& name, std::size_t stride) const {
        const auto& kernel = tensor(name + ".weight");
        const auto outputs = static_cast<std::size_t>(kernel.shape[0]);
        const auto size = static_cast<std::size_t>(kernel.shape[2]);
        const auto padding = static_cast<long>(size / 2);
        // For 21 bins, size 3, padding 1 and stride 2 this gives (21 + 2 - 3) / 2 + 1 = 11. A 1×1
        // kernel without padding gives (21 - 1) / 2 + 1 = 11 as well, which is why a shortcut's
        // output can be added to the main path.
        PlainMap output{outputs, (input.bins + 2 * padding - size) / stride + 1,
                        (input.frames + 2 * padding - size) / stride + 1, {}};
        output.values.assign(output.channels * output.bins * output.frames, 0.0);
        for (std::size_t out = 0; out < outputs; ++out)
            for (std::size_t bin = 0; bin < output.bins; ++bin)
                for (std::size_t frame = 0; frame < output.frames; ++frame) {
                    double sum = 0;
                    for (std::size_t in = 0; in < input.channels; ++in)
                        for (std::size_t row = 0; row < size; ++row)
                            for (std::size_t column = 0; column < size; ++column) {
                                // Signed on purpose: the first output position with padding 1
                                // reads input position -1, which would wrap to a huge number in
                                // std::size_t.
                                const long b = static_cast<long>(bin * stride + row) - padding;
                                const long f = static_cast<long>(frame * stride + column) - padding;
                                // Skipping a position outside the input amounts to multiplying by
                                // a padded zero.
                                if (b < 0 || f < 0 || b >= static_cast<long>(input.bins) ||
                                    f >= static_cast<long>(input.frames))
                                    continue;
                                sum += kernel.floats[((out * input.channels + in) * size + row) * size + column] *
                                       input.at(in, static_cast<std::size_t>(b), static_cast<std::size_t>(f));
                            }
                    output.at(out, bin, frame) = sum;
                }
        return output;
    }

    // Inference-time batch norm: it uses the stored running mean and variance and never the
    // statistics of the map itself. The map is taken by value, so the caller's copy is untouched.
    PlainMap norm(PlainMap map, const std::string& name) const {
        const auto& gamma = tensor(name + ".weight").floats;
        const auto& beta = tensor(name + ".bias").floats;
        const auto& mean = tensor(name + ".running_mean").floats;
        const auto& variance = tensor(name + ".running_var").floats;
        const std::size_t plane = map.bins * map.frames;
        for (std::size_t index = 0; index < map.values.size(); ++index) {
            // Works because a channel's values are contiguous. With 21 × 37 = 777 values a plane,
            // index 800 belongs to channel 1.
            const auto channel = index / plane;
            // The 1e-5 is torch's default epsilon for batch norm. It has to match what the engine
            // uses, or channels with a small variance would drift apart.
            map.values[index] =
                (map.values[index] - mean[channel]) / std::sqrt(variance[channel] + 1e-5) * gamma[channel] + beta[channel];
        }
        return map;
    }

    static PlainMap relu(PlainMap map) {
        for (auto& value : map.values) value = std::max(value, 0.0);
        return map;
    }

    // The basic residual block: two 3×3 convolutions with norms, the input added, then a last
    // relu. Only the first convolution takes the stride.
    PlainMap block(const PlainMap& input, const std::string& prefix, std::size_t stride) const {
        PlainMap inner = relu(norm(convolution(input, prefix + ".conv1", stride), prefix + ".bn1"));
        // No relu here; it comes after the addition, and applying it earlier would discard the
        // negative values the shortcut could offset.
        inner = norm(convolution(inner, prefix + ".conv2", 1), prefix + ".bn2");
        // Decided by the tensors present, not by the stride. Without a shortcut the input is added
        // as it is, which needs stride 1 and equal channel counts.
        const PlainMap across = has(prefix + ".shortcut.0.weight")
                                    ? norm(convolution(input, prefix + ".shortcut.0", stride), prefix + ".shortcut.1")
                                    : input;
        // Adds by flat index without a size check, so both maps must have the same channels, bins
        // and frames.
        for (std::size_t index = 0; index < inner.values.size(); ++index) inner.values[index] += across.values[index];
        return relu(inner);
    }

    // Treats each pair of channel and bin as one row and returns all means first, then all
    // deviations in the same row order. The projection weights depend on that order. Static, so
    // the pooling test can call it without a checkpoint.
    static std::vector<double> pool(const PlainMap& map) {
        const std::size_t rows = map.channels * map.bins;
        std::vector<double> statistics(2 * rows);
        for (std::size_t row = 0; row < rows; ++row) {
            double mean = 0;
            for (std::size_t frame = 0; frame < map.frames; ++frame) mean += map.values[row * map.frames + frame];
            mean /= static_cast<double>(map.frames);
            double squares = 0;
            for (std::size_t frame = 0; frame < map.frames; ++frame) {
                squares += std::pow(map.values[row * map.frames + frame] - mean, 2);
            }
            statistics[row] = mean;
            // Divides by frames - 1, the corrected deviation. A single frame would give 0 / 0, so
            // at least two frames must reach this point.
            statistics[rows + row] = std::sqrt(squares / static_cast<double>(map.frames - 1));
        }
        return statistics;
    }

    // Frames of `bins` values each, frame after frame.
    std::vector<double> embedding(const std::vector<float>& features, std::size_t bins) const {
        // Rounds down, so the input is expected to hold whole frames.
        const std::size_t frames = features.size() / bins;
        PlainMap map{1, bins, frames, std::vector<double>(features.size())};
        for (std::size_t bin = 0; bin < bins; ++bin) {
            double mean = 0;
            for (std::size_t frame = 0; frame < frames; ++frame) mean += features[frame * bins + bin];
            mean /= static_cast<double>(frames);
            // Does two things at once: it removes each bin's mean over the piece, and it turns the
            // frame-by-frame input into the bin-by-bin layout of PlainMap.
            for (std::size_t frame = 0; frame < frames; ++frame) map.at(0, bin, frame) = features[frame * bins + bin] - mean;
        }
        map = relu(norm(convolution(map, "conv1", 1), "bn1"));
        // The network's depth is found by asking for tensor names until one is missing, for stages
        // here and for blocks within a stage below.
        for (std::size_t stage = 1; has("layer" + std::to_string(stage) + ".0.conv1.weight"); ++stage) {
            for (std::size_t block = 0; has("layer" + std::to_string(stage) + "." + std::to_string(block) + ".conv1.weight");
                 ++block) {
                // this-> is needed because the loop variable hides the method of the same name.
                // The first block of each stage after the first halves bins and frames; the others
                // keep the size.
                map = this->block(map, "layer" + std::to_string(stage) + "." + std::to_string(block),
                                  stage > 1 && block == 0 ? 2 : 1);
            }
        }
        // For 80 bins three halvings leave 10, and with 32 channels the pooling yields 2 × 32 × 10
        // = 640 values, the projection's input width.
        const auto statistics = pool(map);
        const auto& weight = tensor("seg_1.weight");
        const auto& bias = tensor("seg_1.bias").floats;
        // Starts from the bias and adds the matrix product onto it; the bias also sets the output
        // length.
        std::vector<double> output(bias.begin(), bias.end());
        for (std::size_t out = 0; out < output.size(); ++out)
            for (std::size_t in = 0; in < statistics.size(); ++in)
                output[out] += weight.floats[out * statistics.size() + in] * statistics[in];
        return output;
    }

private:
    std::map<std::string, SourceTensor> tensors_;
};

// ---- Comparisons.

// The largest difference relative to the largest magnitude of `expected`.
double worstGap(const std::vector<float>& actual, const std::vector<double>& expected) {
    // For expected {2, -4} and actual {2.1, -4} the result is 0.1 / 4 = 0.025. Dividing by one
    // common magnitude keeps expected values near zero from inflating the error. The loop follows
    // the length of `expected`, so `actual` must not be shorter. An all-zero `expected` divides by
    // zero and yields NaN or infinity, which fails the callers' upper bounds.
    double gap = 0, largest = 0;
    for (std::size_t index = 0; index < expected.size(); ++index) {
        gap = std::max(gap, std::fabs(actual[index] - expected[index]));
        largest = std::max(largest, std::fabs(expected[index]));
    }
    return gap / largest;
}

// Compares direction alone and ignores scale, so it complements worstGap instead of replacing it.
double cosine(const std::vector<float>& actual, const std::vector<double>& expected) {
    double dot = 0, left = 0, right = 0;
    for (std::size_t index = 0; index < expected.size(); ++index) {
        dot += actual[index] * expected[index];
        // The cast makes the product a double; two floats would be multiplied in single precision
        // first.
        left += static_cast<double>(actual[index]) * actual[index];
        right += expected[index] * expected[index];
    }
    return dot / std::sqrt(left * right);
}

// Log mel energies as a filter bank gives them: frames of 80 bins around 6 with
// a slope across the bins.
std::vector<float> fbankLike(std::size_t frames, unsigned seed) {
    auto values = testsupport::normalValues(frames * 80, seed, 6.0f, 2.0f);
    // The values run frame after frame, so index % 80 is the bin. The average falls from 6 at bin
    // 0 to 6 - 0.05 × 79 = 2.05 at bin 79, which gives the removal of each bin's mean something to
    // do.
    for (std::size_t index = 0; index < values.size(); ++index) values[index] -= 0.05f * static_cast<float>(index % 80);
    return values;
}

// Holds its objects in static pointers because conversion and loading are costly enough to do once
// per suite. Tests only read the weights and the reference; those that write further files into
// the folder use other names.
class EmbeddingNetworkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testsupport::TemporaryFolder();
        // The same floats arrive in two precisions: the checkpoint's kernels become F16, the
        // archive's stay F32. One reference, read from the checkpoint, can therefore judge both.
        halfWeights_ = converted("resnet.pt", folder_->path()).release();
        fullWeights_ = converted("resnet.npz", folder_->path()).release();
        plain_ = new PlainResNet(tinyResNet() / "resnet.pt");
    }
    static void TearDownTestSuite() {
        // Deletes in reverse order of creation, so the folder goes last, after the weights loaded
        // from files inside it.
        delete plain_;
        delete fullWeights_;
        delete halfWeights_;
        delete folder_;
    }

    // The default of 2000 frames per batch exceeds the single pieces most tests embed; the
    // batching test passes a smaller limit.
    static std::unique_ptr<EmbeddingNetwork> network(const DiarizationWeights& weights,
                                                     Precision precision = Precision::asStored,
                                                     std::size_t batchFrames = 2000) {
        return EmbeddingNetwork::load(weights, {2, precision, batchFrames});
    }

    static testsupport::TemporaryFolder* folder_;
    static DiarizationWeights* halfWeights_;
    static DiarizationWeights* fullWeights_;
    static PlainResNet* plain_;
};

testsupport::TemporaryFolder* EmbeddingNetworkTest::folder_ = nullptr;
DiarizationWeights* EmbeddingNetworkTest::halfWeights_ = nullptr;
DiarizationWeights* EmbeddingNetworkTest::fullWeights_ = nullptr;
PlainResNet* EmbeddingNetworkTest::plain_ = nullptr;

TEST_F(EmbeddingNetworkTest, takesItsStagesChannelsBinsAndDimensionFromTheWeights) {
    for (const auto* weights : {halfWeights_, fullWeights_}) {
        const auto loaded = network(*weights);
        EXPECT_EQ(loaded->blockCounts(), (std::vector<std::size_t>{1, 2, 1, 1}));
        EXPECT_EQ(loaded->stageChannels(), (std::vector<std::size_t>{4, 8, 16, 32}));
        EXPECT_EQ(loaded->bins(), 80u);  // 640 inputs = 2 × 32 channels × 10 bins, halved three times
        EXPECT_EQ(loaded->dimension(), 32u);
        // Nine frames shrink to 5, 3 and 2, since halving rounds up; eight would shrink to 4, 2
        // and 1, and a single frame has no corrected deviation.
        EXPECT_EQ(loaded->minimumFrames(), 9u);  // two frames left after three halvings
    }
}

TEST_F(EmbeddingNetworkTest, eachResidualBlockMatchesThePlainReference) {
    // Stages and blocks count from zero, while the checkpoint's prefixes count stages from one, so
    // stage 1 goes with layer2. The channels are those entering the block, not those leaving it.
    struct Case {
        const char* what;
        std::size_t stage, block;
        const char* prefix;
        std::size_t stride, channels;
    };
    const std::vector<Case> cases = {
        {"the first stage's block: same size, the input as its shortcut", 0, 0, "layer1.0", 1, 4},
        {"a downsampling block: stride 2 and a 1×1 shortcut", 1, 0, "layer2.0", 2, 4},
        {"a later block of a stage: the input as its shortcut", 1, 1, "layer2.1", 1, 8},
    };
    struct File {
        const char* what;
        const DiarizationWeights* weights;
        double tolerance;
    };
    // Rounding to F16 changes a weight by up to 1/2048, about 5e-4 of its value, and this adds up
    // over a block's convolutions; the F32 file leaves only single-precision arithmetic error.
    const std::vector<File> files = {{"F32 file", fullWeights_, 1e-5}, {"F16 file", halfWeights_, 5e-3}};
    for (const auto& file : files) {
        const auto loaded = network(*file.weights);
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(file.what) + ": " + each.what);
            // Odd extents: the halving rounds up, as the upstream padding does.
            FeatureMap input{each.channels, 21, 37, testsupport::normalValues(each.channels * 21 * 37, 3, 0.3f, 1.0f)};
            const auto output = loaded->runBlock(each.stage, each.block, input);
            PlainMap plainInput{input.channels, input.bins, input.frames,
                                std::vector<double>(input.values.begin(), input.values.end())};
            const auto expected = plain_->block(plainInput, each.prefix, each.stride);
            EXPECT_EQ(output.channels, expected.channels);
            EXPECT_EQ(output.bins, expected.bins);
            EXPECT_EQ(output.frames, expected.frames);
            // Stops the test on a size mismatch, because worstGap would otherwise read past the
            // end of a shorter output.
            ASSERT_EQ(output.values.size(), expected.values.size());
            EXPECT_LE(worstGap(output.values, expected.values), file.tolerance);
        }
    }
}

TEST_F(EmbeddingNetworkTest, convolutionsInWinogradsFormMatchThePlainReference) {
    // Winograd's form from 8 input channels: the tiny network's later stages
    // (its real size starts at 32), in 2×2 tiles for the F32 weights, 4×4 for
    // the F16 ones; a downsampling block keeps the direct form.
    struct File {
        const char* what;
        const DiarizationWeights* weights;
        double tolerance;
    };
    for (const auto& file : std::vector<File>{{"F32 file", fullWeights_, 1e-5}, {"F16 file", halfWeights_, 5e-3}}) {
        SCOPED_TRACE(file.what);
        // The final 8 is the number of input channels from which Winograd's form is used. With the
        // usual threshold this tiny network would hardly exercise it.
        EmbeddingNetwork::Options options{2, Precision::asStored, 1000, 8};
        const auto loaded = EmbeddingNetwork::load(*file.weights, options);
        // Each row gives stage, block, prefix, stride and input channels. The plain rows are
        // chosen so that the middle one keeps its size at 8 channels and the outer two downsample.
        for (const auto& [stage, block, prefix, stride, channels] :
             std::vector<std::tuple<std::size_t, std::size_t, const char*, std::size_t, std::size_t>>{
                 {1, 0, "layer2.0", 2, 4}, {1, 1, "layer2.1", 1, 8}, {2, 0, "layer3.0", 2, 8}}) {
            SCOPED_TRACE(prefix);
            FeatureMap input{channels, 21, 37, testsupport::normalValues(channels * 21 * 37, 3, 0.3f, 1.0f)};
            const auto output = loaded->runBlock(stage, block, input);
            const PlainMap plainInput{input.channels, input.bins, input.frames,
                                      std::vector<double>(input.values.begin(), input.values.end())};
            const auto expected = plain_->block(plainInput, prefix, stride);
            ASSERT_EQ(output.values.size(), expected.values.size());
            EXPECT_LE(worstGap(output.values, expected.values), file.tolerance);
        }
        // Runs the whole network too, as the blocks above leave out the stem, the last stage and
        // the projection. The frame count is odd and shrinks to 79, 40 and 20.
        const auto features = fbankLike(157, 9);
        const auto embedding = loaded->embed({features});
        ASSERT_EQ(embedding.size(), 1u);
        EXPECT_LE(worstGap(embedding[0], plain_->embedding(features, 80)), file.tolerance);
    }
}

TEST_F(EmbeddingNetworkTest, statisticsPoolingGivesEachRowsMeanThenItsCorrectedDeviation) {
    struct Case {
        std::size_t channels, bins, frames;
    };
    // Two frames: the fewest; far from zero means: the deviation comes from the differences.
    for (const auto& each : std::vector<Case>{{1, 1, 2}, {3, 5, 7}, {8, 10, 130}}) {
        SCOPED_TRACE(std::to_string(each.channels) + "×" + std::to_string(each.bins) + "×" + std::to_string(each.frames));
        FeatureMap map{each.channels, each.bins, each.frames,
                       testsupport::normalValues(each.channels * each.bins * each.frames, 5, 40.0f, 3.0f)};
        // Called directly, without a network, so an error here points to the pooling and not to
        // the convolutions.
        const auto statistics = StatisticsPooling::compute(map, 2);
        // Same layout on both sides, so the values only need widening to double.
        const PlainMap plain{map.channels, map.bins, map.frames, std::vector<double>(map.values.begin(), map.values.end())};
        const auto expected = PlainResNet::pool(plain);
        ASSERT_EQ(statistics.size(), expected.size());
        const std::size_t rows = each.channels * each.bins;
        for (std::size_t row = 0; row < rows; ++row) {
            // An absolute bound scaled to the means of about 40. A relative one on each row would
            // say the same, as no mean comes near zero here.
            EXPECT_NEAR(statistics[row], expected[row], 1e-5 * 40) << "mean " << row;
            // Relative, and the reason for means so much larger than the spread of about 3:
            // subtracting a squared mean near 1600 from a mean of squares in single precision
            // would lose digits that this bound asks for.
            EXPECT_NEAR(statistics[rows + row], expected[rows + row], 1e-4 * expected[rows + row]) << "deviation " << row;
        }
    }
}

TEST_F(EmbeddingNetworkTest, theWholeNetworkMatchesThePlainReferenceInEachPrecision) {
    const auto features = fbankLike(157, 9);
    const auto expected = plain_->embedding(features, 80);
    struct Case {
        const char* what;
        const DiarizationWeights* weights;
        Precision precision;
        // These two fields share their names with the free functions above without hiding them,
        // since they are reached only through a Case object.
        double worstGap;
        double cosine;
    };
    // The bounds loosen as weights get coarser. Q8_0 packs 32 values into a block, so only rows
    // whose length is a multiple of 32 can take it; the projection's rows of 640 values make 20
    // blocks.
    const std::vector<Case> cases = {
        {"F32 file", fullWeights_, Precision::asStored, 1e-5, 0.9999999},
        {"F16 file", halfWeights_, Precision::asStored, 5e-3, 0.99999},
        {"F32 file held as F16", fullWeights_, Precision::f16, 5e-3, 0.99999},
        {"F32 file held as Q8_0 where rows allow", fullWeights_, Precision::q8_0, 2e-2, 0.9999},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const auto embeddings = network(*each.weights, each.precision)->embed({features});
        ASSERT_EQ(embeddings.size(), 1u);
        ASSERT_EQ(embeddings[0].size(), expected.size());
        const double gap = worstGap(embeddings[0], expected);
        // The gap limits the worst single value, the cosine the direction of the whole vector,
        // which is what speaker embeddings are commonly compared by.
        const double similarity = cosine(embeddings[0], expected);
        EXPECT_LE(gap, each.worstGap);
        EXPECT_GE(similarity, each.cosine);
    }
}

// The network with ggml's own convolutions (im2col and mul_mat) in place of
// the custom ones (Winograd's form and the panels): the same embedding within
// 1e-4 of its largest value, in each precision.
TEST_F(EmbeddingNetworkTest, ggmlsConvolutionsGiveTheCustomOnesEmbedding) {
    const auto features = fbankLike(157, 11);
    for (const auto precision : {Precision::asStored, Precision::f16, Precision::q8_0}) {
        SCOPED_TRACE(static_cast<int>(precision));
        const auto custom = EmbeddingNetwork::load(*fullWeights_, {2, precision, 2000})->embed({features});
        // Options are filled by position, so the Winograd threshold of 32 has to be written out to
        // reach the convolution form behind it.
        const auto ggml = EmbeddingNetwork::load(*fullWeights_, {2, precision, 2000, 32, EmbeddingNetwork::ConvolutionForm::ggml})
                              ->embed({features});
        ASSERT_EQ(ggml.size(), 1u);
        ASSERT_EQ(ggml[0].size(), custom[0].size());
        // The custom result serves as the yardstick and is widened to double only to fit worstGap.
        // Both networks hold weights of the same precision, so rounding of the weights cancels out
        // and the bound can be tighter than against the plain reference.
        EXPECT_LE(worstGap(ggml[0], std::vector<double>(custom[0].begin(), custom[0].end())), 1e-4);
    }
}

TEST_F(EmbeddingNetworkTest, piecesOfEqualLengthComputedTogetherGiveWhatEachGivesAlone) {
    std::vector<std::vector<float>> features;
    unsigned seed = 20;
    // Equal lengths are scattered and each piece has its own seed, so results returned in grouped
    // order, or swapped between pieces of one length, would show up. Nine frames is the shortest
    // piece allowed.
    for (const std::size_t frames : {120, 97, 120, 120, 9, 97}) features.push_back(fbankLike(frames, seed++));
    // The spans only point into `features`, which must stay alive and unchanged until the last
    // embed call.
    std::vector<std::span<const float>> pieces(features.begin(), features.end());
    // At most 250 frames a graph: the three pieces of 120 frames are computed two and one.
    const auto loaded = network(*fullWeights_, Precision::asStored, 250);
    const auto together = loaded->embed(pieces);
    ASSERT_EQ(together.size(), pieces.size());
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        SCOPED_TRACE(index);
        const auto alone = loaded->embed({pieces[index]});
        // Much tighter than the comparisons with the reference: the same network with the same
        // weights computes both sides, so only the grouping differs.
        EXPECT_LE(worstGap(together[index], std::vector<double>(alone[0].begin(), alone[0].end())), 1e-6);
    }
    // No pieces is a valid request with an empty answer, not an error.
    EXPECT_TRUE(loaded->embed({}).empty());
}

TEST_F(EmbeddingNetworkTest, refusesPiecesItCannotEmbed) {
    const auto loaded = network(*halfWeights_);
    const auto good = fbankLike(50, 4);
    const auto partial = fbankLike(50, 4);
    // One value short of 50 frames: 3999 values are 49 whole frames and 79 values of another.
    const std::span<const float> cut(partial.data(), partial.size() - 1);
    const auto shortPiece = fbankLike(8, 4);
    struct Case {
        const char* what;
        std::vector<std::span<const float>> pieces;
        std::string message;
    };
    // The bad piece stands second in one case and first in the other, so one unusable piece must
    // refuse the call wherever it stands.
    const std::vector<Case> cases = {
        {"a partial frame", {good, cut}, "A piece of speech for the speaker embedding ends inside a frame."},
        {"eight frames", {shortPiece, good}, "A piece of speech for the speaker embedding has fewer than 9 frames."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(testsupport::thrownMessage([&] { loaded->embed(each.pieces); }), each.message);
    }
}

TEST_F(EmbeddingNetworkTest, refusesWeightsThatDoNotFitTogether) {
    struct Case {
        const char* file;
        std::string message;
    };
    // Without its shortcut, layer2.0 would have to add 4 channels to 8. The projection's width has
    // to be a multiple of 2 × 32 = 64 to give a whole number of bins, and 643 leaves 3 over.
    const std::vector<Case> cases = {
        {"no-shortcut.pt",
         "The converted speaker weights hold a block embedding.resnet.layer2.0 whose tensors do not fit together."},
        {"mismatched.pt",
         "The converted speaker weights hold a block embedding.resnet.layer2.1 whose tensors do not fit together."},
        {"wide-projection.pt",
         "The converted speaker weights hold embedding.resnet.seg_1.weight in an unexpected shape."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.file);
        // Stays outside the checked lambda: converting and loading these files must succeed, as
        // the misfit is noticed only when a network is built from them.
        const auto weights = converted(each.file, folder_->path());
        EXPECT_EQ(testsupport::thrownMessage([&] { network(*weights); }), each.message);
    }
    // The same tensors under another role: no embedding model at all.
    const auto source = tinyResNet() / "resnet.npz";
    // The role becomes the first part of each tensor name, so these tensors are stored as
    // segmentation.resnet and so on, and a lookup under embedding finds nothing.
    DiarizationWeightsConverter::convert({{"segmentation", source, Format::numpyArchive}}, folder_->path() / "other.gguf",
                                         testsupport::testEnv());
    const auto weights = DiarizationWeights::load(folder_->path() / "other.gguf",
                                                  {{"segmentation", SHA256::hex(testsupport::readFileBytes(source))}});
    EXPECT_EQ(testsupport::thrownMessage([&] { network(*weights); }),
              "The converted speaker weights have no tensor embedding.resnet.conv1.weight.");
}

}  // namespace EmbeddingNetworkTests
}  // namespace auren

