/*
 * Reads a converted GGUF file into one ggml context and hands out its tensors by full name,
 * refusing whatever does not fit with an AurenError. Loading opens and parses the file, checks its
 * header and then builds the name map; later lookups go through that map, with a shape check on
 * top for callers that state a shape. The tensor pointers point into the context, so they stay
 * valid only while the object, or the one it was moved into, lives.
 */
#include "AurenPocket/Engine/PocketWeights.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenPocket/Engine/PocketWeightsFormat.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

#include <ggml.h>
#include <gguf.h>

namespace auren {

namespace {

// Being noreturn lets callers go straight on after a failed check, as find does when it
// dereferences its iterator.
[[noreturn]] void pocketWeightsRefuse(const std::string& reason) {
    throw AurenError::invalidInput("The natural voices' weights do not fit the engine (" + reason +
                                   "). Reinstall the natural voices with murmel setup --natural-voices.");
}

}  // namespace

// The source's context becomes null, so its destructor frees nothing and the context keeps one
// owner.
PocketWeights::PocketWeights(PocketWeights&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)), tensors_(std::move(other.tensors_)) {}

PocketWeights& PocketWeights::operator=(PocketWeights&& other) noexcept {
    if (this != &other) {
        // The old context and map move into a local whose destructor frees them at the end of this
        // block; overwriting context_ directly would leak the old context.
        PocketWeights old(std::move(*this));
        context_ = std::exchange(other.context_, nullptr);
        tensors_ = std::move(other.tensors_);
    }
    return *this;
}

bool PocketWeights::contains(const std::string& name) const { return tensors_.contains(name); }

lm_ggml_tensor* PocketWeights::find(const std::string& name) const {
    const auto found = tensors_.find(name);
    if (found == tensors_.end()) pocketWeightsRefuse("no tensor " + name);
    return found->second;
}

namespace {

std::string pocketWeightsShapeText(const std::vector<std::int64_t>& shape) {
    std::string text = "[";
    for (std::size_t index = 0; index < shape.size(); ++index) {
        if (index > 0) text += ", ";
        text += std::to_string(shape[index]);
    }
    return text + "]";
}

}  // namespace

PocketWeights::~PocketWeights() {
    if (context_ != nullptr) lm_ggml_free(context_);
}

namespace {

// Frees the GGUF header on each way out of load, including the throws. The tensors live in the
// separate ggml context, so they outlast it.
struct PocketWeightsFileContext {
    lm_gguf_context* file = nullptr;
    ~PocketWeightsFileContext() {
        if (file != nullptr) lm_gguf_free(file);
    }
};

// Why the file's header and tensors are not weights this build converted, or
// nothing when they are.
std::optional<std::string> pocketWeightsProblem(const lm_gguf_context* file) {
    // Each key is tested for presence and type before its value is read, because ggml's getters
    // abort the process on a wrong type instead of reporting it.
    const auto architecture = lm_gguf_find_key(file, PocketWeightsFormat::architectureKey);
    if (architecture < 0 || lm_gguf_get_kv_type(file, architecture) != LM_GGUF_TYPE_STRING ||
        std::string(lm_gguf_get_val_str(file, architecture)) != PocketWeightsFormat::architecture) {
        return "is not the natural voices' weights";
    }
    const auto version = lm_gguf_find_key(file, PocketWeightsFormat::converterVersionKey);
    if (version < 0 || lm_gguf_get_kv_type(file, version) != LM_GGUF_TYPE_UINT32 ||
        lm_gguf_get_val_u32(file, version) != PocketWeightsFormat::converterVersion) {
        return "was written by another version of the converter";
    }
    const auto names = lm_gguf_find_key(file, PocketWeightsFormat::tensorNamesKey);
    // The name count must equal the tensor count, since the loop below and the one in load use one
    // index for both lists.
    if (names < 0 || lm_gguf_get_kv_type(file, names) != LM_GGUF_TYPE_ARRAY ||
        lm_gguf_get_arr_type(file, names) != LM_GGUF_TYPE_STRING ||
        lm_gguf_get_arr_n(file, names) != static_cast<std::size_t>(lm_gguf_get_n_tensors(file))) {
        return "does not name its tensors";
    }
    for (std::int64_t index = 0; index < lm_gguf_get_n_tensors(file); ++index) {
        if (lm_gguf_get_tensor_type(file, index) != LM_GGML_TYPE_F32) {
            return "holds " + std::string(lm_gguf_get_arr_str(file, names, static_cast<std::size_t>(index))) +
                   " in another type than F32";
        }
    }
    return std::nullopt;
}

}  // namespace

PocketWeights PocketWeights::load(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from hanging on a FIFO, which the regular-file test then refuses.
    UniqueFD fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        pocketWeightsRefuse(name + " cannot be opened");
    }
    FILE* stream = ::fdopen(fd.get(), "rb");
    if (stream == nullptr) pocketWeightsRefuse(name + " cannot be opened");
    // From here the stream owns the descriptor and fclose closes it. Releasing before fdopen had
    // succeeded would leak it on failure; not releasing would close it twice.
    fd.release();
    PocketWeights weights;
    PocketWeightsFileContext file;
    lm_gguf_init_params parameters{};
    // With no_alloc false and ctx set, ggml creates the context and reads the tensor data into it,
    // so the stream can be closed right after. If a later check throws, the destructor of weights
    // frees that context.
    parameters.no_alloc = false;
    parameters.ctx = &weights.context_;
    file.file = lm_gguf_init_from_file_ptr(stream, parameters);
    std::fclose(stream);
    if (file.file == nullptr) pocketWeightsRefuse(name + " is not a readable GGUF file");
    if (const auto problem = pocketWeightsProblem(file.file)) pocketWeightsRefuse(name + " " + *problem);
    const auto names = lm_gguf_find_key(file.file, PocketWeightsFormat::tensorNamesKey);
    for (std::int64_t index = 0; index < lm_gguf_get_n_tensors(file.file); ++index) {
        const std::string full = lm_gguf_get_arr_str(file.file, names, static_cast<std::size_t>(index));
        lm_ggml_tensor* tensor = lm_ggml_get_tensor(weights.context_, lm_gguf_get_tensor_name(file.file, index));
        if (tensor == nullptr || !weights.tensors_.emplace(full, tensor).second) {
            pocketWeightsRefuse(name + " names " + full + " twice or not at all");
        }
    }
    return weights;
}

std::vector<std::int64_t> PocketWeights::shape(const std::string& name) const {
    const lm_ggml_tensor* tensor = find(name);
    const int rank = lm_ggml_n_dims(tensor);
    std::vector<std::int64_t> shape;
    // ggml's ne is innermost first, so it is walked backwards: a weight written as [32, 1024] has
    // ne = {1024, 32} and comes out as [32, 1024] again.
    for (int index = rank - 1; index >= 0; --index) shape.push_back(tensor->ne[index]);
    return shape;
}

// For example, an expected [1, 512, 1] is held as ne = {1, 512, 1, 1}, which shape reports as
// [512, 1]; dropping the leading one from the expected shape gives the same. Ones further in are
// kept and must match. The returned pointer still belongs to this object.
lm_ggml_tensor* PocketWeights::tensor(const std::string& name, const std::vector<std::int64_t>& expected) const {
    lm_ggml_tensor* found = find(name);
    const std::vector<std::int64_t> actual = shape(name);
    // ggml drops trailing dimensions of one; compare with them dropped too.
    std::vector<std::int64_t> wanted = expected;
    while (wanted.size() > 1 && wanted.front() == 1) wanted.erase(wanted.begin());
    if (actual != wanted) {
        pocketWeightsRefuse(name + " has the shape " + pocketWeightsShapeText(actual) + " instead of " +
                            pocketWeightsShapeText(expected));
    }
    return found;
}

std::vector<float> PocketWeights::values(const std::string& name, const std::vector<std::int64_t>& shape) const {
    const lm_ggml_tensor* found = tensor(name, shape);
    // Reading the data as float rests on load having refused other types than F32.
    const auto* data = static_cast<const float*>(found->data);
    return {data, data + lm_ggml_nelements(found)};
}

}  // namespace auren
