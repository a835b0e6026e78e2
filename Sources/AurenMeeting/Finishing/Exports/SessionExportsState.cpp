/*
 * Answers, without writing anything, whether the export files on disk still fit the session. The
 * questions start from the export record: one that is missing, damaged or still pending vouches
 * for nothing. filesState then goes from the echo mask to the digests, the transcript ID and the
 * heading, while filesMatchLabels leaves the record aside and compares with a fresh rendering.
 * Read failures caught here turn into a cautious answer instead of reaching the caller.
 */
#include <unicode/unistr.h>

#include <string>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenSpeakers/Export/TranscriptExporter.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::SessionExports {

namespace {

// The record a question may trust: read, not damaged, no write under way.
std::optional<GeneratedRecord> exportStateFinalRecord(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        RecordRead read = readRecordChecked(session, env);
        if (!read.record || read.damaged || read.record->pending) return std::nullopt;
        return std::move(read.record);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Whether the record's echo mask is the one usable now.
bool exportStateEchoMaskMatches(const std::filesystem::path& session, const GeneratedRecord& record,
                                const SystemEnv& env) {
    SessionManifest manifest;
    try {
        manifest = SessionArchive::readManifest(session, env);
    } catch (const std::exception&) {
        // Without a manifest no mask can be looked up, so only a record that names none still
        // matches.
        return !record.echoMask;
    }
    // Both sides are optional: two absent identities are equal, while one present and one absent
    // differ.
    return record.echoMask == EchoMaskStore::usableWithIdentity(session, manifest, env).identity;
}

std::optional<std::string> exportStateReadFile(const std::filesystem::path& session, ExportFormat format,
                                               const SystemEnv& env) {
    try {
        // A missing file and a failed read both end as nullopt; callers treat either as not
        // matching.
        return AtomicFile::readIfPresent(SessionPaths::exportFile(std::string(rawValue(format)), session),
                                         maxExportFileBytes, env);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> exportStateCurrentTranscriptID(const std::filesystem::path& session,
                                                          const SystemEnv& env) {
    try {
        return SessionArchive::currentTranscriptID(session, env);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Without a name only the transcript ID is compared. With one, the "session" object must also hold
// exactly that name; a missing member or one of another type counts as a mismatch, not an error.
bool exportStateJSONMatches(const std::string& bytes, const std::string& transcriptID,
                            const std::optional<std::string>& name) {
    nlohmann::json document;
    try {
        document = AurenJSON::parse(bytes);
    } catch (const std::exception&) {
        return false;
    }
    if (!document.is_object()) return false;
    const auto id = document.find("transcriptID");
    if (id == document.end() || !id->is_string() || id->get<std::string>() != transcriptID) return false;
    if (!name) return true;
    const auto sessionMember = document.find("session");
    if (sessionMember == document.end() || !sessionMember->is_object()) return false;
    const auto stored = sessionMember->find("name");
    return stored != sessionMember->end() && stored->is_string() && stored->get<std::string>() == *name;
}

std::string exportStateFirstLine(const std::string& bytes) {
    // With no newline, find gives npos and the whole text is the line; "# A\nb" gives "# A".
    const std::string line = bytes.substr(0, bytes.find('\n'));
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(line);  // invalid sequences become U+FFFD
    std::string decoded;
    text.toUTF8String(decoded);
    return decoded;
}

}  // namespace

bool echoMaskIsCurrent(const std::filesystem::path& session, const SystemEnv& env) {
    // With no transcript files there is nothing that could show an outdated mask.
    if (!hasTranscriptFiles(session)) return true;
    const auto record = exportStateFinalRecord(session, env);
    return record && exportStateEchoMaskMatches(session, *record, env);
}

bool rewriteOwed(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        const RecordRead read = readRecordChecked(session, env);
        // Tests that the pending map is present, not that it has entries: the empty map left by
        // markRewriteOwed counts as owed. A missing or damaged record does not.
        return read.record && !read.damaged && read.record->pending.has_value();
    } catch (const std::exception&) {
        return false;
    }
}

// Gives current only when every check passes; the first that fails ends with stale. A transcript
// without any export files is stale too, and none means there is neither.
FilesState filesState(const std::filesystem::path& session, const std::string& title,
                      const std::optional<std::string>& name, const SystemEnv& env) {
    if (!hasTranscriptFiles(session)) {
        return exportStateCurrentTranscriptID(session, env) ? FilesState::stale : FilesState::none;
    }
    const auto record = exportStateFinalRecord(session, env);
    if (!record || !exportStateEchoMaskMatches(session, *record, env)) return FilesState::stale;
    std::string markdown;
    for (const ExportFormat format : {ExportFormat::md, ExportFormat::json, ExportFormat::txt}) {
        const auto bytes = exportStateReadFile(session, format, env);
        // All three formats must be there, so deleting just one makes the set stale.
        if (!bytes) return FilesState::stale;
        const auto digest = record->files.find(fileName(format));
        // The record is final at this point, so `files` alone decides; an edited file has another
        // digest and fails here.
        if (digest == record->files.end() || digest->second != SHA256::hex(*bytes)) return FilesState::stale;
        if (format == ExportFormat::md) markdown = *bytes;
        if (format == ExportFormat::json) {
            // Matching digests only prove that the files are as written. The ID inside the JSON
            // shows whether they were written from the transcript that is current now.
            const auto current = exportStateCurrentTranscriptID(session, env);
            if (!current || !exportStateJSONMatches(*bytes, *current, name)) return FilesState::stale;
        }
    }
    // The title is compared through the Markdown heading, so a retitled session is stale even
    // though its files are untouched.
    return exportStateFirstLine(markdown) == TranscriptExporter::markdownHeading(title) ? FilesState::current
                                                                                      : FilesState::stale;
}

// Renders every format anew with the given labels and compares whole files, so a difference in any
// byte gives false, as does a failed rendering.
bool filesMatchLabels(const std::filesystem::path& session, const std::map<std::string, std::string>& profileNames,
                      bool applyRecognition, const std::string& selfName, const SystemEnv& env) {
    std::vector<RenderedItem> items;
    try {
        // The nullopt for the summary means "not supplied", so prepareDocument looks up the stored
        // one itself; an optional holding an empty record would instead mean that there is no
        // summary.
        items = renderAll(prepareDocument(session, profileNames, applyRecognition, selfName, std::nullopt,
                                           {.summaries = {}, .env = env}).document);
    } catch (const std::exception&) {
        return false;
    }
    for (const auto& [format, data] : items) {
        const auto bytes = exportStateReadFile(session, format, env);
        if (!bytes || *bytes != data) return false;
    }
    return true;
}

}  // namespace auren::SessionExports
