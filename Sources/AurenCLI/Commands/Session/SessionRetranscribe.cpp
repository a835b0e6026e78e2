/*
 * Transcribes a finished session's saved audio again into a separate JSON file. The run checks the
 * output name, then that the session is inactive and its archive needs no attention, and only then
 * starts the slow transcription over the tracks named in the manifest. The returned segments are
 * sorted by start time, wrapped with the details of how they were made, encoded and written, and
 * the output path is printed last.
 */
#include "AurenCLI/Commands/Session/SessionRetranscribe.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionRetranscribeCommand.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

// The set drops repeats and orders the names, so chunks of tracks b, a, b give a, b whatever order
// they were saved in.
std::vector<std::string> SessionRetranscribe::tracks(const SessionManifest& manifest) {
    std::set<std::string> distinct;
    for (const auto& chunk : manifest.chunks) distinct.insert(chunk.track);
    return {distinct.begin(), distinct.end()};
}

Transcript SessionRetranscribe::transcript(const Made& made, std::vector<TranscriptSegment> segments) {
    // Stable, so segments with equal starts keep the order they came in: starts 4.0 (first), 1.5,
    // 4.0 (second) become 1.5, 4.0 (first), 4.0 (second).
    std::stable_sort(segments.begin(), segments.end(),
                     [](const TranscriptSegment& a, const TranscriptSegment& b) { return a.start < b.start; });
    Transcript transcript;
    transcript.schemaVersion = 1;
    transcript.id = made.id;
    transcript.createdAt = made.createdAt;
    transcript.source = made.session.string();
    transcript.locale = made.locale;
    transcript.backend = made.backend;
    transcript.segments = std::move(segments);
    return transcript;
}

void SessionRetranscribe::configure(CLI::App& app) {
    setDiscussion(app, discussion);
    app.add_option("path", path_, "Path to a .auren folder, or a session ID.")->required()->type_name("<path>");
    app.add_option("-o,--output", output_, "New JSON transcript output path; required to preserve original revisions.")
        ->required()
        ->type_name("<output>");
    recognition_.configure(app);
}

void SessionRetranscribe::validate() {
    // The paths are written into the transcript and its messages as text.
    requireUTF8Path(path_, "<path>");
    requireUTF8Path(output_, "--output");
}

void SessionRetranscribe::run() {
    const std::filesystem::path session = SessionLocator::resolveFolder(path_, AurenPaths::sessions());
    const std::filesystem::path output = commandPath(output_);
    // A taken name is refused before the audio is transcribed, not after.
    SessionExports::requireNewFile(output);
    // Checked before the archive is inspected, so a session still in use gets the refusal meant
    // for it rather than one about its condition.
    if (SessionArchive::isActive(session, SystemEnv::host())) throw AurenError::invalidInput(activeRefusal);
    const RecoveryReport report = SessionArchive::inspectRecovery(session, SystemEnv::host());
    // The test for a missing manifest also guards the dereference below, and must stay ahead of
    // it.
    if (report.needsAttention() || !report.manifest) throw AurenError::incomplete(attentionRefusal);
    const SessionManifest& manifest = *report.manifest;

    Made made;
    made.session = session;
    // A locale given on the command line wins over the one the session was recorded with. It is
    // kept in `made` so the recognizer and the written transcript name the same one.
    made.locale = recognition_.locale ? *recognition_.locale : manifest.locale;
    made.backend = recognition_.backend;

    std::vector<TranscriptSegment> segments =
        SessionRetranscribeCommand::transcribe({.session = session,
                                                .tracks = tracks(manifest),
                                                .locale = made.locale,
                                                .backend = made.backend,
                                                .workers = toolRecordingServices().workers,
                                                .env = toolRecordingServices().env,
                                                .report = [](const std::string& line) { Console::err(line); }});

    // Set only after the transcription returns, so createdAt is the time the segments were ready,
    // not the time the command started.
    made.id = newUUIDString();
    made.createdAt = SystemEnv::host().wallNow();
    // The whole document is encoded in memory first, so an encoding error is thrown before the
    // output file is touched.
    const std::string bytes = AurenJSON::encode(transcript(made, std::move(segments)), true);
    SessionExports::writeNewFile(bytes, output, SystemEnv::host());
    // Reached only when the write did not throw, so a path on standard output means the transcript
    // was written.
    Console::out(output.string());
}

}  // namespace auren
