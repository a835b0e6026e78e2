#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"

namespace auren {

// One change of a meeting's speaker labels: one line of
// speakers/edits.jsonl, written with AurenJSON::line and only ever appended.
// Identified by `id`. Nothing is checked here; the journal's writer and
// reader check ids, version and source.
struct SpeakerEdit {
    std::int64_t schemaVersion = 1;
    std::string id;
    std::string baseRunID;  // the run whose speakers and turns the action names
    Date at{};
    std::string source;  // "app", "cli", "live" or "carry"
    SpeakerEditAction action;
    std::optional<std::string> expected;  // fingerprint of the targets when made; absent for revert
    std::optional<std::string> batchID;   // shared by the edits saved together

    bool operator==(const SpeakerEdit&) const = default;
};

void to_json(nlohmann::json& j, const SpeakerEdit& value);
void fromJSON(const JSONReader& reader, SpeakerEdit& value);

}  // namespace auren
