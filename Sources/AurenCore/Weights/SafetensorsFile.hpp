#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "AurenCore/Weights/SafetensorsTensor.hpp"

namespace auren {

// How a safetensors file's refusals name what the file is and what to do
// about it: "<subject> <file> is damaged (<reason>). <remedy>" and
// "<subject> <file> could not be read. <remedy>".
struct SafetensorsWording {
    std::string subject = "The weights file";
    std::string remedy;
};

// A safetensors weights file, checked whole before any tensor is handed out:
// an 8-byte little-endian header length, a JSON header naming each tensor's
// dtype, shape and byte range, then the data. A header that is not such JSON,
// an unknown dtype, a range past the end of the data or overlapping another,
// or a range whose length does not match its shape refuses the file with
// `AurenError::invalidInput`, as does asking for a tensor in another dtype.
// Every refusal is one sentence in the caller's words (Wording), naming the
// file.
class SafetensorsFile {
public:
    using Wording = SafetensorsWording;

    // Headers larger than this are refused before they are parsed.
    static constexpr std::size_t maximumHeaderSize = 100 * 1024 * 1024;

    static SafetensorsFile parse(std::vector<std::byte> contents, std::string displayName = "weights",
                                 Wording wording = {});
    static SafetensorsFile read(const std::filesystem::path& path, Wording wording = {});

    const std::map<std::string, std::string>& metadata() const { return metadata_; }
    std::vector<std::string> names() const;
    bool contains(const std::string& name) const;
    // The dtype the header gives the tensor of that name.
    SafetensorsDType dtype(const std::string& name) const;

    // The tensor of that name in exactly that dtype (and, when given, shape).
    const SafetensorsTensor& tensor(const std::string& name, SafetensorsDType dtype) const;
    const SafetensorsTensor& tensor(const std::string& name, SafetensorsDType dtype,
                                    const std::vector<std::uint64_t>& shape) const;

    // An F32, F16 or BF16 tensor's elements widened to float; any other
    // dtype is refused.
    std::vector<float> floats(const std::string& name) const;

private:
    // A tensor's byte range in the data section.
    struct Range {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        std::string name;
    };

    SafetensorsFile() = default;
    // Checks one tensor's header entry against the data and keeps it.
    Range addTensor(const std::string& name, const nlohmann::json& entry, std::size_t dataStart,
                    std::uint64_t dataSize);
    [[noreturn]] void refuse(const std::string& reason) const;

    std::string displayName_;
    Wording wording_;
    std::shared_ptr<const std::vector<std::byte>> contents_;
    std::map<std::string, SafetensorsTensor> tensors_;
    std::map<std::string, std::string> metadata_;
};

}  // namespace auren
