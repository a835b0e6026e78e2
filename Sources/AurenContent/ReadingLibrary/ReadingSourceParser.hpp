#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AurenContent/ReadingLibrary/ReadingSource.hpp"

namespace auren {

// Why something typed, dropped or pasted cannot be read: one sentence for
// the user, never localised.
struct ReadingSourceProblem {
    std::string message;

    bool operator==(const ReadingSourceProblem&) const = default;
};

// What the user typed into the address field, or dropped or pasted onto the
// Reading section, made sources: https links, document files and package
// folders. It only decides what the input is and whether it can be read;
// nothing is opened or loaded. The file system is reached only through the
// `isDirectory` check a caller may replace.
namespace ReadingSourceParser {

inline constexpr std::string_view kinds = "a PDF, Word, HTML, Markdown, RTF, OpenDocument, or text file";

// Whether a folder with this lower-cased extension is a document ("rtfd").
bool isPackageExtension(std::string_view lowered);

// Given an absolute, standard path: none when nothing is there, true for a
// folder, false for any other file.
using DirectoryCheck = std::function<std::optional<bool>(const std::string& path)>;

// The system's answer, links followed, through the bound volume override.
std::optional<bool> directoryCheck(const std::string& path);

using Parsed = std::variant<ReadingSource, ReadingSourceProblem>;

// One typed entry.
Parsed parse(std::string_view text, const DirectoryCheck& isDirectory = directoryCheck);

struct Gathered {
    std::vector<ReadingSource> sources;
    std::vector<ReadingSourceProblem> problems;
};

// What one drop or paste offered: its file URLs, else its other URLs, else
// its texts line by line. Sources keep their first occurrence and order.
Gathered sources(const std::vector<std::string>& fileURLs, const std::vector<std::string>& urls,
                 const std::vector<std::string>& strings, const DirectoryCheck& isDirectory = directoryCheck);

// Whether bare text is a host name of two or more labels, its top-level
// name of letters, with an optional path, query or fragment after it (a
// bare document name such as "notes.md" is not).
bool looksLikeAddress(std::string_view text);

}  // namespace ReadingSourceParser

}  // namespace auren
