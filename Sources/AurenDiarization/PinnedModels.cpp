/*
 * Holds the pinned file list as one static vector, built on the first call and shared by reference
 * with the callers.
 */
#include "AurenDiarization/PinnedModels.hpp"

namespace auren::PinnedModels {

const std::vector<PinnedFile>& files() {
    // Changing an entry changes the list's digest, so treeDigest in the header must change with
    // it.
    static const std::vector<PinnedFile> pinned{
        {"embedding/pytorch_model.bin", 26646242, "6f10ff60898a1d185fa22e1d11e0bfa8a92efec811f11bca48cb8cafebefd929", ""},
        {"plda/plda.npz", 133852, "9b77bcd840692710dd3496f62ecfeed8d8e5f002fd991b785079b244eab7d255", ""},
        {"plda/xvec_transform.npz", 134376, "325f1ce8e48f7e55e9c8aa47e05d2766b7c48c4b25b8de8dd751e7a4cc5fbe8f", ""},
        {"segmentation/pytorch_model.bin", 5906507, "7ad24338d844fb95985486eb1a464e32d229f6d7a03c9abe60f978bacf3f816e",
         ""},
    };
    return pinned;
}

}  // namespace auren::PinnedModels
