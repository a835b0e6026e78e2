#pragma once

#include <optional>
#include <string>
#include <variant>

#include "AurenCore/People/VoiceprintSample.hpp"

namespace auren {

// One change to the people database that a voice sample plan comes to:
// remove a person's sample, or add or replace one. Made by
// VoiceProfileService::changes and carried out by VoiceProfileService::apply;
// only in memory.
struct SampleChange {
    struct Remove {
        std::string profileID;
        std::string sampleID;

        bool operator==(const Remove&) const = default;
    };
    struct Upsert {
        std::string profileID;
        VoiceprintSample sample;
        // The sample the new one takes the place of; absent for a first sample.
        std::optional<std::string> replacing;

        bool operator==(const Upsert&) const = default;
    };

    std::variant<Remove, Upsert> value;

    static SampleChange remove(std::string profileID, std::string sampleID) {
        return SampleChange{Remove{std::move(profileID), std::move(sampleID)}};
    }
    static SampleChange upsert(std::string profileID, VoiceprintSample sample, std::optional<std::string> replacing) {
        return SampleChange{Upsert{std::move(profileID), std::move(sample), std::move(replacing)}};
    }

    bool isUpsert() const noexcept { return std::holds_alternative<Upsert>(value); }
    const std::string& profileID() const noexcept {
        return std::visit([](const auto& change) -> const std::string& { return change.profileID; }, value);
    }

    bool operator==(const SampleChange&) const = default;
};

}  // namespace auren
