#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/People/VoiceprintSample.hpp"

namespace auren {

// One known person of the people store. Identified by `id`.
struct SpeakerProfile {
    std::string id;
    std::string displayName;
    Date createdAt{};
    Date lastUsedAt{};
    bool isSelf = false;                          // the user; at most one person per store
    std::optional<EmbeddingModelID> embeddingModel;  // required once the person has samples
    bool recognitionEnabled = false;              // voice suggestions on for this person
    std::vector<VoiceprintSample> samples;
    // True while only a pending speaker link made the person; a cleared mark is absent, not false.
    std::optional<bool> provisional;

    SpeakerProfile() = default;
    // Without a last-use time the person was last used when created.
    SpeakerProfile(std::string id, std::string displayName, Date createdAt, std::optional<Date> lastUsedAt,
                   bool isSelf, std::optional<EmbeddingModelID> embeddingModel, bool recognitionEnabled,
                   std::vector<VoiceprintSample> samples, std::optional<bool> provisional = std::nullopt);

    // For logs: ids, counts and flags only.
    std::string description() const;
    std::vector<std::pair<std::string, std::string>> debugFields() const;

    bool operator==(const SpeakerProfile&) const = default;
};

void to_json(nlohmann::json& j, const SpeakerProfile& value);
void fromJSON(const JSONReader& reader, SpeakerProfile& value);

}  // namespace auren
