#include "AurenDiarization/Engine/TorchCheckpoint.hpp"

#include <cstdint>
#include <optional>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/ModelZip.hpp"
#include "AurenDiarization/Engine/SourceElements.hpp"
#include "AurenDiarization/Engine/TorchPickle.hpp"

namespace auren::TorchCheckpoint {

namespace {

// How deep the dictionaries holding tensors may nest.
constexpr int torchCheckpointMaximumDepth = 16;
// The walk through the dictionaries may cost this much per byte of the
// pickle, beside a small allowance: each value reached costs one, one more
// per character of the name it is reached by, and a dictionary one more per
// entry. Shared dictionaries make the paths to a value many, as many as the
// pickle likes; this keeps the walk in proportion to the pickle.
constexpr std::size_t torchCheckpointWalkPerByte = 16;
constexpr std::size_t torchCheckpointWalkAllowance = 4096;
// The bytes of tensors read out may be this many times the bytes of the
// archive's storage entries, beside a small allowance: a tensor reached
// under several names is copied once for each.
constexpr std::uint64_t torchCheckpointCopiesPerStorageByte = 4;
constexpr std::uint64_t torchCheckpointCopyAllowance = 4096;

class TorchCheckpointReader {
public:
    explicit TorchCheckpointReader(const std::filesystem::path& path) : zip_(path) {}

    std::map<std::string, SourceTensor> read() {
        const auto prefix = archiveFolder();
        if (zip_.entrySize(prefix + "byteorder")) {
            if (zip_.read(prefix + "byteorder") != "little") fail("was saved on a big-endian machine");
        }
        const auto pickleBytes = zip_.read(prefix + "data.pkl");
        const auto pickle = TorchPickle::parse(pickleBytes, zip_.name());
        prefix_ = prefix;
        walkBudget_ = torchCheckpointWalkAllowance + torchCheckpointWalkPerByte * pickleBytes.size();
        copyBudget_ = torchCheckpointCopyAllowance + torchCheckpointCopiesPerStorageByte * storageEntryBytes();
        collect(pickle, pickle.root(), "", 0);
        return std::move(tensors_);
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw AurenError::invalidInput("The model file " + zip_.name() + " " + what + ".");
    }

    // The archive's one top folder, which holds data.pkl ("archive/").
    std::string archiveFolder() const {
        std::optional<std::string> found;
        for (const auto& entry : zip_.entries()) {
            const auto slash = entry.find('/');
            if (slash == std::string::npos || entry.substr(slash + 1) != "data.pkl") continue;
            if (found) fail("holds more than one checkpoint");
            found = entry.substr(0, slash + 1);
        }
        if (!found) fail("is not a torch checkpoint");
        return *found;
    }

    // The bytes of all the entries in the archive's storage folder.
    std::uint64_t storageEntryBytes() const {
        std::uint64_t total = 0;
        for (const auto& entry : zip_.entries()) {
            if (entry.starts_with(prefix_ + "data/")) total += zip_.entrySize(entry).value_or(0);
        }
        return total;
    }

    void walk(std::size_t cost) {
        if (cost > walkBudget_) fail("reaches its values by more paths than its size allows");
        walkBudget_ -= cost;
    }

    void collect(const TorchPickle& pickle, std::size_t index, const std::string& name, int depth) {
        walk(1 + name.size());
        const auto& node = pickle.nodes()[index];
        if (node.kind == PickleNode::Kind::tensor) {
            if (tensors_.contains(name)) fail("holds the tensor " + name + " twice");
            tensors_.emplace(name, materialise(pickle, node, name));
            return;
        }
        if (node.kind != PickleNode::Kind::dict) return;
        if (depth >= torchCheckpointMaximumDepth) fail("nests its dictionaries too deeply");
        walk(node.items.size() / 2);
        for (std::size_t item = 0; item + 1 < node.items.size(); item += 2) {
            const auto& key = pickle.nodes()[node.items[item]];
            if (key.kind != PickleNode::Kind::text) continue;
            collect(pickle, node.items[item + 1], name.empty() ? key.text : name + "." + key.text, depth + 1);
        }
    }

    const std::string& storageBytes(const PickleNode& storage, const std::string& name) {
        const auto width = static_cast<std::int64_t>(SourceElements::width(storage.element));
        const auto entry = prefix_ + "data/" + storage.text;
        auto cached = storages_.find(entry);
        if (cached == storages_.end()) {
            const auto size = zip_.entrySize(entry);
            if (!size) fail("has no storage " + storage.text + " for the tensor " + name);
            cached = storages_.emplace(entry, zip_.read(entry)).first;
        }
        if (storage.integer < 0 || storage.integer > static_cast<std::int64_t>(cached->second.size()) / width) {
            fail("has a storage record for the tensor " + name + " that reaches past the end of its data");
        }
        return cached->second;
    }

    SourceTensor materialise(const TorchPickle& pickle, const PickleNode& view, const std::string& name) {
        const auto& storage = pickle.nodes()[view.storage];
        const auto& bytes = storageBytes(storage, name);
        const auto rank = view.sizes.size();
        const auto count = SourceElements::checkedCount(view.sizes.data(), rank);
        if (rank > SourceElements::maximumRank || !count) fail("has a tensor " + name + " of an impossible shape");
        // The last element the view reaches must lie inside the storage.
        std::int64_t last = view.offset;
        bool inside = view.offset >= 0 && view.offset <= storage.integer;
        for (std::size_t axis = 0; axis < rank && inside && *count > 0; ++axis) {
            const auto stride = view.strides[axis];
            if (stride < 0 || stride > storage.integer) {
                inside = false;
                break;
            }
            last += (view.sizes[axis] - 1) * stride;  // below 2^26 times 2^30 per axis: no overflow
        }
        if (!inside || (*count > 0 && last >= storage.integer)) {
            fail("has a tensor " + name + " that reaches past the end of its storage");
        }
        // Whatever its strides, a view holds no more elements than its
        // storage, so that a stride of 0 cannot repeat one element past
        // what the file holds.
        if (*count > storage.integer) fail("has a tensor " + name + " with more elements than its storage holds");
        const auto copied = static_cast<std::uint64_t>(*count) * SourceElements::width(storage.element);
        if (copied > copyBudget_) fail("repeats its tensors more often than its size allows");
        copyBudget_ -= copied;
        SourceTensor tensor;
        tensor.element = storage.element;
        tensor.shape = view.sizes;
        const auto width = SourceElements::width(storage.element);
        const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
        std::vector<std::int64_t> position(rank, 0);
        for (std::int64_t element = 0; element < *count; ++element) {
            std::int64_t at = view.offset;
            for (std::size_t axis = 0; axis < rank; ++axis) at += position[axis] * view.strides[axis];
            SourceElements::append(tensor, base + static_cast<std::size_t>(at) * width);
            for (auto axis = rank; axis > 0; --axis) {
                if (++position[axis - 1] < view.sizes[axis - 1]) break;
                position[axis - 1] = 0;
            }
        }
        return tensor;
    }

    ModelZip zip_;
    std::string prefix_;
    std::map<std::string, std::string> storages_;
    std::map<std::string, SourceTensor> tensors_;
    std::size_t walkBudget_ = 0;
    std::uint64_t copyBudget_ = 0;
};

}  // namespace

std::map<std::string, SourceTensor> read(const std::filesystem::path& path) {
    TorchCheckpointReader reader(path);
    return reader.read();
}

}  // namespace auren::TorchCheckpoint
