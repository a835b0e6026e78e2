/*
 * Rebuilds a residual network from the converted weights and turns pieces of speech features into
 * one embedding each. load() derives the architecture from the tensors that are present and from
 * their shapes: stages, blocks, channels, feature bins and embedding size. embed() checks the
 * pieces, groups them by length and passes batches to embedBatch(), which runs stem, stages,
 * statistics pooling and the final projection in a fresh graph. runBlock() runs a single block on
 * its own. The weights sit in a store that the network owns and that the graphs refer to.
 */
#include "AurenDiarization/Engine/EmbeddingNetwork.hpp"

#include <algorithm>
#include <map>
#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/StatisticsPooling.hpp"

#include <ggml.h>

namespace auren {

namespace {

// The embedding model's tensors in the converted file: its role, then the
// upstream names ("resnet.layer1.0.conv1.weight").
constexpr const char* embeddingRoot = "embedding.resnet.";

// More stages than any ResNet has; keeps the bins' doubling per stage finite.
constexpr std::size_t embeddingMostStages = 8;

AurenError embeddingShapeRefusal(const std::string& name) {
    return AurenError::invalidInput("The converted speaker weights hold " + name + " in an unexpected shape.");
}

}  // namespace

EmbeddingNetwork::EmbeddingNetwork(Options options, std::unique_ptr<EmbeddingWeightStore> store)
    : options_(options), store_(std::move(store)) {}

EmbeddingNetwork::~EmbeddingNetwork() = default;

// Reads layers in the order data passes through them, because each block is loaded with the
// channel count the one before it puts out. An exception on the way discards the half-built
// network together with its store.
std::unique_ptr<EmbeddingNetwork> EmbeddingNetwork::load(const DiarizationWeights& weights, Options options) {
    std::unique_ptr<EmbeddingNetwork> network(
        new EmbeddingNetwork(options, std::make_unique<EmbeddingWeightStore>(
                                            options.precision, options.winogradChannels, options.convolutions)));
    EmbeddingWeightStore& store = *network->store_;
    const std::string root = embeddingRoot;
    network->stem_ = FoldedConvolution::load(weights, root + "conv1", root + "bn1", 1, store);
    // The features enter as a single channel, so a stem expecting more could not take them; its
    // kernel size must be 3.
    if (network->stem_.inputChannels != 1 || network->stem_.size != 3) throw embeddingShapeRefusal(root + "conv1.weight");
    auto channels = network->stem_.outputChannels;
    // A stage exists if its first block has a first convolution. The inner loop asks for the same
    // tensor at index 0, so a stage that is added has at least one block, which stageChannels()
    // relies on.
    for (std::size_t stage = 1; weights.tensor(root + "layer" + std::to_string(stage) + ".0.conv1.weight"); ++stage) {
        if (stage > embeddingMostStages) throw embeddingShapeRefusal(root + "layer" + std::to_string(stage));
        const std::string layer = root + "layer" + std::to_string(stage) + ".";
        std::vector<ResidualBlock> blocks;
        for (std::size_t index = 0; weights.tensor(layer + std::to_string(index) + ".conv1.weight"); ++index) {
            // The first block of each stage after the first halves frames and bins; the others
            // keep the resolution.
            const int stride = stage > 1 && index == 0 ? 2 : 1;
            blocks.push_back(ResidualBlock::load(weights, layer + std::to_string(index), channels, stride, store));
            channels = blocks.back().outputChannels();
        }
        network->stages_.push_back(std::move(blocks));
    }
    if (network->stages_.empty()) {
        throw AurenError::invalidInput("The converted speaker weights have no tensor " + root + "layer1.0.conv1.weight.");
    }

    const std::string projectionName = root + "seg_1.weight";
    auto projection = weights.tensorData(projectionName);
    if (!projection) throw AurenError::invalidInput("The converted speaker weights have no tensor " + projectionName + ".");
    const auto& extents = projection->shape;
    // Inputs: the means and deviations of every channel and bin left after the stages.
    if (extents.size() != 2 || extents[1] % (2 * channels) != 0) throw embeddingShapeRefusal(projectionName);
    const auto pooledBins = static_cast<std::size_t>(extents[1] / (2 * channels));
    // Undoes the halving of each stage after the first. With 256 channels, four stages and 5120
    // inputs, 5120 / 512 leaves 10 bins after the stages, and 10 << 3 gives 80 bins per input
    // frame.
    network->bins_ = pooledBins << (network->stages_.size() - 1);
    network->dimension_ = static_cast<std::size_t>(extents[0]);
    const std::string biasName = root + "seg_1.bias";
    auto bias = weights.tensorData(biasName);
    if (!bias) throw AurenError::invalidInput("The converted speaker weights have no tensor " + biasName + ".");
    if (bias->shape != std::vector<std::int64_t>{extents[0]}) throw embeddingShapeRefusal(biasName);
    // The extents go in innermost first, the reverse of the stored shape, so that ggml multiplies
    // along the projection's inputs.
    network->projection_ = store.matrix(std::move(projection->values), extents[1], extents[0], projection->type == "F16");
    network->projectionBias_ = store.vector(std::move(bias->values));
    // Comes after the stem, the blocks and the projection have all handed their weights to the
    // store.
    store.finish();
    return network;
}

std::size_t EmbeddingNetwork::minimumFrames() const noexcept {
    // One frame more than the total stride of the stages: with four stages, 2^3 + 1 = 9. load()
    // refuses a network without stages, so the subtraction cannot wrap.
    return (std::size_t{1} << (stages_.size() - 1)) + 1;
}

std::vector<std::size_t> EmbeddingNetwork::blockCounts() const {
    std::vector<std::size_t> counts;
    for (const auto& stage : stages_) counts.push_back(stage.size());
    return counts;
}

std::vector<std::size_t> EmbeddingNetwork::stageChannels() const {
    std::vector<std::size_t> channels;
    for (const auto& stage : stages_) channels.push_back(static_cast<std::size_t>(stage.back().outputChannels()));
    return channels;
}

std::vector<std::vector<float>> EmbeddingNetwork::embed(const std::vector<std::span<const float>>& pieces) const {
    return embed(pieces, options_.threads);
}

// Returns the embeddings in the order of `pieces`, whatever order they are computed in. A thread
// count of zero or less selects the one from the options.
std::vector<std::vector<float>> EmbeddingNetwork::embed(const std::vector<std::span<const float>>& pieces,
                                                        int threads) const {
    if (threads <= 0) threads = options_.threads;
    // All pieces are checked before any is computed. An empty piece passes the first test but
    // fails the second, so the frame count used as a divisor below is never zero.
    for (const auto& piece : pieces) {
        if (piece.size() % bins_ != 0) {
            throw AurenError::invalidInput("A piece of speech for the speaker embedding ends inside a frame.");
        }
        if (piece.size() / bins_ < minimumFrames()) {
            throw AurenError::invalidInput("A piece of speech for the speaker embedding has fewer than " +
                                           std::to_string(minimumFrames()) + " frames.");
        }
    }
    // A batch is one tensor with a single frame extent, so only pieces of equal length can share
    // it.
    std::map<std::size_t, std::vector<std::size_t>> byLength;
    for (std::size_t index = 0; index < pieces.size(); ++index) byLength[pieces[index].size()].push_back(index);
    std::vector<std::vector<float>> embeddings(pieces.size());
    for (const auto& [size, indices] : byLength) {
        // Limits a batch by its total frames. With batchFrames at 1000, pieces of 300 frames go
        // three to a graph, while a piece of 2000 frames gives 0 and is raised to 1, so it still
        // runs alone.
        const std::size_t perGraph = std::max<std::size_t>(1, options_.batchFrames / (size / bins_));
        for (std::size_t start = 0; start < indices.size(); start += perGraph) {
            const std::vector<std::size_t> batch(indices.begin() + static_cast<std::ptrdiff_t>(start),
                                                 indices.begin() + static_cast<std::ptrdiff_t>(
                                                                       std::min(indices.size(), start + perGraph)));
            auto computed = embedBatch(pieces, batch, threads);
            // `batch` holds positions in `pieces`, which puts each result back in its caller's
            // slot.
            for (std::size_t index = 0; index < batch.size(); ++index) embeddings[batch[index]] = std::move(computed[index]);
        }
    }
    return embeddings;
}

// Expects a batch that is not empty and whose pieces all have the same length, as embed() groups
// them; the frame count is taken from the first one.
std::vector<std::vector<float>> EmbeddingNetwork::embedBatch(const std::vector<std::span<const float>>& pieces,
                                                             const std::vector<std::size_t>& batch, int threads) const {
    const std::size_t frames = pieces[batch.front()].size() / bins_;
    // Frames innermost (the one channel's values of each position in turn),
    // each bin's mean over its piece removed.
    std::vector<float> input(frames * bins_ * batch.size());
    for (std::size_t slot = 0; slot < batch.size(); ++slot) {
        const auto& piece = pieces[batch[slot]];
        for (std::size_t bin = 0; bin < bins_; ++bin) {
            double sum = 0;
            for (std::size_t frame = 0; frame < frames; ++frame) sum += piece[frame * bins_ + bin];
            const double mean = sum / static_cast<double>(frames);
            // Turns frame-by-frame input into one run of frames per bin. With 80 bins and 200
            // frames, bin 2 of the second piece starts at (1 * 80 + 2) * 200 = 16400.
            float* row = input.data() + (slot * bins_ + bin) * frames;
            for (std::size_t frame = 0; frame < frames; ++frame) {
                row[frame] = static_cast<float>(piece[frame * bins_ + bin] - mean);
            }
        }
    }
    EngineGraph graph(graphOptions());
    lm_ggml_context* context = graph.context();
    lm_ggml_tensor* activations = graph.input(std::move(input), {1, static_cast<std::int64_t>(frames),
                                                                  static_cast<std::int64_t>(bins_),
                                                                  static_cast<std::int64_t>(batch.size())});
    lm_ggml_set_name(activations, "features");
    activations = stem_.apply(graph, activations, "conv1", true);
    for (std::size_t stage = 0; stage < stages_.size(); ++stage) {
        for (std::size_t block = 0; block < stages_[stage].size(); ++block) {
            activations = stages_[stage][block].apply(graph, activations,
                                                      "layer" + std::to_string(stage + 1) + "." + std::to_string(block));
        }
    }
    // Channels outermost for the pooling: (frames', bins', channels, pieces).
    activations = lm_ggml_set_name(lm_ggml_cont(context, lm_ggml_permute(context, activations, 2, 0, 1, 3)),
                                   "pool.input");
    lm_ggml_tensor* pooled = StatisticsPooling::apply(context, activations);
    // Yields dimension_ values per piece, and the addition below repeats the bias for each piece.
    lm_ggml_tensor* projected = lm_ggml_set_name(lm_ggml_mul_mat(context, projection_, pooled), "seg_1.product");
    lm_ggml_tensor* output = lm_ggml_set_name(lm_ggml_add(context, projected, projectionBias_), "seg_1");
    graph.compute({output}, threads);
    // Read while the graph is still alive. The embeddings lie one after another, so that of piece
    // `slot` begins at slot * dimension_.
    const auto values = EngineGraph::read(output);
    std::vector<std::vector<float>> embeddings;
    for (std::size_t slot = 0; slot < batch.size(); ++slot) {
        const auto first = values.begin() + static_cast<std::ptrdiff_t>(slot * dimension_);
        embeddings.emplace_back(first, first + static_cast<std::ptrdiff_t>(dimension_));
    }
    return embeddings;
}

// Runs one block with the network's own weights on a given feature map, without the mean removal,
// stem or pooling. Stage and block count from 0, whereas the tensor names count stages from 1.
FeatureMap EmbeddingNetwork::runBlock(std::size_t stage, std::size_t block, const FeatureMap& input) const {
    if (stage >= stages_.size() || block >= stages_[stage].size()) {
        throw AurenError::invalidInput("The speaker embedding network has no such block.");
    }
    const ResidualBlock& chosen = stages_[stage][block];
    // The values must fill the map exactly, and the channels must match the block's first
    // convolution; zero frames or bins are refused.
    if (static_cast<std::int64_t>(input.channels) != chosen.first.inputChannels || input.frames == 0 ||
        input.bins == 0 || input.values.size() != input.channels * input.bins * input.frames) {
        throw AurenError::invalidInput("The speaker embedding was given features of the wrong size.");
    }
    EngineGraph graph(graphOptions());
    lm_ggml_tensor* activations = graph.input(std::span<const float>(input.values), {static_cast<std::int64_t>(input.frames),
                                                             static_cast<std::int64_t>(input.bins),
                                                             static_cast<std::int64_t>(input.channels), 1});
    lm_ggml_context* context = graph.context();
    // Channels innermost inside the network, outermost in a feature map.
    activations = lm_ggml_cont(context, lm_ggml_permute(context, activations, 1, 2, 0, 3));
    lm_ggml_set_name(activations, "block.input");
    lm_ggml_tensor* output = chosen.apply(graph, activations, "layer" + std::to_string(stage + 1) + "." + std::to_string(block));
    output = lm_ggml_set_name(lm_ggml_cont(context, lm_ggml_permute(context, output, 2, 0, 1, 3)), "block.output");
    FeatureMap result;
    // The extents are known once the graph is described, before it is computed. They are taken
    // from the output because a block with stride 2 returns fewer frames and bins than it was
    // given.
    result.frames = static_cast<std::size_t>(output->ne[0]);
    result.bins = static_cast<std::size_t>(output->ne[1]);
    result.channels = static_cast<std::size_t>(output->ne[2]);
    graph.compute({output}, options_.threads);
    result.values = EngineGraph::read(output);
    return result;
}

// Shared by embedBatch() and runBlock(), so both have the same node limit and report failures in
// the same words.
EngineGraph::Options EmbeddingNetwork::graphOptions() {
    // Room for the largest network's graph: a ResNet of some forty blocks.
    return {.nodes = 4096,
            .failures = {.noMemory = "The speaker embedding could not be computed (not enough memory).",
                         .notComputed = "The speaker embedding could not be computed.",
                         .wrongSize = "The speaker embedding was given features of the wrong size."}};
}

}  // namespace auren
