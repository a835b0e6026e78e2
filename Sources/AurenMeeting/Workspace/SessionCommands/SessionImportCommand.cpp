/*
 * Turns one audio file into a saved session and, if asked, labels its speakers. The import comes
 * first and decides whether a session exists at all: its failures are thrown, a cancellation under
 * its own message. Errors of the labelling pipeline end up in the exit code and summary instead,
 * so the caller still learns where the session is. The lease that comes with the import is held
 * through the labelling and given up when the run ends.
 */
#include "AurenMeeting/Workspace/SessionCommands/SessionImportCommand.hpp"

#include <exception>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingOptions.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionDependencies.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"

namespace auren {

namespace {

// Starts with a space because it is appended to other text.
const std::string importLabelLater = " The imported session is saved; label its speakers with murmel session diarize.";

}  // namespace

PostProcessingRecord SessionImportCommand::Pipeline::processorRun(const MeetingPostProcessor& processor,
                                                                  const std::filesystem::path& session,
                                                                  std::shared_ptr<ProcessingLease> lease,
                                                                  MeetingPostProcessor::Progress progress,
                                                                  std::stop_token stop) {
    return processor.run(session, std::move(lease), std::move(progress), std::move(stop));
}

std::string SessionImportCommand::Pipeline::diarizeSummary(const PostProcessingRecord& record,
                                                           const std::filesystem::path& session,
                                                           const SystemEnv& env) {
    return SessionDiarizeCommand::summary(record, session, env);
}

SessionImportCommand::Outcome SessionImportCommand::run(const Request& request, PostProcessingServices services,
                                                       Progress progress, std::stop_token stop) {
    SessionImporter::ImportedSession imported;
    try {
        // services is only read here, not moved from, because the labelling takes it whole later;
        // progress gives up just its importing half.
        imported = SessionImporter::importSession({.from = request.file,
                                                   .name = request.name,
                                                   .root = request.root,
                                                   .locale = request.locale,
                                                   .backend = request.backend,
                                                   .vocabulary = request.vocabulary,
                                                   .transcribe = request.transcribe,
                                                   .transcriptionFailureAdvice = request.transcriptionFailureAdvice,
                                                   .makeSpeech = services.makeSpeech,
                                                   .languages = request.languages,
                                                   .nameSource = request.nameSource,
                                                   .progress = std::move(progress.importing),
                                                   .workers = services.workers,
                                                   .env = services.env},
                                                  stop);
    } catch (const CancellationError&) {
        // Covers only the import's own cancellation; one during the labelling is caught in
        // labelled, when the session already exists.
        throw AurenError::incomplete("The import was cancelled; nothing was imported.");
    }

    // From here on the session exists and its lease is this command's: it is
    // released on every path, whatever the labelling does.
    struct Release {
        // A share of its own beside the one in imported, so release has an object to act on
        // whatever the pipeline does with the one it is handed.
        std::shared_ptr<ProcessingLease> lease;
        ~Release() {
            if (lease) lease->release();
        }
    } releasing{imported.lease};

    Outcome outcome = labelled(request, imported, std::move(services), std::move(progress.labelling), stop);
    // A file cut off is imported as far as it could be read: the import is
    // partial whatever the labelling did, and its warning comes first.
    if (imported.warning) {
        // Overrides a labelling that succeeded: exit code 0 becomes 3, and the summary is the
        // warning, a line break, then the labelling's text. Without a labelling summary the
        // warning stands alone.
        outcome.exitCode = 3;
        outcome.summary = outcome.summary ? *imported.warning + "\n" + *outcome.summary : *imported.warning;
    }
    return outcome;
}

SessionImportCommand::Outcome SessionImportCommand::labelled(const Request& request,
                                                            const SessionImporter::ImportedSession& imported,
                                                            PostProcessingServices services,
                                                            MeetingPostProcessor::Progress progress,
                                                            const std::stop_token& stop) {
    Outcome outcome;
    outcome.session = imported.directory;
    outcome.exitCode = 0;
    // Labelling needs a transcript, so postprocess without transcribe does nothing: the outcome
    // keeps exit code 0 and has no summary.
    if (!(request.transcribe && request.postprocess)) return outcome;

    services.deepTranscription = DeepTranscriptionDependencies::none();
    const SystemEnv& env = services.env;
    const MeetingPostProcessor processor(std::move(services), PostProcessingOptions{});
    try {
        PostProcessingRecord record =
            request.pipeline.run(processor, imported.directory, imported.lease, std::move(progress), stop);
        // Any state but succeeded counts as partial, though the record is still kept for the
        // caller.
        outcome.exitCode = record.state == PostProcessingState::succeeded ? 0 : 3;
        outcome.summary = request.pipeline.summary(record, imported.directory, env);
        // Moved last, after the state and summary were read from it; if the summary throws, the
        // outcome has no record.
        outcome.postProcessing = std::move(record);
    } catch (const CancellationError&) {
        // Not rethrown, since the session is already saved and the outcome carries its path;
        // caught ahead of the catch-all so that a stop is not worded as a failure.
        outcome.exitCode = 3;
        outcome.summary = "Speaker labelling was cancelled." + importLabelLater;
    } catch (...) {
        outcome.exitCode = 3;
        outcome.summary =
            "Speakers were not labelled: " + errorDescription(std::current_exception()) + importLabelLater;
    }
    return outcome;
}

}  // namespace auren
