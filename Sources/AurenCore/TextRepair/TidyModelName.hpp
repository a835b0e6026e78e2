#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The name a language model installed for tidy-up goes by, as the install
// records it and every command shows it: what the model file says of
// itself, with its size when the name leaves it out, so that two sizes of
// one family ("SmolLM2 Instruct" at 360M and 1.7B parameters) are told
// apart. Pure: the caller reads the file's header.
namespace auren::TidyModelName {

struct Facts {
    std::string headerName;      // "general.name"; empty when absent
    std::string sizeLabel;       // "general.size_label" ("1.7B"); empty when absent
    std::int64_t parameters = 0; // the elements of all its tensors
    std::string fileName;        // the file's own name ("SmolLM2-1.7B-Instruct-Q4_K_M.gguf")
};

// The header's name, else the file name without ".gguf"; followed by a
// space and the size when the name holds no size of its own: the size
// label, else a size the file name gives ("360M", "1.7B"), else the
// parameter count rounded ("1.7B", "362M"; none below a million).
std::string named(const Facts& facts);

// The size a name holds as a word of its own, its words parted by spaces,
// '-', '_' or '.': digits (a decimal part allowed) then K, M, B or T in
// either case ("360M", "1.7b"); none when there is no such word.
std::optional<std::string> sizeIn(std::string_view name);

// A parameter count as a size: "1.7B" from 1 711 376 384, "362M" from
// 361 821 120, "12B" from 12 000 000 000; none below a million.
std::optional<std::string> parameterSize(std::int64_t parameters);

// The most bytes of a model file name kept in the models folder.
inline constexpr std::size_t fileNameLargest = 200;

// The name a model file the user gave keeps in the models folder: its own
// file name made safe to hold there. Bytes that are not UTF-8 are replaced,
// control characters, '/' and backslashes become '_', leading dots and spaces and
// trailing spaces go (no hidden file, none of the folder's own names), the
// name is cut to `fileNameLargest` bytes at a character's end, and ".gguf"
// is added when it does not end so; an empty name is "model.gguf". A name
// that is safe already is given back as it is.
std::string installedFileName(std::string_view fileName);

}  // namespace auren::TidyModelName
