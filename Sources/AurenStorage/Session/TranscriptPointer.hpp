#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"

namespace auren {

// transcripts/current.json, which names the session's current transcript
// revision, and transcripts/current.pending, the marker naming the revision
// a publication is making current. Both are replaced atomically.
struct TranscriptPointer {
    std::int64_t schemaVersion = 1;  // only 1 is read
    std::string transcriptID;
    Date updatedAt{};

    // Largest pointer or marker file that is read.
    static constexpr std::int64_t byteLimit = 65'536;

    // A token (ASCII letters, digits, "-", "_") other than "current" in any
    // mix of case, so that no revision can be named like the pointer or the marker.
    static bool validTranscriptID(std::string_view id) noexcept;

    // "<file> names an invalid transcript ID." for an ID the rule refuses.
    void validate(const std::string& file) const;

    // The pointer or marker at `url`, checked; nothing when it does not
    // exist. `name` is the file as messages show it ("transcripts/current.json").
    static std::optional<TranscriptPointer> read(const std::filesystem::path& url, const std::string& name,
                                                 const SystemEnv& env);

    bool operator==(const TranscriptPointer&) const = default;
};

void to_json(nlohmann::json& j, const TranscriptPointer& value);
void fromJSON(const JSONReader& reader, TranscriptPointer& value);

}  // namespace auren
