/*
 * Decides whether an export record is well formed and whether given bytes, known by their digest,
 * came from this program. Both questions cover the finished and the pending digests, and one field
 * list drives the record's JSON conversion.
 */
#include "AurenMeeting/Finishing/Exports/SessionExportsRecord.hpp"

#include <string_view>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONReader.hpp"

namespace auren::SessionExports {

namespace {

bool generatedRecordEntryIsValid(const std::string& name, const std::string& digest) {
    if (name != "transcript.md" && name != "transcript.json" && name != "transcript.txt") return false;
    if (digest.size() != 64) return false;
    for (const char c : digest) {
        // Digests are compared as plain text, so only one spelling is accepted: "a" passes, "A"
        // fails.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool generatedRecordMapIsValid(const std::map<std::string, std::string>& entries) {
    for (const auto& [name, digest] : entries) {
        if (!generatedRecordEntryIsValid(name, digest)) return false;
    }
    return true;
}

bool generatedRecordMaps(const std::map<std::string, std::string>& entries, const std::string& name,
                         const std::string& digest) {
    const auto found = entries.find(name);
    return found != entries.end() && found->second == digest;
}

}  // namespace

bool GeneratedRecord::isValid() const {
    // An absent pending map is valid, and so is an empty one, which markRewriteOwed writes on
    // purpose.
    return generatedRecordMapIsValid(files) && (!pending || generatedRecordMapIsValid(*pending));
}

bool GeneratedRecord::isGenerated(const std::string& name, const std::string& digest) const {
    // After an interrupted write a file may hold either the old or the new bytes, so a match in
    // one map is enough.
    return generatedRecordMaps(files, name, digest) || (pending && generatedRecordMaps(*pending, name, digest));
}

constexpr auto sessionExportsRecordGeneratedRecordFields =
    AUREN_JSON_FIELDS(GeneratedRecord, schemaVersion, files, pending, echoMask);

AUREN_JSON_TREE_FUNCTIONS(GeneratedRecord, sessionExportsRecordGeneratedRecordFields)

}  // namespace auren::SessionExports
