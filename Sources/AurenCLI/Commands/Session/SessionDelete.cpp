/*
 * Deletes a meeting, or just its audio, once --yes confirms it. The manifest is read first because
 * it supplies the name for the messages, the id for the result and the figures for the report,
 * none of which should depend on files that are about to go. A session with no manifest is moved
 * to the Trash directly; otherwise the processing lease is taken and held for the whole deletion.
 * Output comes last, so it is reached only when no step has thrown.
 */
#include "AurenCLI/Commands/Session/SessionDelete.hpp"

#include <CLI/CLI.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "AurenCLI/Commands/Record/RecordStatus.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Console/OneLineName.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionDeletion.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

namespace {

// How long the command waits for another process's processing lease.
constexpr std::chrono::seconds deleteLeaseRetry{1};

// Releases the held lease when the command leaves, however it leaves.
struct DeleteLeaseRelease {
    std::shared_ptr<ProcessingLease> lease;
    // Runs on a normal return and also when a deletion step throws, so no path has to release the
    // lease by hand.
    ~DeleteLeaseRelease() {
        if (lease) lease->release();
    }
};

}  // namespace

std::string SessionDelete::discussion() {
    return "Without --audio-only the session folder is moved to the Trash (restore it from there) and its recorder "
           "log is deleted. With --audio-only the audio is deleted for good; the transcript, speaker labels, and "
           "exports stay. Either way any stored voice data of the session is deleted. Refused while the session is "
           "recording or another Murmel command is working on it. Nothing is deleted without --yes.";
}

void SessionDelete::configure(CLI::App& app) {
    setDiscussion(app, discussion());
    app.add_option("path", path_, "Path to a .auren folder, or a session ID.")->required()->type_name("<path>");
    app.add_flag("--audio-only", audioOnly_,
                 "Delete only the audio (and renders); keep the transcript, speaker labels, and exports.");
    app.add_flag("--yes", yes_, "Confirm the deletion.");
    app.add_flag("--json", json_, "Print the result as JSON.");
}

void SessionDelete::run() {
    const std::filesystem::path session = SessionLocator::resolve(path_, AurenPaths::sessions());

    // Any failure to read the manifest only means there is none to use.
    std::optional<SessionManifest> manifest;
    try {
        manifest = SessionArchive::readManifest(session, SystemEnv::host());
    } catch (...) {
        manifest.reset();
    }
    const std::string folderName = session.filename().string();
    // A readable manifest gives the meeting's name on one line in curly quotes; without one the
    // bare folder name stands in.
    const std::string label = manifest ? "\u201C" + oneLineName(manifest->name) + "\u201D" : folderName;

    // Checked after the manifest is read, so that the refusal can name the meeting, and before any
    // step that changes the disk.
    if (!yes_) {
        throw AurenError::invalidInput(
            audioOnly_ ? "This deletes the audio of " + label +
                             " for good; its transcript, speaker labels, and exports stay. Run again with --yes to "
                             "confirm."
                       : "This moves " + label + " to the Trash. Run again with --yes to confirm.");
    }
    // Besides refusing the request, this guarantees a manifest to the audio-only report further
    // down, which reads it without checking.
    if (audioOnly_ && !manifest) {
        throw AurenError::invalidInput(
            "The session's manifest cannot be read, so its audio cannot be deleted on its own. Delete the whole "
            "session instead (without --audio-only).");
    }

    // Filled in before the deletion. Without a manifest the id is the folder name less its
    // extension, so "abc.auren" gives "abc", and the name is left empty.
    const Result result{manifest ? manifest->id : session.stem().string(), manifest ? manifest->name : "",
                        audioOnly_ ? "audio" : "meeting", session.string()};
    // Every step in the tool's environment.
    const auto remove = [&](const SystemEnv& env) {
        // An empty manifest only says that the read failed, whatever the cause, so the folder is
        // asked separately whether it lacks one. If it does not, the path with the lease below is
        // taken.
        if (!manifest && SessionDeletion::lacksManifest(session, env)) {
            SessionDeletion::moveToTrashWithoutManifest(session, SessionDeletion::defaultLogDirectory(),
                                                        SessionDeletion::systemTrash, env);
            return;
        }
        // Held until the lambda returns, so the release comes after the deletion and before
        // anything is printed.
        DeleteLeaseRelease held{SessionArchive::acquireProcessingLease(session, deleteLeaseRetry, env)};
        if (audioOnly_) {
            try {
                // Done before deleteAudio and under the lease, so that the status left by a
                // recorder that died is settled by the time the deletion checks for a writer.
                RecorderChannel::markDeadRecorderExited(session, env.wallNow(), env);
            } catch (...) {
                // A status that cannot be settled leaves the refusal to the deletion's own writer check.
            }
            SessionDeletion::deleteAudio(session, *held.lease, env);
        } else {
            SessionDeletion::moveToTrash(session, *held.lease, SessionDeletion::defaultLogDirectory(),
                                         SessionDeletion::systemTrash, env);
        }
    };
    remove(SystemEnv::host());

    if (json_) {
        Console::json(result);
    } else if (audioOnly_) {
        // The manifest is the copy read before the deletion, so the count and the length describe
        // the audio that was removed: one chunk gives "1 chunk, ", three give "3 chunks, ".
        const std::size_t chunks = manifest->chunks.size();
        Console::out("Deleted the audio of " + label + " (" + std::to_string(chunks) +
                     (chunks == 1 ? " chunk, " : " chunks, ") + RecordStatus::clock(manifest->savedSeconds()) +
                     "). Its transcript, speaker labels, and exports are kept.");
    } else {
        Console::out("Moved " + label + " to the Trash.");
    }
}

// These names are the JSON keys; "deleted" holds "audio" or "meeting".
constexpr auto sessionDeleteResultFields = AUREN_JSON_FIELDS(SessionDelete::Result, sessionID, name, deleted, path);

// The JSON library finds this overload by argument lookup, so it has to stay in the namespace of
// SessionDelete.
void to_json(nlohmann::json& j, const SessionDelete::Result& result) {
    JSONFields::encode(j, result, sessionDeleteResultFields);
}

}  // namespace auren
