/*
 * Reports the condition of one session folder and ends in success or an error. run resolves the
 * argument to a folder and takes one of two ways: a short summary from the manifest while a writer
 * is active, or a recovery report printed finding by finding. Only the second way reaches the
 * closing verdict. Both take the meeting's name from meetingName.
 */
#include "AurenCLI/Commands/Session/SessionInspect.hpp"

#include <CLI/CLI.hpp>

#include <exception>
#include <optional>
#include <vector>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionRecoveryCommand.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

std::string SessionInspect::meetingName(const std::filesystem::path& session, const SessionManifest& manifest,
                                        const SystemEnv& env) {
    std::optional<MeetingInfo> meeting;
    // The order of the handlers matters: a cancellation is passed on to the caller, while other
    // standard exceptions leave meeting empty so that the manifest's name is used.
    try {
        meeting = SessionFiles::meetingInfo(session, manifest, env);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        // No usable meeting record: the manifest names the meeting.
    }
    return MeetingNaming::name(manifest.name, meeting);
}

void SessionInspect::configure(CLI::App& app) {
    app.add_option("path", path_, "Path to a .auren folder, or a session ID.")->required()->type_name("<path>");
}

void SessionInspect::run() {
    const std::filesystem::path folder = SessionLocator::resolveFolder(path_, AurenPaths::sessions());
    const SystemEnv& env = SystemEnv::host();
    // While a writer is active the files are still changing, so the recovery check is left out and
    // the command returns successfully without a verdict on the archive. A manifest that fails to
    // read here ends the command with its error.
    if (SessionArchive::isActive(folder, env)) {
        // A recorder or another writer holds it: the manifest's word only.
        const SessionManifest manifest = SessionArchive::readManifest(folder, env);
        Console::out(meetingName(folder, manifest, env) + " \u2014 " + manifest.status + "; writer active, " +
                     std::to_string(manifest.chunks.size()) + " finalized chunks.");
        Console::out("Run the full integrity check after processing stops.");
        return;
    }

    const RecoveryReport report = SessionArchive::inspectRecovery(folder, env);
    // The report can come without a manifest. The heading and the chunk count are then left out,
    // but the findings below are still printed.
    if (report.manifest) {
        const SessionManifest& manifest = *report.manifest;
        Console::out(meetingName(folder, manifest, env) + " (" + manifest.id + ") \u2014 " + manifest.status);
        Console::out(std::to_string(manifest.chunks.size()) + " finalized chunks");
        if (AudioDeletedRecord::isDeleted(folder, manifest.id, env)) {
            Console::out("The audio was deleted (murmel session delete --audio-only); its chunks are expected to be "
                         "missing.");
        }
    }
    if (report.manifestError) Console::out("Manifest error: " + *report.manifestError);
    if (report.tornFinalJournalLine) Console::out("Incomplete final journal entry (earlier entries remain readable).");
    if (const auto note = SessionRecoveryCommand::journalNote(report.unreadableEventLines)) Console::out(*note);
    // The table holds pointers into report, so report must outlive the loop. Its order is the
    // order of the output.
    const std::pair<const char*, const std::vector<std::string>*> findings[] = {
        {"Missing: ", &report.missingChunks},
        {"Checksum mismatch: ", &report.corruptChunks},
        {"Unindexed audio: ", &report.unindexedChunks},
        {"Unrecovered audio: ", &report.unrecoveredChunks},
    };
    // Each path gets its own line: two missing chunks print two lines starting with "Missing: ",
    // and an empty list prints nothing.
    for (const auto& [label, paths] : findings) {
        for (const std::string& path : *paths) Console::out(label + path);
    }
    // Thrown only after the findings are out, so the user sees the details before the failing
    // status. A report that needs attention never reaches the "passed" line.
    if (report.needsAttention()) throw AurenError::incomplete("Archive needs attention; no files were changed.");
    Console::out("Archive checks passed.");
}

}  // namespace auren
