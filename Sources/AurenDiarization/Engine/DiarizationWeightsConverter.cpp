/*
 * Gathers the floating-point tensors and the digest of each source in memory, then writes them as
 * one GGUF file. For each source, convert() picks the reader by format, convertedAdd() names the
 * tensors and chooses their precision, and convertedSourceDigest() hashes the file's bytes.
 * convertedWrite() runs once, after the last source has been accepted, so an exception from an
 * earlier step comes before the destination is touched. Sources and digests are matched by index,
 * so both lists must grow together.
 */
#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsFormat.hpp"
#include "AurenDiarization/Engine/NpzArchive.hpp"
#include "AurenDiarization/Engine/TorchCheckpoint.hpp"
#include "AurenGgml/GGUFWriter.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::DiarizationWeightsConverter {

namespace {

// One tensor of the converted file, before it is written.
struct ConvertedTensor {
    std::string name;
    // Whether the tensor is to be written as F16; the values stay 32-bit floats until then.
    bool half = false;
    std::vector<std::int64_t> shape;
    std::vector<float> values;
};

// The largest magnitude F16 holds.
constexpr float convertedHalfMaximum = 65504.0f;

// Hashes the raw file in pieces of 1 MiB, so the memory it needs does not grow with the size of
// the model. The loader compares this digest with the one its caller expects.
std::string convertedSourceDigest(const DiarizationWeightSource& source) {
    const auto name = source.file.filename().string();
    UniqueFD fd(::open(source.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) throw AurenError::invalidInput("Cannot open the model file " + name + ".");
    SHA256 digest;
    std::vector<char> buffer(std::size_t{1} << 20);
    while (true) {
        const auto count = ::read(fd.get(), buffer.data(), buffer.size());
        // A read interrupted by a signal has consumed nothing and is simply repeated; a count of
        // zero marks the end of the file.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw AurenError::invalidInput("Cannot read the model file " + name + ".");
        if (count == 0) break;
        digest.update(buffer.data(), static_cast<std::size_t>(count));
    }
    return digest.hexDigest();
}

// Appends one source's tensors to `out`, in the order of their names because the map is sorted. It
// throws on the first tensor the file format cannot take.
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
        // The prefix goes before the role is added: for the role "embedding",
        // "state_dict.resnet.conv1.weight" becomes "embedding.resnet.conv1.weight". That is the
        // form the network looks up when it loads.
        if (name.starts_with("state_dict.")) name.erase(0, std::string("state_dict.").size());
        name = source.role + "." + name;
        // The limit applies to the full name, so the role and its dot use up part of the 63 bytes.
        if (name.size() > DiarizationWeightsFormat::maximumNameLength) {
            throw AurenError::invalidInput("The model file " + file + " has a tensor name too long to convert: " +
                                           sourceName + ".");
        }
        // A ggml tensor has at most four extents.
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
            // One finite value beyond the limit keeps the whole tensor F32, since it would turn
            // into infinity as F16. Infinities and NaNs do not count, because F16 can represent
            // them.
            if (std::isfinite(value) && std::fabs(value) > convertedHalfMaximum) fitsHalf = false;
        }
        // Only matrices become F16: a vector stored with extents of 1 around
        // it (a filter bank's band edges, P x 1) keeps its precision.
        const auto wideExtents = std::count_if(tensor.shape.begin(), tensor.shape.end(),
                                               [](std::int64_t extent) { return extent > 1; });
        // For example, a kernel of 32 x 1 x 3 x 3 has three extents above 1 and may become F16,
        // while 80 x 1 has one and stays F32.
        converted.half = options.halfMatrices && source.format == DiarizationWeightSource::Format::torchCheckpoint &&
                         wideExtents >= 2 && fitsHalf;
        out.push_back(std::move(converted));
    }
}

// Writes the header entries that the loader checks, then the tensors. The names, shapes and values
// are moved out of `tensors`, so the caller's list is spent afterwards.
void convertedWrite(const std::vector<DiarizationWeightSource>& sources, const std::vector<std::string>& digests,
                    std::vector<ConvertedTensor>& tensors, const std::filesystem::path& destination,
                    const SystemEnv& env) {
    GGUFWriter file(tensors.size(), {.setUp = "Cannot set up the conversion of the speaker models.",
                                     .write = "Cannot write the converted speaker models."});
    file.text(DiarizationWeightsFormat::architectureKey, DiarizationWeightsFormat::architecture);
    file.number(DiarizationWeightsFormat::converterVersionKey, DiarizationWeightsFormat::converterVersion);
    std::vector<std::string> roles;
    for (std::size_t index = 0; index < sources.size(); ++index) {
        roles.push_back(sources[index].role);
        // The key contains the role, so the loader can find each digest from the list of roles
        // alone.
        file.text(DiarizationWeightsFormat::sourceDigestKey(sources[index].role).c_str(), digests[index]);
    }
    file.texts(DiarizationWeightsFormat::sourcesKey, roles);
    for (auto& converted : tensors) {
        file.add({.name = std::move(converted.name),
                  .shape = std::move(converted.shape),
                  .values = std::move(converted.values),
                  .half = converted.half});
    }
    AtomicFile::writeStream(destination, 0600, false, [&](int fd) { file.write(fd); }, env);
}

}  // namespace

// Holds all converted tensors of all sources in memory until the write, so peak memory grows with
// their total size as 32-bit floats.
void convert(const std::vector<DiarizationWeightSource>& sources, const std::filesystem::path& destination,
             const SystemEnv& env, const Options& options) {
    std::set<std::string> roles;
    std::vector<std::string> digests;
    std::vector<ConvertedTensor> tensors;
    for (const auto& source : sources) {
        // The role prefixes tensor names and is part of the digest's key, so two sources sharing
        // one would collide in both.
        if (source.role.empty() || !roles.insert(source.role).second) {
            throw AurenError::invalidInput("The speaker-model sources name the role \"" + source.role + "\" twice or not at all.");
        }
        const auto read = source.format == DiarizationWeightSource::Format::torchCheckpoint
                              ? TorchCheckpoint::read(source.file)
                              : NpzArchive::read(source.file);
        convertedAdd(tensors, source, read, options);
        digests.push_back(convertedSourceDigest(source));
    }
    convertedWrite(sources, digests, tensors, destination, env);
}

}  // namespace auren::DiarizationWeightsConverter
