/*
 * Runs the deep transcription of one saved session and words its result for the user. A run first
 * goes through precheck, which throws when the session, its languages, its audio or the model rule
 * the work out, and only then hands over to the pipeline. The pipeline's record gives both the
 * exit code and the summary line, which share their rules with SessionDiarizeCommand. The language
 * rule can also be asked on its own through languageProblem. Optional reads that fail count as
 * absent, but a cancellation is passed on.
 */
#include "AurenMeeting/Workspace/SessionCommands/SessionDeepTranscribeCommand.hpp"

#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/PostProcessing/StageOutcome.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionStage.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStage.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

namespace {

using DeepCommand = SessionDeepTranscribeCommand;

// A read whose failure means "none"; a cancellation still goes through.
template <class Read>
auto deepCommandReadOrNone(Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (...) {
        // Swallowing a cancellation here would make a stopped command look like a session without
        // a transcript, and the work would go on.
        if (isCancellation(std::current_exception())) throw;
        return {};
    }
}

// The session's current transcript; none when it has none or it cannot be
// read.
std::optional<Transcript> deepCommandCurrentTranscript(const std::filesystem::path& session, const SystemEnv& env) {
    return deepCommandReadOrNone([&]() -> std::optional<Transcript> {
        const auto id = SessionArchive::currentTranscriptID(session, env);
        if (!id) return std::nullopt;
        return SessionFiles::transcript(*id, session, env);
    });
}

bool deepCommandSeveralLanguages(const std::optional<std::vector<std::string>>& languages) {
    // What counts is the list meetingLanguages returns, not the raw one; a missing list is treated
    // as empty and so never as several.
    return DictationLanguage::meetingLanguages(languages.value_or(std::vector<std::string>{})).size() > 1;
}

// The refusal of the meeting's languages: several of them, or (unless
// `anyLanguage`) one that is not English.
std::optional<std::string> deepCommandLanguageRefusal(const SessionManifest& manifest, const MeetingInfo& meeting,
                                                      const std::optional<Transcript>& current, bool anyLanguage) {
    // This test comes before the anyLanguage exit, so that flag lifts the English rule but not the
    // refusal of several languages. Either the meeting's list or the current transcript's list is
    // enough to refuse.
    if (deepCommandSeveralLanguages(meeting.languages) ||
        deepCommandSeveralLanguages(current ? current->languages : std::nullopt)) {
        return DeepCommand::severalLanguagesMessage;
    }
    if (anyLanguage) return std::nullopt;
    // The current transcript's locale wins, then the meeting's first language, then the manifest's
    // locale. With a manifest locale of "de", meeting languages of just "en" and no transcript,
    // "en" is judged.
    std::string locale = manifest.locale;
    if (current) {
        locale = current->locale;
    } else if (meeting.languages && !meeting.languages->empty()) {
        locale = meeting.languages->front();
    }
    if (DeepTranscriptionModel::whisperLanguage(locale) != "en") return DeepCommand::notEnglishMessage;
    return std::nullopt;
}

// Whether the transcript the current one's word fixes started from was made
// by `engine`: the stage then decides itself what to do with the meeting.
bool deepCommandMadeBy(const std::filesystem::path& session, const Transcript& current, const std::string& engine,
                       const SystemEnv& env) {
    const Transcript* judged = &current;
    // Declared outside the block below because judged may point into it until the return.
    std::optional<Transcript> unfixed;
    const auto events = deepCommandReadOrNone(
        [&]() -> std::optional<std::vector<ArchiveEvent>> { return SessionArchive::readEvents(session, env).events; });
    if (events) {
        const std::string unfixedID = WordFixStage::unfixedID(current.id, *events);
        if (unfixedID != current.id) {
            unfixed = deepCommandReadOrNone(
                [&]() -> std::optional<Transcript> { return SessionFiles::transcript(unfixedID, session, env); });
            // When the events or the earlier transcript cannot be read, judged stays on the
            // current transcript and its own engine decides.
            if (unfixed) judged = &*unfixed;
        }
    }
    return judged->engine == engine;
}

}  // namespace

std::string SessionDeepTranscribeCommand::notFinishedMessage(const std::string& sessionID) {
    return "This session was not finished properly; run murmel session recover " + sessionID +
           " first, so all of its saved audio is transcribed.";
}

// The order of the checks decides which message the user sees when several apply. Returning
// normally means the pipeline may start, not that a new transcript is sure to be made.
void SessionDeepTranscribeCommand::precheck(const std::filesystem::path& session,
                                            const DeepTranscriptionDependencies& dependencies, bool force,
                                            bool anyLanguage, const SystemEnv& env) {
    const SessionManifest manifest = SessionArchive::readManifest(session, env);
    if (manifest.status == ArchiveStatus::recording || manifest.status == ArchiveStatus::interrupted ||
        manifest.status == ArchiveStatus::processing) {
        // An active session is still being written, so the user is told that; an inactive one with
        // the same status was left unfinished, and the message names the recover command instead.
        if (SessionArchive::isActive(session, env)) throw AurenError::unavailable(stillWritingMessage);
        throw AurenError::unavailable(notFinishedMessage(manifest.id));
    }
    const MeetingInfo meeting = SessionFiles::meetingInfo(session, manifest, env);
    const std::optional<Transcript> current = deepCommandCurrentTranscript(session, env);
    // This return skips the language, audio and model checks too, so a meeting already transcribed
    // by this engine gets through even with its audio deleted or the model not installed. With
    // force set, each of those checks applies.
    if (!force && current && deepCommandMadeBy(session, *current, dependencies.engine, env)) return;
    if (auto refusal = deepCommandLanguageRefusal(manifest, meeting, current, anyLanguage)) {
        throw AurenError::invalidInput(*refusal);
    }
    // Tested before the empty chunk list, so a session whose audio was deleted gets that message
    // rather than the one for having no audio.
    if (AudioDeletedRecord::isDeleted(session, manifest.id, env)) throw AurenError::invalidInput(audioDeletedMessage);
    if (manifest.chunks.empty()) throw AurenError::invalidInput(noAudioMessage);
    // The model comes last: a meeting that would be refused anyway does not send the user off to
    // install a model first.
    switch (dependencies.modelStatus()) {
        case DeepModelStatus::notInstalled:
            throw AurenError::unavailable(dependencies.missingModelMessage());
        case DeepModelStatus::downloading: throw AurenError::unavailable(downloadingMessage);
        case DeepModelStatus::installed: break;
    }
}

std::optional<std::string> SessionDeepTranscribeCommand::languageProblem(const std::filesystem::path& session,
                                                                        const SystemEnv& env) {
    std::optional<SessionManifest> manifest;
    std::optional<MeetingInfo> meeting;
    try {
        manifest = SessionArchive::readManifest(session, env);
        meeting = SessionFiles::meetingInfo(session, *manifest, env);
    } catch (...) {
        if (isCancellation(std::current_exception())) throw;
        // An unreadable manifest or meeting info gives none, the same answer as a meeting without
        // a language problem, so none does not prove that precheck would pass.
        return std::nullopt;
    }
    // The flag is false here, so a single language other than English is reported even though a
    // request with anyLanguage would be let through.
    return deepCommandLanguageRefusal(*manifest, *meeting, deepCommandCurrentTranscript(session, env), false);
}

SessionDeepTranscribeCommand::Outcome SessionDeepTranscribeCommand::run(const Request& request,
                                                                       PostProcessingServices services,
                                                                       MeetingPostProcessor::Progress progress,
                                                                       std::stop_token stop) {
    // Both overloads share one path; this one only fills in the usual pipeline, while the other
    // lets the caller supply its own.
    return run(request, std::move(services), std::move(progress), std::move(stop),
               MeetingPostProcessor::runWithoutLease);
}

SessionDeepTranscribeCommand::Outcome SessionDeepTranscribeCommand::run(const Request& request,
                                                                       PostProcessingServices services,
                                                                       MeetingPostProcessor::Progress progress,
                                                                       std::stop_token stop, const Pipeline& pipeline) {
    // Has to stay ahead of the pipeline call: a refusal leaves by exception, before any processing
    // starts and without an Outcome.
    precheck(request.session, services.deepTranscription, request.force, request.anyLanguage, services.env);
    const std::string model = services.deepTranscription.displayName;
    const SystemEnv& env = services.env;
    const MeetingPostProcessor processor(std::move(services), options(request));
    PostProcessingRecord record = pipeline(processor, request.session, progress, std::move(stop));
    const std::int32_t code = SessionDiarizeCommand::exitCode(record.state);
    std::string line = summary(record, request.session, env, model);
    return Outcome{std::move(record), code, std::move(line)};
}

PostProcessingOptions SessionDeepTranscribeCommand::options(const Request& request) {
    PostProcessingOptions options;
    options.force = request.force;
    // Set whatever the request says, since this stage is what the command is for; the other two
    // options come from the request.
    options.deepTranscribe = true;
    options.deepAnyLanguage = request.anyLanguage;
    return options;
}

std::string SessionDeepTranscribeCommand::summary(const PostProcessingRecord& record,
                                                  const std::filesystem::path& session, const SystemEnv& env,
                                                  std::string_view model) {
    // This message is added at the end of the line, so the loop below takes it off the front of
    // the record's message to keep it from appearing twice.
    const std::optional<std::string> stageMessage = record.newestMessage(PostProcessingStage::deepTranscription);

    // The trimming is done on a copy, so the record handed back in the Outcome keeps its full
    // message.
    PostProcessingRecord shown = record;
    std::vector<std::string> prefixes{DeepTranscriptionStage::note(model)};
    if (stageMessage) prefixes.push_back(*stageMessage);
    // The prefixes are tried once each and in this order. With note "N" and stage message "S", the
    // message "N S rest" becomes "S rest" and then "rest". In "S N rest" only "S" would go, as the
    // note has had its turn by then.
    for (const std::string& prefix : prefixes) {
        if (!shown.message || !shown.message->starts_with(prefix)) continue;
        std::string rest = Unicode::trimmed(std::string_view(*shown.message).substr(prefix.size()),
                                            [](char32_t c) { return Unicode::isWhitespace(c); });
        if (rest.empty()) {
            // Nothing is left to say, so the message becomes absent rather than empty, and the
            // next prefix is skipped by the test above.
            shown.message.reset();
        } else {
            shown.message = std::move(rest);
        }
    }

    std::string line = SessionDiarizeCommand::summary(shown, session, env);
    if (stageMessage) line += " " + *stageMessage;
    return line;
}

std::string SessionDeepTranscribeCommand::cancellationMessage(const std::optional<std::string>& before,
                                                              const std::optional<std::string>& after) {
    // Equal values on both sides mean nothing new was saved, and absent on both sides means there
    // was nothing before or after. Every other pair, such as none then "b" or "a" then "b", counts
    // as cancelled after a save.
    if (before && after && *before == *after) return cancelledKeptMessage;
    if (!before && !after) return cancelledNoneMessage;
    return cancelledAfterSaveMessage;
}

}  // namespace auren
