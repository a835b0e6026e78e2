#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/TextRepair/LocalModelSpeed.hpp"

namespace auren {

// What the install of the local model wrote beside the model file
// (TidyModel::recordFile): the model's name, the file's size and SHA-256 as
// measured while it was installed, the file's identity on disk just after it
// was put in place, and the model's speed on this computer when it could be
// measured. The file is trusted as installed only while it is the one
// recorded: the same identity, or, once that changed, the same digest.
struct TidyModelRecord {
    std::string name;    // "general.name" of the file, else its file name without ".gguf"
    std::int64_t size = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits
    // The identity of the installed file when it was recorded: inode,
    // modification and status-change times in nanoseconds since 1970.
    std::uint64_t inode = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;
    std::optional<LocalModelSpeed> speed;
    // The installed file's name in the models folder: another chat model the
    // user gave keeps its own (TidyModelName::installedFileName). None in a
    // record made before names were kept: the pinned TidyModel::fileName.
    std::optional<std::string> fileName;

    bool operator==(const TidyModelRecord&) const = default;

    // The record under `root`; nothing when it is missing, not a regular
    // file (never followed if a link) or not such a record. Never throws.
    static std::optional<TidyModelRecord> read(const std::filesystem::path& root);

    // The JSON text stored in the record file.
    std::string encoded() const;

    // Whether `file` (not followed if a link) is the file recorded: its
    // size is the record's, and its identity is too or its SHA-256 is (read
    // again only when the identity differs). Never throws.
    bool describes(const std::filesystem::path& file) const;

    // The identity fields of `file` as they are now (lstat); false when it
    // cannot be read or is not a regular file.
    bool stamp(const std::filesystem::path& file);
};

void to_json(nlohmann::json& j, const TidyModelRecord& value);
void fromJSON(const JSONReader& reader, TidyModelRecord& value);

}  // namespace auren
