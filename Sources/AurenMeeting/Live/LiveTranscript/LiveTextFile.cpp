/*
 * Loads a session's live text within a size limit and maps the record's members to JSON keys
 * through one field table.
 */
#include "AurenMeeting/Live/LiveTranscript/LiveTextFile.hpp"

#include <exception>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

std::optional<LiveTextFile> LiveTextFile::read(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        // An absent file gives an empty result here, while other failures arrive as exceptions;
        // both end as nullopt, so callers cannot tell them apart.
        const auto bytes = AtomicFile::readIfPresent(SessionPaths::liveText(session), byteLimit, env);
        if (!bytes) return std::nullopt;
        return AurenJSON::decode<LiveTextFile>(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The last key is spelled by hand because volatile is a C++ keyword and cannot name a member.
constexpr auto liveTextFileFields = std::tuple_cat(
    AUREN_JSON_FIELDS(LiveTextFile, schemaVersion, sequence, updatedAt),
    std::tuple{JSONField<LiveTextFile, decltype(LiveTextFile::volatileSegments)>{"volatile",
                                                                              &LiveTextFile::volatileSegments}});

AUREN_JSON_TREE_FUNCTIONS(LiveTextFile, liveTextFileFields)

}  // namespace auren
