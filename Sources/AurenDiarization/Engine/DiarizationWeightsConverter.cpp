#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsFormat.hpp"
#include "AurenDiarization/Engine/NpzArchive.hpp"
#include "AurenDiarization/Engine/TorchCheckpoint.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

#include <ggml.h>
#include <gguf.h>

namespace auren::DiarizationWeightsConverter {

namespace {

// One tensor of the converted file, before it is written.
struct ConvertedTensor {
    std::string name;
    bool half = false;
    std::vector<std::int64_t> shape;
    std::vector<float> values;
};

// The largest magnitude F16 holds.
constexpr float convertedHalfMaximum = 65504.0f;

std::string convertedSourceDigest(const DiarizationWeightSource& source) {
    const auto name = source.file.filename().string();
    UniqueFD fd(::open(source.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) throw AurenError::invalidInput("Cannot open the model file " + name + ".");
    SHA256 digest;
    std::vector<char> buffer(std::size_t{1} << 20);
    while (true) {
        const auto count = ::read(fd.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw AurenError::invalidInput("Cannot read the model file " + name + ".");
        if (count == 0) break;
        digest.update(buffer.data(), static_cast<std::size_t>(count));
    }
    return digest.hexDigest();
}

void convertedAdd(std::vector<ConvertedTensor>& out, const DiarizationWeightSource& source,
                  const std::map<std::string, SourceTensor>& tensors, const Options& options) {
    const auto file = source.file.filename().string();
    // A training checkpoint holds its weights under "state_dict"; the
    // tensors beside them (the trainer's scores and step counters) are no
    // part of the network.
    const bool trained = std::any_of(tensors.begin(), tensors.end(),
                                     [](const auto& entry) { return entry.first.starts_with("state_dict."); });
    for (const auto& [sourceName, tensor] : tensors) {
        if (!tensor.isFloating()) continue;
        if (trained && !sourceName.starts_with("state_dict.")) continue;
        std::string name = sourceName;
        if (name.starts_with("state_dict.")) name.erase(0, std::string("state_dict.").size());
        name = source.role + "." + name;
        if (name.size() > DiarizationWeightsFormat::maximumNameLength) {
            throw AurenError::invalidInput("The model file " + file + " has a tensor name too long to convert: " +
                                           sourceName + ".");
        }
        if (tensor.shape.size() > 4) {
            throw AurenError::invalidInput("The model file " + file + " has a tensor of more than four dimensions: " +
                                           sourceName + ".");
        }
        ConvertedTensor converted;
        converted.name = std::move(name);
        converted.shape = tensor.shape;
        converted.values = tensor.floats;
        bool fitsHalf = true;
        for (const float value : converted.values) {
            if (std::isfinite(value) && std::fabs(value) > convertedHalfMaximum) fitsHalf = false;
        }
        // Only matrices become F16: a vector stored with extents of 1 around
        // it (a filter bank's band edges, P x 1) keeps its precision.
        const auto wideExtents = std::count_if(tensor.shape.begin(), tensor.shape.end(),
                                               [](std::int64_t extent) { return extent > 1; });
        converted.half = options.halfMatrices && source.format == DiarizationWeightSource::Format::torchCheckpoint &&
                         wideExtents >= 2 && fitsHalf;
        out.push_back(std::move(converted));
    }
}

struct ConvertedContexts {
    lm_ggml_context* tensors = nullptr;
    lm_gguf_context* file = nullptr;
    ~ConvertedContexts() {
        if (file != nullptr) lm_gguf_free(file);
        if (tensors != nullptr) lm_ggml_free(tensors);
    }
};

void convertedWrite(const std::vector<DiarizationWeightSource>& sources, const std::vector<std::string>& digests,
                    const std::vector<ConvertedTensor>& tensors, const std::filesystem::path& destination) {
    ConvertedContexts contexts;
    lm_ggml_init_params parameters{};
    parameters.mem_size = (tensors.size() + 1) * lm_ggml_tensor_overhead();
    parameters.no_alloc = true;
    contexts.tensors = lm_ggml_init(parameters);
    contexts.file = lm_gguf_init_empty();
    if (contexts.tensors == nullptr || contexts.file == nullptr) {
        throw AurenError::io("Cannot set up the conversion of the speaker models.");
    }
    lm_gguf_set_val_str(contexts.file, DiarizationWeightsFormat::architectureKey, DiarizationWeightsFormat::architecture);
    lm_gguf_set_val_u32(contexts.file, DiarizationWeightsFormat::converterVersionKey,
                        DiarizationWeightsFormat::converterVersion);
    std::vector<const char*> roles;
    for (std::size_t index = 0; index < sources.size(); ++index) {
        roles.push_back(sources[index].role.c_str());
        lm_gguf_set_val_str(contexts.file, DiarizationWeightsFormat::sourceDigestKey(sources[index].role).c_str(),
                            digests[index].c_str());
    }
    lm_gguf_set_arr_str(contexts.file, DiarizationWeightsFormat::sourcesKey, roles.data(), roles.size());

    // The data stays in these buffers until the file is written.
    std::vector<std::vector<lm_ggml_fp16_t>> halves;
    halves.reserve(tensors.size());
    for (const auto& converted : tensors) {
        int64_t extents[4] = {1, 1, 1, 1};
        const auto rank = converted.shape.size();
        for (std::size_t axis = 0; axis < rank; ++axis) extents[axis] = converted.shape[rank - 1 - axis];
        auto* tensor = lm_ggml_new_tensor(contexts.tensors, converted.half ? LM_GGML_TYPE_F16 : LM_GGML_TYPE_F32,
                                          rank == 0 ? 1 : static_cast<int>(rank), extents);
        lm_ggml_set_name(tensor, converted.name.c_str());
        if (converted.half) {
            halves.emplace_back(converted.values.size());
            lm_ggml_fp32_to_fp16_row(converted.values.data(), halves.back().data(),
                                     static_cast<int64_t>(converted.values.size()));
            tensor->data = halves.back().data();
        } else {
            tensor->data = const_cast<float*>(converted.values.data());
        }
        lm_gguf_add_tensor(contexts.file, tensor);
    }
    AtomicFile::writeStream(destination, 0600, false, [&](int fd) {
        UniqueFD copy(::dup(fd));
        FILE* stream = copy ? ::fdopen(copy.get(), "wb") : nullptr;
        if (stream == nullptr) throw AurenError::io("Cannot write the converted speaker models.");
        copy.release();
        const bool written = lm_gguf_write_to_file_ptr(contexts.file, stream, false);
        const bool closed = std::fclose(stream) == 0;
        if (!written || !closed) throw AurenError::io("Cannot write the converted speaker models.");
    });
}

}  // namespace

void convert(const std::vector<DiarizationWeightSource>& sources, const std::filesystem::path& destination,
             const Options& options) {
    std::set<std::string> roles;
    std::vector<std::string> digests;
    std::vector<ConvertedTensor> tensors;
    for (const auto& source : sources) {
        if (source.role.empty() || !roles.insert(source.role).second) {
            throw AurenError::invalidInput("The speaker-model sources name the role \"" + source.role + "\" twice or not at all.");
        }
        const auto read = source.format == DiarizationWeightSource::Format::torchCheckpoint
                              ? TorchCheckpoint::read(source.file)
                              : NpzArchive::read(source.file);
        convertedAdd(tensors, source, read, options);
        digests.push_back(convertedSourceDigest(source));
    }
    convertedWrite(sources, digests, tensors, destination);
}

}  // namespace auren::DiarizationWeightsConverter
