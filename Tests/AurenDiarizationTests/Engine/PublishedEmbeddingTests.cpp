/*
 * Runs the published layout from end to end: a Python script writes random weights, input features
 * and float64 results, the converter and loader bring the weights into the engine, and the
 * engine's output is held against the script's. The stages are chained, so the projections start
 * from the engine's own embeddings and the scores from its own projections. An error in the
 * network therefore also shows in the later comparisons. publishedFiles() runs the script and
 * relativeGap() measures the embeddings and projections.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"
#include "AurenDiarization/Engine/EmbeddingNetwork.hpp"
#include "AurenDiarization/Engine/NpzArchive.hpp"
#include "AurenDiarization/Engine/PinnedWeightSources.hpp"
#include "AurenDiarization/Engine/PldaTransform.hpp"
#include "Engine/EngineTestSupport.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TestEnv.hpp"

// The speaker-embedding network and its back end on weights in the layout
// the speaker pipeline publishes (the WeSpeaker ResNet34 of
// embedding/pytorch_model.bin, plda/xvec_transform.npz, plda/plda.npz), with
// random values, against a float64 pass that NumPy computes from the same
// files without torch and without the engine
// (Tests/Tools/resnet_embedding_reference.py).

namespace auren {
namespace PublishedEmbeddingTests {

namespace fs = std::filesystem;

// The files the script writes, once per test process.
const fs::path& publishedFiles() {
    // Static, so the folder outlives the test that first asks for it. It is declared before
    // `written`, whose initializer needs its path.
    static const testsupport::TemporaryFolder folder;
    // The initializer runs the script on the first call only. If it throws, the variable stays
    // uninitialized and the next call tries again.
    static const bool written = [] {
        testsupport::ChildProcess python(
            "/usr/bin/python3",
            {"-B", std::string(AUREN_TEST_FIXTURES_DIR) + "/../Tools/resnet_embedding_reference.py", folder.path().string()});
        python.closeInput();
        // The output is drained before waiting; a child that fills its pipe would otherwise block
        // and never exit.
        python.readAll();
        if (python.wait() != 0) throw std::runtime_error("resnet_embedding_reference.py failed");
        return true;
    }();
    (void)written;
    return folder.path();
}

// The largest difference relative to the largest magnitude of `expected`.
double relativeGap(std::span<const double> got, std::span<const float> expected) {
    double gap = 0, largest = 0;
    for (std::size_t index = 0; index < expected.size(); ++index) {
        gap = std::max(gap, std::fabs(got[index] - static_cast<double>(expected[index])));
        largest = std::max(largest, std::fabs(static_cast<double>(expected[index])));
    }
    return gap / largest;
}

TEST(PublishedEmbedding, TheResNetAndThePldaScoresMatchAFloat64PassOutsideTheEngine) {
    const fs::path& files = publishedFiles();
    using Format = DiarizationWeightSource::Format;
    const std::vector<DiarizationWeightSource> sources{
        {"embedding", files / "embedding.pt", Format::torchCheckpoint},
        {"plda", files / "plda.npz", Format::numpyArchive},
        {"xvector", files / "xvec_transform.npz", Format::numpyArchive}};
    std::map<std::string, std::string> digests;
    for (const auto& source : sources) digests[source.role] = SHA256::hex(testsupport::readFileBytes(source.file));
    testsupport::TemporaryFolder folder;
    // Half precision can move a value by about 5e-4 of itself, more than the 1e-4 allowed below,
    // so the matrices are kept out of it.
    DiarizationWeightsConverter::convert(sources, folder / "f32.gguf", testsupport::testEnv(), {.halfMatrices = false});
    const auto weights = DiarizationWeights::load(folder / "f32.gguf", digests);
    const auto network = EmbeddingNetwork::load(*weights, {.threads = 2});
    EXPECT_EQ(network->blockCounts(), (std::vector<std::size_t>{3, 4, 6, 3}));
    EXPECT_EQ(network->stageChannels(), (std::vector<std::size_t>{32, 64, 128, 256}));
    // These assertions stop the test because the slices below count on 256 values per embedding.
    ASSERT_EQ(network->bins(), 80U);
    ASSERT_EQ(network->dimension(), 256U);

    const auto reference = NpzArchive::read(files / "reference.npz");
    // The spans view the arrays inside `reference`, which therefore has to stay alive until
    // embed() has returned.
    std::vector<std::span<const float>> pieces;
    for (int index = 0; index < 3; ++index) pieces.emplace_back(reference.at("features_" + std::to_string(index)).floats);
    const auto embeddings = network->embed(pieces);
    ASSERT_EQ(embeddings.size(), 3U);
    const auto& expected = reference.at("embeddings").floats;
    std::vector<std::vector<double>> widened;
    for (std::size_t piece = 0; piece < 3; ++piece) {
        widened.emplace_back(embeddings[piece].begin(), embeddings[piece].end());
        // The three reference embeddings lie end to end: piece 2 covers values 512 to 767.
        const double gap = relativeGap(widened[piece], std::span<const float>(expected).subspan(piece * 256, 256));
        std::cout << "embedding " << piece << ": " << gap << " relative to float64" << std::endl;
        EXPECT_LT(gap, 1e-4) << piece;
    }

    // The same weights object serves the network and the back end; only the role names tell their
    // arrays apart.
    const auto plda = PldaTransform::fromWeights(*weights, "xvector", "plda");
    const auto projected = plda.project(widened);
    const auto& expectedProjected = reference.at("projected").floats;
    const auto& expectedScores = reference.at("scores").floats;
    for (std::size_t first = 0; first < 3; ++first) {
        EXPECT_LT(relativeGap(projected[first], std::span<const float>(expectedProjected).subspan(first * 128, 128)),
                  1e-4)
            << first;
        // All nine pairs, both orders and each piece with itself. The reference is stored by rows,
        // so pair (1, 2) is at 1 * 3 + 2 = 5.
        for (std::size_t second = 0; second < 3; ++second) {
            const double want = expectedScores[first * 3 + second];
            const double got = plda.score(projected[first], projected[second]);
            std::cout << "PLDA score " << first << "-" << second << ": " << got << ", float64 " << want << std::endl;
            // The tolerance scales with the score itself, so a score close to zero is held to a
            // proportionally smaller error.
            EXPECT_LT(std::fabs(got - want), 1e-4 * std::fabs(want)) << first << " " << second;
        }
    }
}

}  // namespace PublishedEmbeddingTests
}  // namespace auren

