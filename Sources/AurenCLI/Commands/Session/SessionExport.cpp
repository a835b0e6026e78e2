/*
 * Writes a meeting's transcript in one of three ways: to standard output, to a new file, or as the
 * full set in the session's exports folder. validate makes these choices exclusive, run resolves
 * the session and hands it to write, and write loads the known people once before either rendering
 * one format or regenerating all of them. When write fails because there is no transcript, run
 * looks at the session's state to give a more useful reason.
 */
#include "AurenCLI/Commands/Session/SessionExport.hpp"

#include <CLI/CLI.hpp>

#include <exception>
#include <filesystem>
#include <map>
#include <utility>

#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCLI/Entry/EnumOption.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerEditCommand.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

namespace {

// Refuses to rewrite the exports while summary.json is there but cannot be
// read (its permissions, an input/output error): they would be written
// without the summary they carry. A damaged, foreign or newer summary is
// left out as the exports always leave it out.
void requireReadableSummary(const std::filesystem::path& session, const SystemEnv& env) {
    // Read outside the try block, so a manifest that cannot be read fails with its own error
    // instead of being reported as a summary problem.
    const std::string sessionID = SessionArchive::readManifest(session, env).id;
    try {
        (void)MeetingSummaryStore::read(session, sessionID, env.wallNow(), env);
    } catch (const AurenError& error) {
        // Only these two kinds mean the summary may be intact but out of reach. Other kinds return
        // quietly, and the export goes ahead.
        if (error.kind() != AurenError::Kind::io && error.kind() != AurenError::Kind::permissionDenied) return;
        throw AurenError::io("The transcript files were left as they are, because " +
                             std::string(MeetingSummaryStore::fileName) + " cannot be read: " + error.what());
    }
}

}  // namespace

void SessionExport::configure(CLI::App& app) {
    setDiscussion(app, discussion);
    app.add_option("session", session_, "Path to a .auren folder, or a session ID.")
        ->required()
        ->type_name("<session>");
    // No default: without --format (and without --all) the command is refused.
    formatOption_ = addEnumOption(app, "--format", format_, "The transcript format: Markdown, JSON, or plain text.")
                        ->default_str("")
                        ->type_name("<format>");
    // A callback fills the optional, so output_ stays empty unless the option was given, which is
    // how validate and write tell a file target from standard output.
    app.add_option_function<std::string>(
           "-o,--output", [this](const std::string& path) { output_ = path; },
           "Write to this new file instead of stdout.")
        ->type_name("<path>");
    app.add_flag("--all", all_, "Rewrite every format in the session's exports/ folder.");
}

void SessionExport::validate() {
    // Tests the option's count instead of format_, because format_ starts as md and cannot show
    // whether the user chose it. So --all --format md is refused even though the value equals the
    // initial one.
    if (all_) {
        if (formatOption_->count() > 0 || output_) throw ValidationError(allAloneMessage);
        return;
    }
    if (formatOption_->count() == 0) throw ValidationError(chooseFormatMessage);
    if (output_) requireUTF8Path(*output_, "--output");
}

std::optional<std::string> SessionExport::unfinishedRefusal(const SessionManifest& manifest, bool writerActive) {
    return SpeakerCommand::unfinishedRefusal(manifest, writerActive, " to export", ".");
}

void SessionExport::run() {
    const std::filesystem::path session = SessionLocator::resolve(session_, AurenPaths::sessions());
    try {
        write(session);
    } catch (const AurenError& error) {
        // Only the error for a missing transcript is looked into further; it is recognised by
        // comparing with the same kind and message the snapshot uses, so that sentence has to stay
        // shared. Everything else passes through unchanged.
        if (error != AurenError::unavailable(SpeakerSessionSnapshot::noTranscriptMessage)) throw;
        // Why there is none decides what makes one; a session that cannot
        // tell keeps the snapshot's sentence.
        std::optional<std::string> refusal;
        try {
            refusal = unfinishedRefusal(SessionArchive::readManifest(session, SystemEnv::host()),
                                        SessionArchive::isActive(session, SystemEnv::host()));
        } catch (const std::exception&) {
            // Names the outer error on purpose: a bare throw here would send on the failure from
            // reading the manifest or the activity state instead.
            throw error;
        }
        // The inner handler has ended by now, so a bare throw sends on the original missing
        // transcript error. This is the case of a meeting that did finish.
        if (!refusal) throw;
        throw AurenError::unavailable(std::move(*refusal));
    }
}

void SessionExport::write(const std::filesystem::path& session) const {
    // The people are read once; a store that cannot be read names nobody.
    const SpeakerProfileStore people(AurenPaths::speakerProfiles(), SystemEnv::host());
    // Names and the recognition setting are taken from the same store object, and both branches
    // below use them, so single exports and the full set label people by the same rules.
    const std::map<std::string, std::string> names = VoiceProfileService::profileNames(people);
    const bool applyRecognition = VoiceProfileService::recognitionAllowed(people);

    if (all_) {
        // Must come before regenerate: once the files are rewritten without the summary, refusing
        // would no longer keep the old ones.
        requireReadableSummary(session, SystemEnv::host());
        const ExportWriteResult result =
            SessionExports::regenerate(session, names, applyRecognition, {.summaries = {}, .env = SystemEnv::host()});
        Console::out(SessionPaths::exports(session).string());
        for (const auto& moved : result.movedAside) Console::err(SpeakerEditCommand::movedAsideNote(moved));
        if (result.diagnostics) SpeakerCommand::printNotes(*result.diagnostics);
        return;
    }

    const RenderedExport rendered = SessionExports::renderChecked(format_, session, names, applyRecognition,
                                                                   {.summaries = {}, .env = SystemEnv::host()});
    if (output_) {
        // The printed path is this converted target, not the text the user typed.
        const std::filesystem::path target = commandPath(*output_);
        SessionExports::writeNewFile(rendered.data, target, SystemEnv::host());
        Console::out(target.string());
    } else {
        // The rendered data is written as it is, and the notes come afterwards on standard error,
        // so a redirected or piped transcript contains nothing else.
        Console::write(rendered.data, Console::Stream::output);
    }
    SpeakerCommand::printNotes(rendered.diagnostics);
}

}  // namespace auren
