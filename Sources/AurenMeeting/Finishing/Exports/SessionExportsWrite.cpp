#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/BesideRelease.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenSpeakers/Export/TranscriptExporter.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/StagedWrite.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/SessionTemporaryFiles.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren::SessionExports {

namespace {

const Log& exportWriteLog() {
    static const Log log("postprocess");
    return log;
}

constexpr std::chrono::seconds exportWriteLockTimeout{2};

std::string exportWriteTimeZone() {
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

void exportWriteCall(const WriteCheck& check) {
    if (check) check();
}

// What earlier versions wrote for the current transcript, asked for at most once.
using ExportWriteLegacy = std::function<std::optional<std::map<std::string, std::string>>()>;

// legacyExports with a transcript already read: `known` when it is the
// current one, else the current one read.
std::optional<std::map<std::string, std::string>> exportWriteLegacy(const std::filesystem::path& session,
                                                                    const Transcript& known,
                                                                    const std::string& manifestName,
                                                                    const SystemEnv& env) {
    try {
        const auto current = SessionArchive::currentTranscriptID(session, env);
        if (current == known.id) return SessionArchive::legacyExports(known, manifestName);
        if (!current) return std::nullopt;
        return SessionArchive::legacyExports(SessionFiles::transcript(*current, session, env), manifestName);
    } catch (const std::exception& error) {
        exportWriteLog().error("Cannot read the current transcript to recognize older exports: %{private}s",
                               {error.what()});
        return std::nullopt;
    }
}

// What beginWrite decided before its last step: the copies kept and the
// in-progress record to write.
struct ExportWriteBegun {
    std::vector<std::filesystem::path> copies;
    GeneratedRecord record;
};

// beginWrite up to and including its last call of `check`, with the digests
// of `items` already worked out; the in-progress record is left to write.
ExportWriteBegun exportWriteKeepEdits(const std::vector<RenderedItem>& items,
                                      const std::map<std::string, std::string>& digests,
                                      const std::filesystem::path& session, const ExportWriteLegacy& legacyOf,
                                      const WriteCheck& check, const SystemEnv& env) {
    exportWriteCall(check);
    AtomicFile::ensurePrivateDirectory(SessionPaths::exports(session), env);
    const RecordRead read = readRecordChecked(session, env);
    std::map<std::string, std::string> known = read.record ? read.record->files : std::map<std::string, std::string>{};
    std::optional<std::optional<std::map<std::string, std::string>>> legacy;  // fetched once, when first needed
    ExportWriteBegun begun;
    for (const auto& [format, data] : items) {
        const std::string name = fileName(format);
        const auto existing =
            AtomicFile::readIfPresent(SessionPaths::exportFile(std::string(rawValue(format)), session),
                                      maxExportFileBytes, env);
        if (!existing) continue;
        // The same bytes as the new rendering have its digest; no need to work it out again.
        const bool same = *existing == data;
        const std::string digest = same ? digests.at(name) : SHA256::hex(*existing);
        bool ours = same || (read.record && read.record->isGenerated(name, digest));
        if (!ours && (!read.record || read.damaged)) {
            if (!legacy) legacy = legacyOf();
            if (*legacy) {
                const auto found = (*legacy)->find(std::string(rawValue(format)));
                ours = found != (*legacy)->end() && found->second == *existing;
            }
        }
        if (ours) {
            known[name] = digest;
            continue;
        }
        exportWriteCall(check);
        begun.copies.push_back(moveAside(*existing, format, session, env));
    }
    exportWriteCall(check);
    begun.record.files = std::move(known);
    begun.record.pending = digests;
    return begun;
}

// Removes what export writes killed midway left in exports/; a leftover
// harms nothing, so a failure is only logged.
void exportWriteSweep(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        const SessionTemporaryFiles::Sweep swept = SessionTemporaryFiles::sweepExports(session, env);
        if (swept.removed > 0) {
            exportWriteLog().info("Removed %{public}ld leftover temporary files of the exports",
                                  {std::to_string(swept.removed)});
        }
    } catch (const std::exception& error) {
        exportWriteLog().error("Cannot remove leftover temporary files of the exports: %{private}s", {error.what()});
    }
}

void exportWriteRecord(const GeneratedRecord& record, const std::filesystem::path& session, const SystemEnv& env) {
    AtomicFile::writeJSON(nlohmann::json(record), SessionPaths::generatedExports(session), 0600, env);
}

// Publishes staged file `index` (its failure passes through now) and lets
// the file it replaced give its space back beside.
AtomicFile::StagedWrite& exportWritePublishOne(std::vector<AtomicFile::PreparedWrite>& staged, std::size_t index,
                                               BesideRelease& releasing) {
    if (staged[index].error) std::rethrow_exception(staged[index].error);
    AtomicFile::StagedWrite& file = *staged[index].write;
    UniqueFD replaced = file.publish();
    if (replaced) releasing.release(std::move(replaced));
    return file;
}

// Publishes the in-progress record and flushes its folder; replaces the
// export files in format order, `check` before each, and flushes their
// folder once; then, after `check`, the final record, flushed too. Nothing is
// replaced before the in-progress record is durable, and every export file
// is durable before the final record names it. Files replaced before a
// failure stay replaced, made durable too.
void exportWritePublish(std::vector<AtomicFile::PreparedWrite>& staged,
                        const std::vector<AtomicFile::PlannedWrite>& planned, const WriteCheck& check,
                        std::vector<std::filesystem::path>& written, BesideRelease& releasing) {
    exportWritePublishOne(staged, 0, releasing).flushFolder();
    AtomicFile::StagedWrite* published = nullptr;
    try {
        for (std::size_t index = 1; index + 1 < planned.size(); ++index) {
            exportWriteCall(check);
            published = &exportWritePublishOne(staged, index, releasing);
            written.push_back(planned[index].url);
        }
    } catch (...) {
        if (published != nullptr) {
            try {
                published->flushFolder();
            } catch (...) {
                // The failure that stopped the write is the one to tell; the
                // in-progress record knows the old and the new bytes alike.
            }
        }
        throw;
    }
    if (published != nullptr) published->flushFolder();
    exportWriteCall(check);
    exportWritePublishOne(staged, planned.size() - 1, releasing).flushFolder();
}

}  // namespace

namespace {

// Shows the newest words without speakers when the transcript changed after
// labelling; sets the name, summary and heading.
void exportWriteComplete(ExportDocument& document, const SpeakerSessionSnapshot& snapshot,
                         const std::filesystem::path& session, const std::optional<std::string>& selfName,
                         const std::optional<std::optional<MeetingSummaryRecord>>& summaryRecord,
                         const Services& services) {
    const Summaries& summaries = services.summaries;
    const std::string name = meetingName(snapshot);
    document.metadata.name = name;
    const SystemEnv& env = services.env;
    if (snapshot.transcriptChanged) {
        if (const auto current = SessionArchive::currentTranscriptID(session, env)) {
            document.transcript = SessionFiles::transcript(*current, session, env);
            document.run.reset();
            document.projection.reset();
        }
    }
    const std::string own =
        selfName ? *selfName : VoiceProfileService::ownName(SpeakerProfileStore(AurenPaths::speakerProfiles(), env));
    const std::optional<MeetingSummaryRecord> record =
        summaryRecord ? *summaryRecord : summaries.readIfUsable(session, snapshot.manifest.id, services.env.get().wallNow(),
                                                                      services.env.get());
    document.summary = exportSummary(snapshot, summaries.key(document, own), record);
    document.heading = heading(name, nameSource(snapshot), document.transcript.id, record);
}

}  // namespace

std::optional<MeetingSummaryRecord> Summaries::storedSummary(const std::filesystem::path& session,
                                                             const std::string& sessionID, Date now,
                                                             const SystemEnv& env) {
    return MeetingSummaryStore::readIfUsable(session, sessionID, now, env);
}

SummaryKey Summaries::documentKey(const ExportDocument& document, const std::string& selfName) {
    return MeetingSummaryKey(document, selfName);
}

PreparedDocument prepareDocument(const std::filesystem::path& session,
                                 const std::map<std::string, std::string>& profileNames, bool applyRecognition,
                                 const std::optional<std::string>& selfName,
                                 const std::optional<std::optional<MeetingSummaryRecord>>& summaryRecord,
                                 const Services& services) {
    SpeakerSessionSnapshot snapshot =
        SpeakerSessionSnapshot::load(session, profileNames, applyRecognition, services.env);
    ExportDocument document = snapshot.exportDocument(exportWriteTimeZone());
    exportWriteComplete(document, snapshot, session, selfName, summaryRecord, services);
    return {std::move(snapshot), std::move(document)};
}

ExportWriteResult regenerateLocked(const std::filesystem::path& session, const LockedRegeneration& request) {
    const WriteCheck& check = request.check;
    exportWriteSweep(session, request.services.env);
    SpeakerSessionSnapshot snapshot =
        SpeakerSessionSnapshot::load(session, request.profileNames, request.applyRecognition, request.services.env);
    const SpeakerSnapshotDiagnostics diagnostics = snapshot.diagnostics();
    // A long meeting's words are read once and kept once: the document takes them over.
    ExportDocument document = snapshot.takeExportDocument(exportWriteTimeZone());
    exportWriteComplete(document, snapshot, session, request.selfName, request.summaryRecord, request.services);
    const RenderedAll rendered = renderAllWithDigests(document);
    const std::vector<RenderedItem>& items = rendered.items;
    const std::map<std::string, std::string>& digests = rendered.digests;
    const ExportWriteLegacy legacyOf = [&] {
        return exportWriteLegacy(session, document.transcript, snapshot.manifest.name, request.services.env);
    };
    ExportWriteBegun begun = exportWriteKeepEdits(items, digests, session, legacyOf, check, request.services.env);
    ExportWriteResult result({}, std::move(begun.copies), diagnostics);
    result.includesSummary = document.summary.has_value();
    // What nothing reads any more is given back beside the writes: a long
    // meeting's document, and the space of the files replaced.
    BesideRelease releasing;
    releasing.release(std::make_unique<ExportDocument>(std::move(document)));
    GeneratedRecord record;
    record.files = digests;
    record.echoMask = snapshot.echoMaskIdentity;
    const std::string inProgress = AurenJSON::encode(nlohmann::json(begun.record), true);
    const std::string finalRecord = AurenJSON::encode(nlohmann::json(record), true);
    // The files of the write in the order they are published: the in-progress
    // record, the export files in format order, the final record. All are
    // written and flushed side by side under temporary names first; each
    // one's failure is kept for the moment its file is due.
    std::vector<AtomicFile::PlannedWrite> planned{{inProgress, SessionPaths::generatedExports(session), 0600}};
    for (const auto& [format, data] : items) {
        planned.push_back({data, SessionPaths::exportFile(std::string(rawValue(format)), session), 0400});
    }
    planned.push_back({finalRecord, SessionPaths::generatedExports(session), 0600});
    std::vector<AtomicFile::PreparedWrite> staged = AtomicFile::prepareSideBySide(planned, request.services.env);
    exportWritePublish(staged, planned, check, result.written, releasing);
    exportWriteLog().info("Session %{public}s: wrote %{public}ld exports; moved %{public}ld edited exports aside",
                          {snapshot.manifest.id, std::to_string(result.written.size()),
                           std::to_string(result.movedAside.size())});
    return result;
}

ExportWriteResult regenerate(const std::filesystem::path& session,
                             const std::map<std::string, std::string>& profileNames, bool applyRecognition,
                             const Services& services) {
    return SessionArchive::withSpeakerLock(session, exportWriteLockTimeout, services.env, [&] {
        return regenerateLocked(
            session, {.profileNames = profileNames, .applyRecognition = applyRecognition, .services = services});
    });
}

ExportWriteResult regenerate(const std::filesystem::path& session, const SpeakerProfileStore* people,
                             const Services& services) {
    if (people == nullptr) return regenerate(session, {}, true, services);
    return SessionArchive::withSpeakerLock(session, exportWriteLockTimeout, services.env, [&] {
        struct PeopleView {
            std::map<std::string, std::string> names;
            bool applyRecognition = false;
            std::string selfName;
        };
        const PeopleView view = people->withLockedDatabase([&](const SpeakerProfileDatabase& database) {
            return PeopleView{VoiceProfileService::profileNames(database),
                              VoiceProfileService::recognitionAllowed(database, *people),
                              VoiceProfileService::ownName(*people)};
        });
        return regenerateLocked(session, {.profileNames = view.names,
                                          .applyRecognition = view.applyRecognition,
                                          .selfName = view.selfName,
                                          .services = services});
    });
}

RenderedExport renderChecked(ExportFormat format, const std::filesystem::path& session,
                             const std::map<std::string, std::string>& profileNames, bool applyRecognition,
                             const Services& services) {
    const PreparedDocument prepared =
        prepareDocument(session, profileNames, applyRecognition, std::nullopt, std::nullopt, services);
    return {TranscriptExporter::render(prepared.document, format), prepared.snapshot.diagnostics()};
}

std::string render(ExportFormat format, const std::filesystem::path& session,
                   const std::map<std::string, std::string>& profileNames, bool applyRecognition,
                   const Services& services) {
    return renderChecked(format, session, profileNames, applyRecognition, services).data;
}

std::optional<std::map<std::string, std::string>> legacyExports(const std::filesystem::path& session,
                                                                const SpeakerSessionSnapshot& snapshot,
                                                                const SystemEnv& env) {
    return exportWriteLegacy(session, snapshot.transcript, snapshot.manifest.name, env);
}

void markRewriteOwed(const std::filesystem::path& session, const SystemEnv& env) {
    RecordRead read;
    try {
        read = readRecordChecked(session, env);
    } catch (const std::exception& error) {
        // Every write refuses such a record too, and every question reads it as stale.
        exportWriteLog().notice("The export record cannot be marked as owing a rewrite: %{private}s", {error.what()});
        return;
    }
    if (!read.record || read.damaged || read.record->pending) return;
    GeneratedRecord owed;
    owed.files = read.record->files;
    owed.pending.emplace();
    exportWriteRecord(owed, session, env);
}

std::vector<std::filesystem::path> beginWrite(const std::vector<RenderedItem>& items,
                                              const std::filesystem::path& session,
                                              const SpeakerSessionSnapshot& snapshot, const WriteCheck& check,
                                              const Services& services) {
    const ExportWriteLegacy legacyOf = [&] { return legacyExports(session, snapshot, services.env); };
    ExportWriteBegun begun =
        exportWriteKeepEdits(items, digestsByName(items), session, legacyOf, check, services.env);
    exportWriteRecord(begun.record, session, services.env);
    return std::move(begun.copies);
}

}  // namespace auren::SessionExports
