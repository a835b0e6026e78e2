#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Base/Date.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"

namespace auren::NaturalVoiceModels {

// The install marker of a pack, "installed.json" in its folder: written last
// by a successful set-up, it says which pack, repository and revision the
// folder holds and the inventory of its language folder (path → bytes).
// Only what the readiness test checks is trusted: the pack, the revision and
// the inventory.
struct Marker {
    static constexpr std::string_view fileName = "installed.json";
    static constexpr int currentSchemaVersion = 1;
    // A marker is a few kilobytes; a larger file is not read.
    static constexpr std::int64_t maximumBytes = 1 << 20;

    int schemaVersion = currentSchemaVersion;
    NaturalVoicePack pack = NaturalVoicePack::english;
    std::string repository;
    std::optional<std::string> revision;
    Date installedAt{};
    std::optional<std::map<std::string, std::int64_t>> files;

    bool operator==(const Marker&) const = default;

    // Pretty JSON: sorted keys, "/" unescaped, the date in ISO 8601, absent
    // optional fields left out.
    std::string encoded() const;
    // Requires schemaVersion, pack (a known pack's raw value), repository
    // and installedAt; revision and files may be absent; other keys are
    // ignored. JSONDecodingError otherwise.
    static Marker decode(std::string_view text);
};

}  // namespace auren::NaturalVoiceModels
