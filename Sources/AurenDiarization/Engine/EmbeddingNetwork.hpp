#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "AurenDiarization/Engine/EmbeddingWeightStore.hpp"
#include "AurenDiarization/Engine/FeatureMap.hpp"
#include "AurenDiarization/Engine/FoldedConvolution.hpp"
#include "AurenDiarization/Engine/ResidualBlock.hpp"
#include "AurenGgml/EngineGraph.hpp"

namespace auren {

class DiarizationWeights;

// The speaker-embedding network (WeSpeaker's ResNet34 as pyannote wraps it)
// on ggml: log mel filter-bank frames of one piece of speech in, each bin's
// mean over the piece removed, a 3×3 convolution stem, stages of basic
// residual blocks (the first block of every stage after the first halving
// frames and bins), statistics pooling over the frames and one linear layer
// to the embedding. Batch norms are folded into the convolutions at load.
// The convolutions are operations of the engine's own, in F32 with channels
// innermost (FoldedConvolution): the 3×3 ones of stride 1 over enough
// channels in Winograd's form, the others reading their input in place.
//
// Every extent comes from the converted weights ("embedding.resnet.*"): the
// channels of each convolution, the blocks of each stage ("layer<s>.<b>",
// counted until one is missing), the bins per frame (the linear layer's
// inputs are twice the last stage's channels times the bins left after the
// stages) and the embedding's dimension. Weights that do not fit together
// are refused at load (AurenError::invalidInput, one sentence naming the
// tensor); the caller reports that as the models' load failure.
//
// A loaded network is read-only: `embed` may run on several threads at once.
class EmbeddingNetwork {
public:
    using Precision = EmbeddingWeightStore::Precision;
    using ConvolutionForm = EmbeddingWeightStore::ConvolutionForm;

    struct Options {
        // Threads of each computation.
        int threads = 1;
        Precision precision = Precision::asStored;
        // Pieces of equal length are computed together, at most this many
        // frames in one graph (one piece at least); 1000 frames keep a graph's
        // memory at that of one 10 s piece.
        std::size_t batchFrames = 1000;
        // 3×3 convolutions of stride 1 over at least this many input
        // channels run in Winograd's form (WinogradConvolution); over fewer,
        // its transforms cost more than the products it saves.
        std::size_t winogradChannels = 32;
        // The convolutions as the engine's own operations or ggml's (im2col
        // and mul_mat in F32); the custom ones are the faster
        // (FoldedConvolution::apply gives the figures).
        ConvolutionForm convolutions = ConvolutionForm::custom;
    };

    static std::unique_ptr<EmbeddingNetwork> load(const DiarizationWeights& weights, Options options);
    EmbeddingNetwork(const EmbeddingNetwork&) = delete;
    EmbeddingNetwork& operator=(const EmbeddingNetwork&) = delete;
    ~EmbeddingNetwork();

    // Filter-bank bins per frame.
    std::size_t bins() const noexcept { return bins_; }
    // Values per embedding.
    std::size_t dimension() const noexcept { return dimension_; }
    // The fewest frames a piece may have: the pooling needs two frames left
    // after the stages' halvings.
    std::size_t minimumFrames() const noexcept;
    // Blocks per stage and each stage's channels.
    std::vector<std::size_t> blockCounts() const;
    std::vector<std::size_t> stageChannels() const;
    // Bytes the network's weights take in memory.
    std::size_t weightBytes() const noexcept { return store_->bytes(); }

    // One embedding per piece, in order. A piece is frames of `bins()` values
    // each, frame after frame (KaldiFbank's rows). A piece with a partial
    // frame or fewer than `minimumFrames()` frames is refused
    // (AurenError::invalidInput) before anything is computed.
    std::vector<std::vector<float>> embed(const std::vector<std::span<const float>>& pieces) const;
    // The same on `threads` threads (the options' when 0 or less).
    std::vector<std::vector<float>> embed(const std::vector<std::span<const float>>& pieces, int threads) const;

    // The graph of one computation of the network (ggml's graph allocator
    // places its tensors) with the network's failures.
    static EngineGraph::Options graphOptions();

    // One residual block (`block` of `stage`, both from 0) on `input`.
    FeatureMap runBlock(std::size_t stage, std::size_t block, const FeatureMap& input) const;

private:
    EmbeddingNetwork(Options options, std::unique_ptr<EmbeddingWeightStore> store);
    std::vector<std::vector<float>> embedBatch(const std::vector<std::span<const float>>& pieces,
                                               const std::vector<std::size_t>& batch, int threads) const;

    Options options_;
    std::unique_ptr<EmbeddingWeightStore> store_;
    FoldedConvolution stem_;
    std::vector<std::vector<ResidualBlock>> stages_;
    lm_ggml_tensor* projection_ = nullptr;
    lm_ggml_tensor* projectionBias_ = nullptr;
    std::size_t bins_ = 0;
    std::size_t dimension_ = 0;
};

}  // namespace auren
