/*
 * Renders a meeting's transcript in three formats, reads the record of the files written earlier,
 * and answers which files exist and what name and summary they show. One shared routine renders
 * for both renderAll and renderAllWithDigests, and fileName supplies the key under which each
 * digest is kept. The questions about the record all go through readRecordChecked, which separates
 * a damaged record from one that must not be touched. The name, its source and the summary are
 * taken from a snapshot the caller has loaded.
 */
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"

#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Base/SideBySide.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryModelName.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenSpeakers/Export/ExportContent.hpp"
#include "AurenSpeakers/Export/JSONExport.hpp"
#include "AurenSpeakers/Export/MarkdownExport.hpp"
#include "AurenSpeakers/Export/TextExport.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/BesideWork.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::SessionExports {

namespace {

const Log& sessionExportsLog() {
    static const Log log("postprocess");
    return log;
}

// Used only in messages and in the log; the path that is read comes from
// SessionPaths::generatedExports, so the two must be kept in step.
constexpr std::string_view sessionExportsRecordName = "exports/.generated.json";

}  // namespace

std::string fileName(ExportFormat format) { return "transcript." + std::string(rawValue(format)); }

namespace {

// One format's bytes, with their digest when asked for.
struct SessionExportsRendering {
    std::string data;
    // Empty when no digests were asked for.
    std::string digest;
};

// The three formats from one content, side by side: the JSON file takes
// longest, so the Markdown and the plain text are rendered, and digested, on
// threads of their own beside it, and a long meeting's JSON turns are
// encoded in parts. Errors pass through in format order.
RenderedAll sessionExportsRenderAll(const ExportDocument& document, bool withDigests) {
    // Declared before the two side jobs because they refer to it, and to `rendering`, by
    // reference; locals are destroyed in reverse order, so both outlast the jobs.
    const ExportContent content(document);
    const auto rendering = [withDigests](std::string data) {
        // Computed before `data` is moved into the result; afterwards there would be nothing left
        // to digest.
        std::string digest = withDigests ? SHA256::hex(data) : std::string();
        return SessionExportsRendering{std::move(data), std::move(digest)};
    };
    BesideWork<SessionExportsRendering> markdown([&] { return rendering(MarkdownExport::render(content)); });
    BesideWork<SessionExportsRendering> text([&] { return rendering(TextExport::render(content)); });
    std::optional<SessionExportsRendering> json;
    std::exception_ptr jsonError;
    // A JSON error is kept instead of thrown at once, so that a Markdown error can come first. If
    // both fail, markdown.take() throws below and the caller sees the Markdown error.
    try {
        const std::size_t parts = JSONExport::partsFor(content.turns.size(), usableCores());
        json = rendering(JSONExport::renderInParts(content, parts));
    } catch (...) {
        jsonError = std::current_exception();
    }
    RenderedAll rendered;
    rendered.items.reserve(3);
    const auto add = [&](ExportFormat format, SessionExportsRendering&& done) {
        if (withDigests) rendered.digests.emplace(fileName(format), std::move(done.digest));
        rendered.items.emplace_back(format, std::move(done.data));
    };
    add(ExportFormat::md, markdown.take());
    if (jsonError) std::rethrow_exception(jsonError);
    // `json` is empty only when an error was kept, and that was rethrown just above.
    add(ExportFormat::json, std::move(*json));
    add(ExportFormat::txt, text.take());
    return rendered;
}

}  // namespace

std::vector<RenderedItem> renderAll(const ExportDocument& document) {
    return sessionExportsRenderAll(document, false).items;
}

RenderedAll renderAllWithDigests(const ExportDocument& document) { return sessionExportsRenderAll(document, true); }

// Digests the bytes again on the calling thread; renderAllWithDigests gets the same map from its
// rendering jobs. If a format occurs twice, the later item wins.
std::map<std::string, std::string> digestsByName(const std::vector<RenderedItem>& items) {
    std::map<std::string, std::string> digests;
    for (const auto& [format, data] : items) digests[fileName(format)] = SHA256::hex(data);
    return digests;
}

RecordRead readRecordChecked(const std::filesystem::path& session, const SystemEnv& env) {
    // Read outside the try block, so a failure of the read itself is never taken for damage,
    // whatever its kind.
    const auto bytes = AtomicFile::readIfPresent(SessionPaths::generatedExports(session), maxRecordBytes, env);
    if (!bytes) return {};
    const std::string name(sessionExportsRecordName);
    try {
        auto record = SchemaVersion::decode<GeneratedRecord>(*bytes, GeneratedRecord::currentVersion, name,
                                                             SchemaVersion::DamageMessage::plain);
        // Thrown inside the try block on purpose: the handler below then treats an unusable entry
        // just like a record that does not decode.
        if (!record.isValid()) {
            throw AurenError::invalidInput(name + " holds an entry this build cannot use.");
        }
        return {std::move(record), false};
    } catch (const AurenError& error) {
        // Only these two kinds mean damage. Anything else, such as the unavailable of a newer
        // version, must pass through; read as an empty record, it would lose what that version
        // noted.
        if (error.kind() != AurenError::Kind::invalidInput && error.kind() != AurenError::Kind::incomplete) throw;
        sessionExportsLog().error("%{public}s is damaged; every edited export will be moved aside", {name});
        return {GeneratedRecord{}, true};
    }
}

// A damaged record is no problem here, because readRecordChecked returns it as an empty one
// without throwing. What is reported is a newer version or a failed read.
std::optional<std::string> recordProblem(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        (void)readRecordChecked(session, env);
        return std::nullopt;
    } catch (const AurenError& error) {
        if (error.kind() == AurenError::Kind::unavailable) {
            return std::string(sessionExportsRecordName) + " was written by a newer version of Murmel.";
        }
        return std::string(sessionExportsRecordName) + " cannot be read: " + error.message();
    } catch (const std::exception& error) {
        return std::string(sessionExportsRecordName) + " cannot be read: " + error.what();
    }
}

// False covers a missing record, a damaged one and a failed read alike, so it does not prove that
// the record can be used.
bool recordIsFromNewerVersion(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        (void)readRecordChecked(session, env);
        return false;
    } catch (const AurenError& error) {
        return error.kind() == AurenError::Kind::unavailable;
    } catch (const std::exception&) {
        return false;
    }
}

bool hasTranscriptFiles(const std::filesystem::path& session) {
    for (const ExportFormat format : {ExportFormat::md, ExportFormat::json, ExportFormat::txt}) {
        std::error_code error;
        if (std::filesystem::exists(SessionPaths::exportFile(std::string(rawValue(format)), session), error)) {
            return true;
        }
    }
    return false;
}

bool lacksTranscriptFiles(const std::filesystem::path& session, const SystemEnv& env) {
    // Without a current transcript there is nothing to export, so missing files are not a lack. A
    // transcript that cannot be looked up is answered the same way.
    try {
        if (!SessionArchive::currentTranscriptID(session, env)) return false;
    } catch (const std::exception&) {
        return false;
    }
    for (const ExportFormat format : {ExportFormat::md, ExportFormat::json, ExportFormat::txt}) {
        std::error_code error;
        // Looks at the entry itself without following links, so a link whose target is gone still
        // counts as there. With only transcript.txt missing the answer is true, and
        // hasTranscriptFiles is true as well: the two are not opposites.
        const auto status =
            std::filesystem::symlink_status(SessionPaths::exportFile(std::string(rawValue(format)), session), error);
        if (status.type() == std::filesystem::file_type::not_found) return true;
    }
    return false;
}

std::string meetingName(const SpeakerSessionSnapshot& snapshot) {
    // When the meeting info was damaged, its name cannot be relied on, so the manifest's is used
    // directly.
    if (snapshot.meetingInfoDamaged) return snapshot.manifest.name;
    return MeetingNaming::name(snapshot.manifest.name, snapshot.meeting);
}

MeetingNameSource nameSource(const SpeakerSessionSnapshot& snapshot) {
    if (snapshot.meetingInfoDamaged) return MeetingNameSource::user;
    // The file name is passed on only for an imported meeting; for any other origin a stored one
    // is ignored.
    const std::optional<std::string> imported =
        snapshot.meeting.origin == MeetingOrigin::imported ? snapshot.meeting.importedFileName : std::nullopt;
    return MeetingNaming::source(snapshot.meeting.nameSource, meetingName(snapshot), imported);
}

std::optional<ExportSummary> exportSummary(const SpeakerSessionSnapshot& snapshot, const SummaryKey& key,
                                           const std::optional<MeetingSummaryRecord>& record) {
    // Must also refuse a missing record, because `record` is dereferenced from here on.
    if (!key.isCurrent(record)) return std::nullopt;
    // The local model is named as users know it here.
    const std::string model = MeetingSummaryModelName::displayName(record->model);
    // The last value is false when the user named the meeting, and also when its info was damaged,
    // since nameSource then answers user.
    return ExportSummary{record->transcriptID, record->title,   record->summary,
                         record->points,       record->actions, model,
                         !nameSource(snapshot).isUser()};
}

std::string heading(const std::string& name, const MeetingNameSource& source, const std::string& transcriptID,
                    const std::optional<MeetingSummaryRecord>& record) {
    return MeetingNaming::title(name, source, record, transcriptID);
}

}  // namespace auren::SessionExports
