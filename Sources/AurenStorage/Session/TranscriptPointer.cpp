/*
 * Reads the small JSON files that name a transcript revision and holds the rule for the names
 * allowed in them. Reading is left to VersionedFile, which gets the schema version and the size
 * limit, while the field list at the end ties the struct's members to their JSON form.
 */
#include "AurenStorage/Session/TranscriptPointer.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/Files/VersionedFile.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

// Only a seven-character token reaches the loop: "current1" passes on its length, "Current" folds
// to "current" and is refused. Folding by hand keeps the result independent of the locale.
bool TranscriptPointer::validTranscriptID(std::string_view id) noexcept {
    if (!SessionArchiveRules::validToken(id)) return false;
    constexpr std::string_view reserved = "current";
    if (id.size() != reserved.size()) return true;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i] >= 'A' && id[i] <= 'Z' ? static_cast<char>(id[i] - 'A' + 'a') : id[i];
        if (c != reserved[i]) return true;
    }
    return false;
}

void TranscriptPointer::validate(const std::string& file) const {
    if (!validTranscriptID(transcriptID)) throw AurenError::invalidInput(file + " names an invalid transcript ID.");
}

std::optional<TranscriptPointer> TranscriptPointer::read(const std::filesystem::path& url, const std::string& name,
                                                        const SystemEnv& env) {
    const VersionedFile<TranscriptPointer> file(name, 1, byteLimit, SchemaVersion::DamageMessage::detailed);
    return file.read(url, env);
}

constexpr auto transcriptPointerFields = AUREN_JSON_FIELDS(TranscriptPointer, schemaVersion, transcriptID, updatedAt);

AUREN_JSON_TREE_FUNCTIONS(TranscriptPointer, transcriptPointerFields)

}  // namespace auren
