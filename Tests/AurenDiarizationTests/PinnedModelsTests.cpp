/*
 * Compares the pinned model list with literal names, sizes and hashes, so a changed pin fails here
 * until the expectation is changed as well. The values derived from the list are then checked
 * against it.
 */
#include "AurenDiarization/PinnedModels.hpp"

#include <gtest/gtest.h>

#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenDiarization/Engine/PinnedWeightSources.hpp"
#include "AurenDiarization/ModelTreeDigest.hpp"

namespace auren {
namespace PinnedModelsTests {

// The files of pyannote/speaker-diarization-community-1 as published at the
// pinned commit, each one a file the engine is converted from.
TEST(PinnedModels, AreTheCommunityPipelinesFilesAtThePinnedCommit) {
    EXPECT_EQ(DiarizationModels::repository, "pyannote/speaker-diarization-community-1");
    EXPECT_EQ(DiarizationModels::revision, "3533c8cf8e369892e6b79ff1bf80f7b0286a54ee");
    // The name is the repository's last path part, an @ and the first 12 digits of the revision.
    EXPECT_EQ(DiarizationModels::folderName(), "speaker-diarization-community-1@3533c8cf8e36");
    const std::vector<PinnedFile> expected{
        {"embedding/pytorch_model.bin", 26646242, "6f10ff60898a1d185fa22e1d11e0bfa8a92efec811f11bca48cb8cafebefd929", ""},
        {"plda/plda.npz", 133852, "9b77bcd840692710dd3496f62ecfeed8d8e5f002fd991b785079b244eab7d255", ""},
        {"plda/xvec_transform.npz", 134376, "325f1ce8e48f7e55e9c8aa47e05d2766b7c48c4b25b8de8dd751e7a4cc5fbe8f", ""},
        {"segmentation/pytorch_model.bin", 5906507, "7ad24338d844fb95985486eb1a464e32d229f6d7a03c9abe60f978bacf3f816e",
         ""},
    };
    EXPECT_EQ(PinnedModels::files(), expected);
    // The stored digest is recomputed from the list, so the two must change together.
    EXPECT_EQ(ModelTreeDigest::digest(PinnedModels::files()), PinnedModels::treeDigest);
    EXPECT_EQ(PinnedWeightSources::expectedSources(PinnedModels::files()).size(), PinnedWeightSources::table().size());
    // The four sizes add up to 32,820,977 bytes, which rounds to 33 million.
    EXPECT_EQ(DiarizationModels::downloadSizeText(), "about 33 MB");
}

}  // namespace PinnedModelsTests
}  // namespace auren
