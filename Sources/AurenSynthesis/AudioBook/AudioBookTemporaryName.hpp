#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The names an audio book is written under before it is published.
namespace auren::AudioBookWriter {

// A hidden name beside `fileName` for the file while it is written: a dot
// (none when the stem starts with one), the stem, "-", a new upper-case UUID
// and the extension ("Book.m4a" gives ".Book-<UUID>.m4a"); ".auren-book"
// with the same suffix when that would pass 255 bytes.
std::string temporaryName(const std::string& fileName);

// `output`'s folder joined with temporaryName of its file name.
std::filesystem::path temporaryURL(const std::filesystem::path& output);

// ".auren-delete-" + `fileName`, the name of the removal folder of a failed
// publication; none when that would pass 255 bytes.
std::optional<std::string> cleanupToken(const std::string& fileName);

}  // namespace auren::AudioBookWriter
