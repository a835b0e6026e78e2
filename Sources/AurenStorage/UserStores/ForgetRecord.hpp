#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One line of the forget journal, Speakers/forget-journal.jsonl. A request
// to forget voices is written as a "pending" line carrying the whole request
// before anything changes; each finished step adds a line with the same `id`
// ("stored", "cleaned", "done").
struct ForgetRecord {
    // What a request forgets.
    enum class Kind { sample, profile, session, all, merge };

    static constexpr std::int64_t currentSchemaVersion = 1;

    // The states a line records.
    static constexpr const char* pending = "pending";  // the request, before anything changed
    static constexpr const char* stored = "stored";    // the people store was saved
    static constexpr const char* cleaned = "cleaned";  // the affected meetings were cleaned
    static constexpr const char* done = "done";        // the request is finished

    std::int64_t schemaVersion = currentSchemaVersion;
    std::string id;                               // shared by every line of one request
    std::optional<Kind> kind;                     // on the "pending" line only
    std::optional<std::string> profileID;         // the person concerned
    std::optional<std::vector<std::string>> sampleIDs;
    std::optional<std::vector<std::string>> sessionIDs;
    std::optional<bool> turnRememberOff;          // the request also turns remembering voices off
    std::optional<std::string> targetProfileID;   // for a merge, the person merged into
    std::string state;                            // any text is accepted when reading

    // The step lines: version 1, the id, the state, nothing else (but the
    // person on a "stored" line).
    static ForgetRecord storedLine(std::string id, std::optional<std::string> profileID);
    static ForgetRecord cleanedLine(std::string id);
    static ForgetRecord doneLine(std::string id);

    bool operator==(const ForgetRecord&) const = default;
};

constexpr std::array<EnumCase<ForgetRecord::Kind>, 5> enumCases(ForgetRecord::Kind) {
    return {{{ForgetRecord::Kind::sample, "sample"},
             {ForgetRecord::Kind::profile, "profile"},
             {ForgetRecord::Kind::session, "session"},
             {ForgetRecord::Kind::all, "all"},
             {ForgetRecord::Kind::merge, "merge"}}};
}

void to_json(nlohmann::json& j, const ForgetRecord& value);
void fromJSON(const JSONReader& reader, ForgetRecord& value);

}  // namespace auren
