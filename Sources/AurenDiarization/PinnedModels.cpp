#include "AurenDiarization/PinnedModels.hpp"

namespace auren::PinnedModels {

const std::vector<PinnedFile>& files() {
    static const std::vector<PinnedFile> pinned;
    return pinned;
}

}  // namespace auren::PinnedModels
