#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/MeetingNameSource.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExportsRecord.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExportsRendered.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExportsWriteResult.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryKey.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryRecord.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenSpeakers/Export/ExportDocument.hpp"
#include "AurenSpeakers/Export/ExportFormat.hpp"
#include "AurenSpeakers/Export/ExportSummary.hpp"

namespace auren {
class SpeakerProfileStore;
}

// A meeting's transcript files in exports/ (transcript.md, .json, .txt) and
// the record of what this program wrote there (.generated.json).
namespace auren::SessionExports {

// What a summary of a document is made from: its transcript revision and a
// digest of the speaker names the summariser is shown.
using SummaryKey = MeetingSummaryKey;

// Where the export files find a meeting's summary: the stored record still
// usable for the session (by its id), and the key a summary of a document is
// made from, given the user's own name. A record made with no changes reads
// the stored summary.json (MeetingSummaryStore::readIfUsable) and gives the
// document's MeetingSummaryKey; a test replaces either.
struct Summaries {
    // The record judged at `now`, the export's wall clock, read through the
    // file steps of the export's environment.
    std::function<std::optional<MeetingSummaryRecord>(const std::filesystem::path& session,
                                                      const std::string& sessionID, Date now, const SystemEnv& env)>
        readIfUsable = storedSummary;
    std::function<SummaryKey(const ExportDocument& document, const std::string& selfName)> key = documentKey;

    static std::optional<MeetingSummaryRecord> storedSummary(const std::filesystem::path& session,
                                                             const std::string& sessionID, Date now,
                                                             const SystemEnv& env);
    static SummaryKey documentKey(const ExportDocument& document, const std::string& selfName);
};

// What the export files are written with besides the session: where the
// summary comes from, and the environment whose wall clock stamps the kept
// copies of hand-edited files. The environment is the caller's: there is
// none by default.
struct Services {
    Summaries summaries{};
    std::reference_wrapper<const SystemEnv> env;
};

// One rendered format: the format and its bytes.
using RenderedItem = std::pair<ExportFormat, std::string>;

// Export files larger than this are refused when read.
inline constexpr std::int64_t maxExportFileBytes = 268'435'456;
// The record is refused above this size.
inline constexpr std::int64_t maxRecordBytes = 1'048'576;

// The state of a meeting's export files: none to write yet, exactly what
// this program last wrote for the current transcript, echo mask and name, or
// to be written again.
enum class FilesState { none, current, stale };

// The caller's abort test: throws to stop a write; called before anything is
// touched and before each file. Empty: never called.
using WriteCheck = std::function<void()>;

// ---- writers (blocking; under the session's speaker lock) -------------------

// Rewrites the three files under the speaker lock (2 s), with no own name
// given and the stored summary.
ExportWriteResult regenerate(const std::filesystem::path& session,
                             const std::map<std::string, std::string>& profileNames, bool applyRecognition,
                             const Services& services);
// The same with names, recognition and the own name from the people store;
// without a store: no names, recognition applied.
ExportWriteResult regenerate(const std::filesystem::path& session, const SpeakerProfileStore* people,
                             const Services& services);

// What regenerateLocked writes: the names and recognition the transcript is
// shown with, the own name (none: the people store's), the summary (none:
// the stored one; an empty one: no summary), the caller's abort test and the
// services.
struct LockedRegeneration {
    std::map<std::string, std::string> profileNames{};
    bool applyRecognition = true;
    std::optional<std::string> selfName{};
    std::optional<std::optional<MeetingSummaryRecord>> summaryRecord{};
    WriteCheck check{};
    Services services;
};
// For a caller holding the speaker lock. Every write first removes what
// writes killed midway left in exports/ (SessionTemporaryFiles::sweepExports;
// a failure is only logged).
ExportWriteResult regenerateLocked(const std::filesystem::path& session, const LockedRegeneration& request);

// For a writer holding the speaker lock, before it publishes a change the
// export files show without rewriting them under the same lock (a speaker
// edit): leaves a final record in progress, its `files` kept and `pending`
// empty, so that until a write finishes the files read as stale and the
// rewrite is owed (rewriteOwed), also after a kill before it. Nothing is
// written when there is no record (no files, or files that predate the
// record and read as stale already), when the record is damaged, already in
// progress, or cannot be read (one of a newer version, a link, an I/O
// error: logged; every write refuses it as well). The write's errors pass
// through, before the change is published. Through the file steps of `env`.
void markRewriteOwed(const std::filesystem::path& session, const SystemEnv& env);

// Keeps a copy of every hand-edited export file and writes the in-progress
// record; returns the copies in format order. Nothing is replaced.
std::vector<std::filesystem::path> beginWrite(const std::vector<std::pair<ExportFormat, std::string>>& items,
                                              const std::filesystem::path& session,
                                              const SpeakerSessionSnapshot& snapshot, const WriteCheck& check,
                                              const Services& services);

// ---- renderers (no lock, nothing written) -----------------------------------

RenderedExport renderChecked(ExportFormat format, const std::filesystem::path& session,
                             const std::map<std::string, std::string>& profileNames, bool applyRecognition,
                             const Services& services);
std::string render(ExportFormat format, const std::filesystem::path& session,
                   const std::map<std::string, std::string>& profileNames, bool applyRecognition,
                   const Services& services);

// The document the export files show, and the snapshot it came from.
struct PreparedDocument {
    SpeakerSessionSnapshot snapshot;
    ExportDocument document;
};
// Loads the snapshot; shows the newest words without speakers when the
// transcript changed after labelling; sets the name, summary and heading.
PreparedDocument prepareDocument(const std::filesystem::path& session,
                                 const std::map<std::string, std::string>& profileNames, bool applyRecognition,
                                 const std::optional<std::string>& selfName,
                                 const std::optional<std::optional<MeetingSummaryRecord>>& summaryRecord,
                                 const Services& services);

// The Markdown and plain text earlier versions wrote for the current
// transcript ("md", "txt"); nothing (logged) when it cannot be read.
std::optional<std::map<std::string, std::string>> legacyExports(const std::filesystem::path& session,
                                                                const SpeakerSessionSnapshot& snapshot,
                                                                const SystemEnv& env);

// ---- questions (no lock; never throw) ---------------------------------------
// Each reads through the file steps of `env`.

FilesState filesState(const std::filesystem::path& session, const std::string& title,
                      const std::optional<std::string>& name, const SystemEnv& env);
bool filesMatchLabels(const std::filesystem::path& session, const std::map<std::string, std::string>& profileNames,
                      bool applyRecognition, const std::string& selfName, const SystemEnv& env);
bool echoMaskIsCurrent(const std::filesystem::path& session, const SystemEnv& env);
// Whether a write of the export files is owed: the record reads and is in
// progress (left so by a write cut short or by markRewriteOwed). Missing
// files owe nothing here (lacksTranscriptFiles tells those). Never throws.
bool rewriteOwed(const std::filesystem::path& session, const SystemEnv& env);

// "transcript.md", "transcript.json", "transcript.txt".
std::string fileName(ExportFormat format);

// The three formats in the order md, json, txt; the first rendering error
// passes through.
std::vector<RenderedItem> renderAll(const ExportDocument& document);

// File name → SHA-256 digest of the bytes.
std::map<std::string, std::string> digestsByName(const std::vector<RenderedItem>& items);

// The three formats as renderAll gives them, with digestsByName of them.
struct RenderedAll {
    std::vector<RenderedItem> items;
    std::map<std::string, std::string> digests;
};
RenderedAll renderAllWithDigests(const ExportDocument& document);

// The record as stored. No file: no record, not damaged. A record that does
// not decode, has a version below 1 or an entry isValid refuses is damaged:
// logged, and read as an empty record. A newer version (unavailable) and
// errors of the read itself (a link, over 1 MiB, I/O) pass through. Read
// through the file steps of `env`.
struct RecordRead {
    std::optional<GeneratedRecord> record;
    bool damaged = false;
};
RecordRead readRecordChecked(const std::filesystem::path& session, const SystemEnv& env);

// Why the record cannot be used, or nothing; never throws. Read through `env`.
std::optional<std::string> recordProblem(const std::filesystem::path& session, const SystemEnv& env);
// Whether a newer version of this program wrote the record; never throws.
bool recordIsFromNewerVersion(const std::filesystem::path& session, const SystemEnv& env);

// Whether any entry exists at exports/transcript.md, .json or .txt.
bool hasTranscriptFiles(const std::filesystem::path& session);
// Whether the meeting has a current transcript but nothing at one of
// exports/transcript.md, .json or .txt (a write cut short, a file lost); an
// entry that cannot be looked at counts as there. Never throws. The
// transcript is looked up through `env`.
bool lacksTranscriptFiles(const std::filesystem::path& session, const SystemEnv& env);

// The meeting name the export files show: the meeting's own name unless it
// is blank (kept untrimmed), else the manifest's; the manifest's name when
// meeting.json was damaged.
std::string meetingName(const SpeakerSessionSnapshot& snapshot);
// Where that name came from; a damaged meeting.json counts as the user's.
MeetingNameSource nameSource(const SpeakerSessionSnapshot& snapshot);
// The summary to show: only a record made from the key's transcript and
// names. Its title stands as heading unless the user named the meeting.
std::optional<ExportSummary> exportSummary(const SpeakerSessionSnapshot& snapshot, const SummaryKey& key,
                                           const std::optional<MeetingSummaryRecord>& record);

// "yyyyMMdd-HHmmss" of the time in the default time zone.
std::string copyStamp(Date time);

// Keeps `data` as exports/edited-<stamp>[-<n>].<raw value> (0600, created
// exclusively), n from 2 to 1000 when the plain name is taken by a regular
// file. Any other entry at a name fails; 1000 taken names fail with io. The
// stamp is the time of `env`'s wall clock.
std::filesystem::path moveAside(const std::string& data, ExportFormat format, const std::filesystem::path& session,
                                const SystemEnv& env);

// The Markdown heading: the meeting's name when the user chose it, when the
// summary record is of another transcript or its title is empty; otherwise
// the summary's title.
std::string heading(const std::string& name, const MeetingNameSource& source, const std::string& transcriptID,
                    const std::optional<MeetingSummaryRecord>& record);

// ---- a file the user named (SessionExportFile.cpp) --------------------------

// Writes `bytes` as a new file at `url` (absolute, standardized), mode 0600,
// durably, only if nothing is there: the file goes into the folder `url`'s
// parent resolves to, links followed; a link at the name itself counts as
// taken. Returns the path written. A taken name, also one taken by another
// writer meanwhile, is refused with AurenError invalidInput "<url> already
// exists; Murmel never replaces a file here. Choose another name." and the
// entry there is left as it was; the write's own errors pass through. The
// write goes through the file steps of `env`.
std::filesystem::path writeNewFile(std::string_view bytes, const std::filesystem::path& url, const SystemEnv& env);

// Refuses, before any work, a name writeNewFile would refuse as taken
// (the same sentence); a free name now may still be taken by the write.
void requireNewFile(const std::filesystem::path& url);

}  // namespace auren::SessionExports
