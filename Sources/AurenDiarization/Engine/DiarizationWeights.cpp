/*
 * Opens a converted GGUF file, checks its header against the sources the caller expects, and then
 * serves its tensors by name. Loading runs in a fixed order: the descriptor is checked, ggml reads
 * header and tensor data into two contexts, and the header is judged last, so a refused file has
 * already been read in full. The object owns both contexts, and a tensor pointer it hands out
 * lives no longer than the object does.
 */
#include "AurenDiarization/Engine/DiarizationWeights.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsFormat.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

#include <ggml.h>
#include <gguf.h>

namespace auren {

DiarizationWeights::~DiarizationWeights() {
    if (file_ != nullptr) lm_gguf_free(file_);
    if (tensors_ != nullptr) lm_ggml_free(tensors_);
}

namespace {

// The type is checked before the value is fetched because gguf's getters abort the process on a
// key of another type.
std::optional<std::string> weightsText(const lm_gguf_context* file, const std::string& key) {
    const auto id = lm_gguf_find_key(file, key.c_str());
    if (id < 0 || lm_gguf_get_kv_type(file, id) != LM_GGUF_TYPE_STRING) return std::nullopt;
    return std::string(lm_gguf_get_val_str(file, id));
}

// Why the file's header does not describe weights converted by this build
// from `expected`, or nothing when it does.
std::optional<std::string> weightsHeaderProblem(const lm_gguf_context* file,
                                                const std::map<std::string, std::string>& expected) {
    if (weightsText(file, DiarizationWeightsFormat::architectureKey) != DiarizationWeightsFormat::architecture) {
        return "are not speaker-model weights";
    }
    const auto version = lm_gguf_find_key(file, DiarizationWeightsFormat::converterVersionKey);
    if (version < 0 || lm_gguf_get_kv_type(file, version) != LM_GGUF_TYPE_UINT32 ||
        lm_gguf_get_val_u32(file, version) != DiarizationWeightsFormat::converterVersion) {
        return "were written by another version of the converter";
    }
    const auto roles = lm_gguf_find_key(file, DiarizationWeightsFormat::sourcesKey);
    if (roles < 0 || lm_gguf_get_kv_type(file, roles) != LM_GGUF_TYPE_ARRAY ||
        lm_gguf_get_arr_type(file, roles) != LM_GGUF_TYPE_STRING) {
        return "do not name their sources";
    }
    std::map<std::string, std::string> found;
    for (std::size_t index = 0; index < lm_gguf_get_arr_n(file, roles); ++index) {
        const std::string role = lm_gguf_get_arr_str(file, roles, index);
        // A role without a digest entry is kept with an empty digest, so it still counts in the
        // size comparison below.
        found[role] = weightsText(file, DiarizationWeightsFormat::sourceDigestKey(role)).value_or("");
    }
    // Equal sizes plus a match for each expected role prove that both sets of roles are the same.
    // Without this check, a file with an extra "plda" source would pass when only "segmentation"
    // and "embedding" are expected.
    if (found.size() != expected.size()) return "were converted from other sources";
    for (const auto& [role, digest] : expected) {
        const auto match = found.find(role);
        if (match == found.end() || !SHA256::sameDigest(digest, match->second)) {
            return "were converted from other " + role + " weights";
        }
    }
    // tensorData() reads whatever is not F16 as plain floats, so other types have to be refused
    // here.
    for (int64_t index = 0; index < lm_gguf_get_n_tensors(file); ++index) {
        const auto type = lm_gguf_get_tensor_type(file, index);
        if (type != LM_GGML_TYPE_F16 && type != LM_GGML_TYPE_F32) return "hold a tensor of an unexpected type";
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<DiarizationWeights> DiarizationWeights::load(const std::filesystem::path& path,
                                                             const std::map<std::string, std::string>& expectedSources) {
    const auto name = path.filename().string();
    const auto refuse = [&](const std::string& what) {
        return AurenError::invalidInput("The converted speaker weights " + name + " " + what + ".");
    };
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from hanging on a FIFO, which the regular-file check then rejects.
    UniqueFD fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) throw refuse("cannot be opened");
    FILE* stream = ::fdopen(fd.get(), "rb");
    if (stream == nullptr) throw refuse("cannot be opened");
    // The stream owns the descriptor from here on. Releasing it only after fdopen succeeded leaves
    // it to UniqueFD on the failure path and avoids closing it twice.
    fd.release();
    // Made before the file is parsed, so that the destructor frees whatever was loaded if a
    // refusal is thrown below.
    std::unique_ptr<DiarizationWeights> weights(new DiarizationWeights());
    lm_gguf_init_params parameters{};
    // With no_alloc off, gguf allocates and reads the tensors' data too, which is why the stream
    // can be closed right after.
    parameters.no_alloc = false;
    parameters.ctx = &weights->tensors_;
    weights->file_ = lm_gguf_init_from_file_ptr(stream, parameters);
    std::fclose(stream);
    if (weights->file_ == nullptr) throw refuse("are not a readable GGUF file");
    if (const auto problem = weightsHeaderProblem(weights->file_, expectedSources)) throw refuse(*problem);
    return weights;
}

std::vector<std::string> DiarizationWeights::tensorNames() const {
    std::vector<std::string> names;
    for (int64_t index = 0; index < lm_gguf_get_n_tensors(file_); ++index) {
        names.emplace_back(lm_gguf_get_tensor_name(file_, index));
    }
    return names;
}

lm_ggml_tensor* DiarizationWeights::tensor(const std::string& name) const {
    return lm_ggml_get_tensor(tensors_, name.c_str());
}

std::optional<DiarizationWeights::TensorData> DiarizationWeights::tensorData(const std::string& name) const {
    const auto* found = tensor(name);
    if (found == nullptr) return std::nullopt;
    TensorData data;
    data.type = found->type == LM_GGML_TYPE_F16 ? "F16" : "F32";
    const int rank = lm_ggml_n_dims(found);
    // ggml lists extents innermost first and counts no trailing extents of 1. Extents {80, 256, 1,
    // 1} have rank 2 and come out as {256, 80}; a source shape of {1, 80} comes out as {80}.
    for (int axis = rank; axis > 0; --axis) data.shape.push_back(found->ne[axis - 1]);
    const auto count = lm_ggml_nelements(found);
    data.values.resize(static_cast<std::size_t>(count));
    if (found->type == LM_GGML_TYPE_F16) {
        lm_ggml_fp16_to_fp32_row(static_cast<const lm_ggml_fp16_t*>(found->data), data.values.data(), count);
    } else {
        const auto* values = static_cast<const float*>(found->data);
        data.values.assign(values, values + count);
    }
    return data;
}

}  // namespace auren
