/*
 * Loads a tensor container into memory, validates its header against the data, and serves typed
 * views or widened floats from it. `read` fetches the bytes and hands them to `parse`, which fills
 * the metadata and calls `addTensor` for each remaining header entry before looking for overlaps.
 * The accessors then look names up in the finished map. Failed checks go through `refuse`, which
 * throws, so code after a check may rely on it. Tensor views point into one shared, constant
 * buffer, so copying or moving the file object leaves them valid while an owner of that buffer
 * remains.
 */
#include "AurenCore/Weights/SafetensorsFile.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

// Accepts non-negative JSON integers only: 12 passes, while -1, 2.0 and "12" give nothing, so a
// conversion can't quietly alter a size or offset.
std::optional<std::uint64_t> safetensorsUnsigned(const nlohmann::json& value) {
    if (!value.is_number_unsigned()) return std::nullopt;
    return value.get<std::uint64_t>();
}

// Widens the bits exactly, with no rounding, since every half value fits in a float.
float safetensorsHalfToFloat(std::uint16_t half) {
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
    std::uint32_t exponent = (half >> 10) & 0x1Fu;
    std::uint32_t mantissa = half & 0x3FFu;
    std::uint32_t bits = 0;
    if (exponent == 0x1Fu) {
        // An all-ones exponent stays all ones: a zero mantissa is infinity, any other is NaN with
        // its payload kept.
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        // 112 is the difference of the exponent biases, 127 - 15. For 0x3C00 the exponent 15
        // becomes 127 and the result is 1.0.
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    } else if (mantissa != 0) {
        // A subnormal half is a normal float, so the mantissa is shifted until its implicit
        // leading bit appears. Mantissa 1 takes ten shifts, leaving exponent 103, which is 2^-24.
        // The leading bit is then masked off because a float doesn't store it.
        exponent = 113;
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3FFu) << 13);
    } else {
        bits = sign;
    }
    return std::bit_cast<float>(bits);
}

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of `bytes`
// matters: 0x34, 0x12 gives 0x1234. The caller must guarantee sizeof(Unsigned) readable bytes.
template <typename Unsigned>
Unsigned safetensorsLittleEndian(const std::byte* bytes) {
    Unsigned value = 0;
    for (std::size_t index = 0; index < sizeof(Unsigned); ++index) {
        value |= static_cast<Unsigned>(std::to_integer<unsigned>(bytes[index])) << (8 * index);
    }
    return value;
}

}  // namespace

void SafetensorsFile::refuse(const std::string& reason) const {
    throw AurenError::invalidInput(wording_.subject + " " + displayName_ + " is damaged (" + reason + ")." +
                                   (wording_.remedy.empty() ? "" : " " + wording_.remedy));
}

SafetensorsFile SafetensorsFile::read(const std::filesystem::path& path, Wording wording) {
    // Built up front because `wording` is moved into `parse` at the end.
    const std::string unreadable = wording.subject + " " + path.filename().string() + " could not be read." +
                                   (wording.remedy.empty() ? "" : " " + wording.remedy);
    // Opening at the end lets `tellg` report the size, so the buffer is allocated once.
    std::ifstream stream(path, std::ios::binary | std::ios::ate);
    if (!stream) throw AurenError::unavailable(unreadable);
    const std::streamoff size = stream.tellg();
    if (size < 0) throw AurenError::unavailable(unreadable);
    // Read straight into its place: a checkpoint can be gigabytes.
    std::vector<std::byte> contents(static_cast<std::size_t>(size));
    stream.seekg(0);
    // A short read also sets the stream's fail state and is reported as unreadable. An empty file
    // skips the read and is refused by `parse` instead.
    if (size > 0 && !stream.read(reinterpret_cast<char*>(contents.data()), size))
        throw AurenError::unavailable(unreadable);
    return parse(std::move(contents), path.filename().string(), std::move(wording));
}

SafetensorsFile SafetensorsFile::parse(std::vector<std::byte> contents, std::string displayName, Wording wording) {
    SafetensorsFile file;
    // The name and wording must be set before the first check, because `refuse` builds its message
    // from them.
    file.displayName_ = std::move(displayName);
    file.wording_ = std::move(wording);
    file.contents_ = std::make_shared<const std::vector<std::byte>>(std::move(contents));
    const std::vector<std::byte>& bytes = *file.contents_;
    // This has to come first: the header length needs eight bytes, and the subtraction of 8 below
    // would wrap on a smaller size.
    if (bytes.size() < 8) file.refuse("shorter than its header length");
    const std::uint64_t headerSize = safetensorsLittleEndian<std::uint64_t>(bytes.data());
    if (headerSize > maximumHeaderSize) file.refuse("header too large");
    // Compared by subtraction, because adding 8 to a length taken from the file could overflow.
    if (headerSize > bytes.size() - 8) file.refuse("header past the end of the file");
    const char* headerText = reinterpret_cast<const char*>(bytes.data() + 8);
    const std::size_t dataStart = 8 + static_cast<std::size_t>(headerSize);
    const std::uint64_t dataSize = bytes.size() - dataStart;

    // Duplicate tensor names would let one silently replace the other.
    std::set<std::string> seenKeys;
    bool duplicate = false;
    const nlohmann::json::parser_callback_t noteKeys = [&](int depth, nlohmann::json::parse_event_t event,
                                                           nlohmann::json& parsed) {
        // Depth 1 is the outermost object, so the "dtype" or "shape" keys repeated in each
        // tensor's entry are not counted as duplicates.
        if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed.is_string()) {
            if (!seenKeys.insert(parsed.get<std::string>()).second) duplicate = true;
        }
        return true;
    };
    // The final `false` turns parse exceptions off; malformed text yields a discarded value, which
    // the next check refuses.
    const nlohmann::json header = nlohmann::json::parse(headerText, headerText + headerSize, noteKeys, false);
    if (header.is_discarded() || !header.is_object()) file.refuse("header is not a JSON object");
    if (duplicate) file.refuse("a tensor is named twice");

    std::vector<Range> ranges;
    for (const auto& [name, entry] : header.items()) {
        if (name == "__metadata__") {
            if (!entry.is_object()) file.refuse("metadata is not an object");
            for (const auto& [key, value] : entry.items()) {
                if (!value.is_string()) file.refuse("metadata value of " + key + " is not text");
                file.metadata_[key] = value.get<std::string>();
            }
            continue;
        }
        const Range range = file.addTensor(name, entry, dataStart, dataSize);
        ranges.push_back(range);
    }

    // Ties on the start are ordered by end, so an empty range precedes a filled one starting at
    // the same place: [0, 0) then [0, 4) passes.
    std::sort(ranges.begin(), ranges.end(), [](const Range& left, const Range& right) {
        return left.begin != right.begin ? left.begin < right.begin : left.end < right.end;
    });
    // Comparing neighbours is enough: while each range starts at or after the previous end, the
    // last end seen is also the largest.
    for (std::size_t index = 1; index < ranges.size(); ++index) {
        if (ranges[index].begin < ranges[index - 1].end) {
            file.refuse("tensors " + ranges[index - 1].name + " and " + ranges[index].name + " overlap");
        }
    }
    return file;
}

SafetensorsFile::Range SafetensorsFile::addTensor(const std::string& name, const nlohmann::json& entry,
                                            std::size_t dataStart, std::uint64_t dataSize) {
    // Three members including these three names means that an entry with any extra member is
    // refused too.
    if (!entry.is_object() || entry.size() != 3 || !entry.contains("dtype") || !entry.contains("shape") ||
        !entry.contains("data_offsets")) {
        refuse("tensor " + name + " is not described by dtype, shape and data_offsets");
    }
    const nlohmann::json& dtypeText = entry.at("dtype");
    const auto dtype = dtypeText.is_string() ? safetensorsDType(dtypeText.get<std::string>()) : std::nullopt;
    if (!dtype) refuse("tensor " + name + " has an unknown dtype");
    const nlohmann::json& shapeJSON = entry.at("shape");
    if (!shapeJSON.is_array()) refuse("tensor " + name + " has no shape list");
    SafetensorsTensor tensor;
    tensor.name = name;
    tensor.dtype = *dtype;
    // Starts at one element's size, so an empty shape describes a single scalar. F32 with shape
    // [2, 3] gives 4 * 2 * 3 = 24 bytes.
    std::uint64_t length = safetensorsDTypeSize(*dtype);
    for (const auto& dimensionJSON : shapeJSON) {
        const auto dimension = safetensorsUnsigned(dimensionJSON);
        if (!dimension) refuse("tensor " + name + " has a dimension that is not a count");
        // Dividing the limit tests for overflow before multiplying, as a wrapped product could
        // match a small range. Zero is excluded to avoid dividing by it.
        if (*dimension != 0 && length > std::numeric_limits<std::uint64_t>::max() / *dimension) {
            refuse("tensor " + name + " is too large");
        }
        length *= *dimension;
        tensor.shape.push_back(*dimension);
    }
    const nlohmann::json& offsets = entry.at("data_offsets");
    if (!offsets.is_array() || offsets.size() != 2) refuse("tensor " + name + " has no offset pair");
    const auto begin = safetensorsUnsigned(offsets[0]);
    const auto end = safetensorsUnsigned(offsets[1]);
    // Ordering the offsets here keeps `*end - *begin` below from wrapping.
    if (!begin || !end || *begin > *end) refuse("tensor " + name + " has invalid offsets");
    if (*end > dataSize) refuse("tensor " + name + " lies past the end of the file");
    if (*end - *begin != length) refuse("tensor " + name + " does not match its shape");
    // Offsets count from the data section, hence `dataStart`. The view copies nothing.
    tensor.bytes = std::span<const std::byte>(contents_->data() + dataStart + *begin, static_cast<std::size_t>(length));
    tensors_.emplace(name, std::move(tensor));
    return {*begin, *end, name};
}

std::vector<std::string> SafetensorsFile::names() const {
    std::vector<std::string> result;
    for (const auto& [name, tensor] : tensors_) result.push_back(name);
    return result;
}

bool SafetensorsFile::contains(const std::string& name) const { return tensors_.count(name) != 0; }

SafetensorsDType SafetensorsFile::dtype(const std::string& name) const {
    const auto found = tensors_.find(name);
    if (found == tensors_.end()) refuse("tensor " + name + " is missing");
    return found->second.dtype;
}

const SafetensorsTensor& SafetensorsFile::tensor(const std::string& name, SafetensorsDType dtype) const {
    const auto found = tensors_.find(name);
    if (found == tensors_.end()) refuse("tensor " + name + " is missing");
    if (found->second.dtype != dtype) {
        refuse("tensor " + name + " is " + std::string(safetensorsDTypeText(found->second.dtype)) + ", not " +
               std::string(safetensorsDTypeText(dtype)));
    }
    return found->second;
}

// The name and dtype are checked by the other overload first; the shape must then match in rank
// and order, so [2, 3] is not [3, 2].
const SafetensorsTensor& SafetensorsFile::tensor(const std::string& name, SafetensorsDType dtype,
                                                 const std::vector<std::uint64_t>& shape) const {
    const SafetensorsTensor& found = tensor(name, dtype);
    if (found.shape != shape) refuse("tensor " + name + " has another shape");
    return found;
}

// Returns an independent copy in storage order, without the shape.
std::vector<float> SafetensorsFile::floats(const std::string& name) const {
    const auto found = tensors_.find(name);
    if (found == tensors_.end()) refuse("tensor " + name + " is missing");
    const SafetensorsTensor& source = found->second;
    const std::size_t count = static_cast<std::size_t>(source.elementCount());
    std::vector<float> result(count);
    const std::byte* data = source.bytes.data();
    switch (source.dtype) {
    case SafetensorsDType::f32:
        for (std::size_t index = 0; index < count; ++index) {
            result[index] = std::bit_cast<float>(safetensorsLittleEndian<std::uint32_t>(data + 4 * index));
        }
        break;
    case SafetensorsDType::f16:
        for (std::size_t index = 0; index < count; ++index) {
            result[index] = safetensorsHalfToFloat(safetensorsLittleEndian<std::uint16_t>(data + 2 * index));
        }
        break;
    case SafetensorsDType::bf16:
        for (std::size_t index = 0; index < count; ++index) {
            // BF16 is the upper half of an F32, so shifting restores it with zero low bits: 0x3F80
            // becomes 0x3F800000, which is 1.0.
            const std::uint32_t high = safetensorsLittleEndian<std::uint16_t>(data + 2 * index);
            result[index] = std::bit_cast<float>(high << 16);
        }
        break;
    default:
        refuse("tensor " + name + " is " + std::string(safetensorsDTypeText(source.dtype)) + ", not a float type");
    }
    return result;
}

}  // namespace auren
