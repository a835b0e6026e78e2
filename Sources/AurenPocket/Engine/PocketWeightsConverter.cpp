/*
 * Rewrites a safetensors file as the GGUF file the engine loads, and tells whether an existing one
 * is still current. Conversion gathers all floating-point tensors in memory as floats, then hands
 * them to a GGUF writer whose output goes through an atomic file write. The currency check reads
 * only the header, so it is cheap enough to run before deciding to convert.
 */
#include "AurenPocket/Engine/PocketWeightsConverter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenPocket/Engine/PocketWeightsFormat.hpp"
#include "AurenCore/Weights/SafetensorsFile.hpp"
#include "AurenGgml/GGUFWriter.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

#include <ggml.h>
#include <gguf.h>

namespace auren::PocketWeightsConverter {

namespace {

[[noreturn]] void converterRefuse(const std::string& reason) {
    throw AurenError::invalidInput("The natural voices' weights do not fit the engine (" + reason +
                                   "). Reinstall the natural voices with murmel setup --natural-voices.");
}

// One tensor of the converted file, before it is written.
struct ConvertedTensor {
    std::string name;
    std::vector<std::int64_t> shape;
    std::vector<float> values;
};

// The copies own their names, shapes and values, so the source file need not outlive this call.
// The order of file.names() becomes the order of the tensors and thus of their fallback names.
std::vector<ConvertedTensor> converterTensors(const SafetensorsFile& file) {
    std::vector<ConvertedTensor> tensors;
    for (const std::string& name : file.names()) {
        const SafetensorsDType dtype = file.dtype(name);
        if (dtype != SafetensorsDType::f32 && dtype != SafetensorsDType::f16 && dtype != SafetensorsDType::bf16) {
            continue;
        }
        const SafetensorsTensor& tensor = file.tensor(name, dtype);
        // ggml tensors have a fixed number of dimensions, so a deeper shape could not be
        // represented. Skipped dtypes never reach this test.
        if (tensor.shape.size() > LM_GGML_MAX_DIMS) converterRefuse(name + " has more than four dimensions");
        ConvertedTensor converted;
        converted.name = name;
        for (const std::uint64_t extent : tensor.shape) converted.shape.push_back(static_cast<std::int64_t>(extent));
        converted.values = file.floats(name);
        tensors.push_back(std::move(converted));
    }
    return tensors;
}

// Consumes the tensors: their shapes and values are moved into the writer to avoid holding large
// arrays twice, so the caller must not use them afterwards.
void converterWrite(std::vector<ConvertedTensor>& tensors, const std::filesystem::path& destination,
                    const SystemEnv& env) {
    GGUFWriter file(tensors.size(), {.setUp = "Cannot set up the conversion of the natural voices' weights.",
                                     .write = "Cannot write the natural voices' converted weights."});
    file.text(PocketWeightsFormat::architectureKey, PocketWeightsFormat::architecture);
    file.number(PocketWeightsFormat::converterVersionKey, PocketWeightsFormat::converterVersion);
    std::vector<std::string> names;
    for (std::size_t index = 0; index < tensors.size(); ++index) {
        ConvertedTensor& converted = tensors[index];
        // Recorded for each tensor, long name or not, so that position i in the list names tensor
        // i, which loading relies on.
        names.push_back(converted.name);
        // A 63-character name is stored as it is; one of 64 characters at index 7 is stored as
        // "tensor.7" and is found again through the name list.
        std::string stored = converted.name.size() <= PocketWeightsFormat::maximumTensorNameLength
                                 ? converted.name
                                 : "tensor." + std::to_string(index);
        file.add({.name = std::move(stored), .shape = std::move(converted.shape), .values = std::move(converted.values)});
    }
    file.texts(PocketWeightsFormat::tensorNamesKey, names);
    // Everything has been added to the writer by now, as the callback writes the whole file to the
    // descriptor it is given.
    AtomicFile::writeStream(destination, 0600, false, [&](int fd) { file.write(fd); }, env);
}

// A missing key or one that is not a string gives empty text; the type is tested first because
// ggml's getter aborts on a mismatch.
std::string converterText(const lm_gguf_context* file, const char* key) {
    const auto id = lm_gguf_find_key(file, key);
    if (id < 0 || lm_gguf_get_kv_type(file, id) != LM_GGUF_TYPE_STRING) return {};
    return lm_gguf_get_val_str(file, id);
}

}  // namespace

void convert(const std::filesystem::path& source, const std::filesystem::path& destination, const SystemEnv& env) {
    // The SafetensorsFile is a temporary that is gone once this statement ends, before writing
    // starts. A refusal is thrown here, ahead of any write.
    std::vector<ConvertedTensor> tensors = converterTensors(
        SafetensorsFile::read(source, PocketWeightsFormat::safetensorsWording()));
    converterWrite(tensors, destination, env);
}

// Anything that stops the file from being opened or parsed counts as not current and gives false
// rather than an error, so that the caller converts again.
bool isCurrent(const std::filesystem::path& destination) {
    UniqueFD fd(::open(destination.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    FILE* stream = ::fdopen(fd.get(), "rb");
    if (stream == nullptr) return false;
    fd.release();
    lm_gguf_init_params parameters{};
    // With no_alloc true and no ctx set, ggml parses the header without loading tensor data.
    parameters.no_alloc = true;
    lm_gguf_context* file = lm_gguf_init_from_file_ptr(stream, parameters);
    std::fclose(stream);
    if (file == nullptr) return false;
    const auto version = lm_gguf_find_key(file, PocketWeightsFormat::converterVersionKey);
    const bool current = converterText(file, PocketWeightsFormat::architectureKey) ==
                             PocketWeightsFormat::architecture &&
                         version >= 0 && lm_gguf_get_kv_type(file, version) == LM_GGUF_TYPE_UINT32 &&
                         lm_gguf_get_val_u32(file, version) == PocketWeightsFormat::converterVersion;
    // The header is freed only after current has been computed from it, and no return lies between
    // the two.
    lm_gguf_free(file);
    return current;
}

bool convertUnlessCurrent(const std::filesystem::path& source, const std::filesystem::path& destination,
                          const SystemEnv& env) {
    // A current destination ends the call before the source is looked at, so a missing source goes
    // unnoticed then.
    if (isCurrent(destination)) return false;
    convert(source, destination, env);
    return true;
}

}  // namespace auren::PocketWeightsConverter
