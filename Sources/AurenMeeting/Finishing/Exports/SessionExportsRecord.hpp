#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren::SessionExports {

// exports/.generated.json: the SHA-256 digests (64 lower-case hexadecimal
// digits) of the export files this program wrote, by file name
// ("transcript.md", "transcript.json", "transcript.txt"). While a write is
// under way `pending` holds the digests about to be written and there is no
// echo mask; a finished write leaves `files` and the echo mask's identity.
struct GeneratedRecord {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t schemaVersion = currentVersion;
    std::map<std::string, std::string> files;
    std::optional<std::map<std::string, std::string>> pending;
    std::optional<std::string> echoMask;

    // Every name one of the three export files, every digest 64 characters
    // of 0-9 and a-f.
    bool isValid() const;
    // Whether `files` or `pending` maps the name to the digest.
    bool isGenerated(const std::string& name, const std::string& digest) const;

    bool operator==(const GeneratedRecord&) const = default;
};

void to_json(nlohmann::json& j, const GeneratedRecord& value);
void fromJSON(const JSONReader& reader, GeneratedRecord& value);

}  // namespace auren::SessionExports
