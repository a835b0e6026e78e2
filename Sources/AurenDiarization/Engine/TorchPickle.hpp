#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "AurenDiarization/Engine/PickleNode.hpp"

namespace auren {

// The pickle of a torch checkpoint (the data.pkl entry of a `torch.save`
// archive) read as inert values. No code runs: the reader knows a fixed set
// of instructions and a fixed set of names (an ordered dictionary, the tensor
// and parameter rebuild calls, the storage types, the set types, getattr of
// an enum member, and the classes of the training libraries a published
// checkpoint carries beside its weights: pyannote, pytorch_lightning,
// lightning, lightning_fabric and torch.torch_version), turns the rebuild
// calls into tensor nodes, the persistent storage records into storage
// nodes and the training libraries' objects into object nodes that are
// never built, and refuses everything else — any other name (say os.system)
// at the moment it is named. Refusals are AurenError::invalidInput with one
// sentence naming the file.
class TorchPickle {
public:
    // The most values the stack, the memo and the nodes may hold.
    static constexpr std::size_t maximumValues = std::size_t{1} << 22;
    // The work a pickle may cost, per byte of it, with a small allowance
    // beside: each instruction costs one, and each value it makes one more
    // for every item and character the value holds, so that a few bytes
    // that copy, concatenate or repeat what the memo holds cannot make the
    // reader's work grow faster than the pickle.
    static constexpr std::size_t workPerByte = 16;
    static constexpr std::size_t workAllowance = 4096;

    static TorchPickle parse(std::string_view bytes, const std::string& fileName);

    const std::vector<PickleNode>& nodes() const noexcept { return nodes_; }
    std::size_t root() const noexcept { return root_; }

private:
    std::vector<PickleNode> nodes_;
    std::size_t root_ = 0;
};

}  // namespace auren
