#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// The Reading list as `library.json` stores it. All three keys are required
// when read, and one entry that does not read fails the whole index.
struct ReadingIndex {
    static constexpr std::string_view currentKind = "murmel.reading-library";
    static constexpr std::int64_t currentSchemaVersion = 2;

    std::string kind{currentKind};
    std::int64_t schemaVersion = currentSchemaVersion;
    std::vector<ReadingEntry> entries;

    bool operator==(const ReadingIndex&) const = default;
};

void to_json(nlohmann::json& j, const ReadingIndex& value);
void fromJSON(const JSONReader& reader, ReadingIndex& value);

// The writer of the Reading list's files (`library.json` and the saved
// texts): pretty-printed, keys sorted, slashes not escaped. Throws
// JSONEncodingError for a value JSON cannot hold.
namespace ReadingJSON {
std::string encoded(const nlohmann::json& value);
}  // namespace ReadingJSON

}  // namespace auren
