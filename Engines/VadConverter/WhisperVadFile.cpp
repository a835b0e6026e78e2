/*
 * Serialises the weight tensors into one binary file: a header of 32-bit integers and a type
 * string, then a record for each tensor. The fields carry no tags, so the order of the write calls
 * is the format itself. VadWriter leaves stream errors to accumulate and reports them once, in
 * finish(), which has to run before the temporary file is renamed.
 */
#include "WhisperVadFile.hpp"

#include <ggml.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

namespace auren::engines {

namespace {

// Samples a window of the 16 kHz network reads, and the context it keeps.
constexpr std::int32_t vadWindowSamples = 512;
constexpr std::int32_t vadContextSamples = 64;
// The STFT's hop in samples (whisper.cpp reads it as the LSTM input size).
constexpr std::int32_t vadStftHop = 128;

// After a failed write the stream stays in its error state and later writes do nothing, so the one
// check in finish() covers them all.
class VadWriter {
public:
    explicit VadWriter(const std::filesystem::path& path) : out_(path, std::ios::binary | std::ios::trunc) {
        if (!out_) throw std::runtime_error("cannot create " + path.string());
    }

    void int32(std::int32_t value) { bytes(&value, sizeof value); }

    // A length and then the characters, with no terminator: "silero-16k" takes 4 + 10 bytes.
    void text(const std::string& value) {
        int32(static_cast<std::int32_t>(value.size()));
        bytes(value.data(), value.size());
    }

    void bytes(const void* data, std::size_t size) { out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size)); }

    void finish() {
        // Flushing first brings errors from buffered data to light while they can still be thrown;
        // the stream's destructor would drop them silently.
        out_.flush();
        if (!out_) throw std::runtime_error("cannot write the voice activity model");
        out_.close();
    }

private:
    std::ofstream out_;
};

const SileroTensor& tensorNamed(const std::vector<SileroTensor>& tensors, const std::string& name) {
    for (const auto& tensor : tensors)
        if (tensor.name == name) return tensor;
    throw std::runtime_error("no tensor " + name);
}

bool storedAsHalf(const std::string& name) {
    return name == "stft.forward_basis_buffer" || name == "decoder.decoder.2.weight" ||
           (name.rfind("encoder.", 0) == 0 && name.ends_with(".weight"));
}

void writeHeader(VadWriter& writer, const std::vector<SileroTensor>& tensors) {
    writer.int32(WSP_GGML_FILE_MAGIC);
    writer.text("silero-16k");
    writer.int32(5);  // Silero v5
    writer.int32(0);
    writer.int32(0);
    writer.int32(vadWindowSamples);
    writer.int32(vadContextSamples);
    // The number of triples the loop below writes; the two have to change together.
    writer.int32(4);
    for (int layer = 0; layer < 4; ++layer) {
        const auto& dims = tensorNamed(tensors, "encoder." + std::to_string(layer) + ".reparam_conv.weight").dims;
        writer.int32(static_cast<std::int32_t>(dims[1]));  // in channels
        writer.int32(static_cast<std::int32_t>(dims[0]));  // out channels
        writer.int32(static_cast<std::int32_t>(dims[2]));  // kernel size
    }
    // With the shapes SileroWeights::expected() lists, the last four integers are 128, 128, 128
    // and 1.
    const auto& hidden = tensorNamed(tensors, "decoder.rnn.weight_hh").dims;
    const auto& final = tensorNamed(tensors, "decoder.decoder.2.weight").dims;
    writer.int32(vadStftHop);
    writer.int32(static_cast<std::int32_t>(hidden[1]));
    writer.int32(static_cast<std::int32_t>(final[1]));
    writer.int32(static_cast<std::int32_t>(final[0]));
}

void writeTensor(VadWriter& writer, const SileroTensor& tensor) {
    // Dimensions innermost first. The final 1x1 convolution's weight
    // [out=1, in, kernel=1] is a matrix [in, out] to whisper.cpp.
    std::vector<std::int32_t> ne;
    if (tensor.name == "decoder.decoder.2.weight") {
        ne = {static_cast<std::int32_t>(tensor.dims[1]), static_cast<std::int32_t>(tensor.dims[0])};
    } else {
        // Only the list of dimensions is reversed, so [128, 129, 3] is written as 3, 129, 128. The
        // values keep their order, since both notations describe the same layout in memory.
        for (auto dim = tensor.dims.rbegin(); dim != tensor.dims.rend(); ++dim) ne.push_back(static_cast<std::int32_t>(*dim));
    }
    const std::string name = "_model." + tensor.name;
    const bool half = storedAsHalf(tensor.name);
    // The name's length stands apart from its characters, with the type and dimensions between
    // them, which is why text() does not serve here.
    writer.int32(static_cast<std::int32_t>(ne.size()));
    writer.int32(static_cast<std::int32_t>(name.size()));
    writer.int32(half ? WSP_GGML_TYPE_F16 : WSP_GGML_TYPE_F32);
    for (const auto value : ne) writer.int32(value);
    writer.bytes(name.data(), name.size());
    if (half) {
        std::vector<wsp_ggml_fp16_t> halves(tensor.values.size());
        wsp_ggml_fp32_to_fp16_row(tensor.values.data(), halves.data(), static_cast<std::int64_t>(halves.size()));
        writer.bytes(halves.data(), halves.size() * sizeof(wsp_ggml_fp16_t));
    } else {
        writer.bytes(tensor.values.data(), tensor.values.size() * sizeof(float));
    }
}

}  // namespace

// An exception while writing skips the rename, so a file already at `path` keeps its contents. A
// leftover .partial file is truncated by the next run.
void WhisperVadFile::write(const std::filesystem::path& path, const std::vector<SileroTensor>& tensors) {
    const std::filesystem::path temporary = path.string() + ".partial";
    {
        VadWriter writer(temporary);
        writeHeader(writer, tensors);
        for (const auto& tensor : tensors) writeTensor(writer, tensor);
        writer.finish();
    }
    // Comes after the inner block so that the writer is destroyed and its file closed first.
    std::filesystem::rename(temporary, path);
}

}  // namespace auren::engines
