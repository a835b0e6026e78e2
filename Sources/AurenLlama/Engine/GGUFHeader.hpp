#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace auren {

// What a GGUF model file says about itself in its header, read without
// loading a weight: its name, size and architecture, whether it carries a
// chat template and how many bytes its tensors need.
struct GGUFHeader {
    std::string name;           // "general.name"; empty when absent
    std::string architecture;   // "general.architecture"; empty when absent
    std::string sizeLabel;      // "general.size_label" ("1.7B"); empty when absent
    std::int64_t parameters = 0;   // the elements of all its tensors
    bool hasChatTemplate = false;  // a non-empty "tokenizer.chat_template"
    std::int64_t neededBytes = 0;  // where the last tensor's data ends

    // The header of `file`; nothing when it is not a GGUF file (or one
    // whose header itself is cut).
    static std::optional<GGUFHeader> read(const std::filesystem::path& file);
};

}  // namespace auren
