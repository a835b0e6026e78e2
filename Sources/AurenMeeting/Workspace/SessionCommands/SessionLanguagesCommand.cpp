#include "AurenMeeting/Workspace/SessionCommands/SessionLanguagesCommand.hpp"

#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/PostProcessing/StageOutcome.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRecords.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageUtilities.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionDeepTranscribeCommand.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

// `text` without the spaces and tabs at either end.
std::string_view trimmedBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The record's message as the speaker summary shows it: without the
// languages note "Transcribed in <names>." at its front and, when the rest
// says the recorded transcript stands in for a language, without everything
// up to that sentence; absent when nothing is left. A message that does not
// start with the note comes back whole.
std::optional<std::string> withoutLanguagesNote(const std::string& message, const std::vector<std::string>& languages) {
    const std::string lead = "Transcribed in " + LanguageStage::names(languages) + ".";
    if (!std::string_view(message).starts_with(lead)) return message;
    std::string_view rest = trimmedBlanks(std::string_view(message).substr(lead.size()));
    if (const auto standsIn = rest.find(LanguageStage::standsIn); standsIn != std::string_view::npos) {
        rest = trimmedBlanks(rest.substr(standsIn + LanguageStage::standsIn.size()));
    }
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

// Refuses a session that its recorder left unfinished. A manifest that
// cannot be read leaves the refusal to the pipeline, which names the folder.
void refuseUnrecoveredLanguagesSession(const std::filesystem::path& session, const SystemEnv& env) {
    std::optional<SessionManifest> manifest;
    try {
        manifest = SessionArchive::readManifest(session, env);
    } catch (const std::exception&) {
        return;
    }
    if (manifest->status != ArchiveStatus::recording && manifest->status != ArchiveStatus::interrupted &&
        manifest->status != ArchiveStatus::processing) {
        return;
    }
    // A writer still at work is the pipeline's to refuse: it is recording.
    if (SessionArchive::isActive(session, env)) return;
    throw AurenError::unavailable(SessionDeepTranscribeCommand::notFinishedMessage(manifest->id));
}

}  // namespace

SessionLanguagesCommand::Outcome SessionLanguagesCommand::run(
    const Request& request, PostProcessingServices services, MeetingPostProcessor::Progress progress,
    std::stop_token stop) {
    return run(request, std::move(services), std::move(progress), std::move(stop), MeetingPostProcessor::runWithoutLease);
}

SessionLanguagesCommand::Outcome SessionLanguagesCommand::run(
    const Request& request, PostProcessingServices services, MeetingPostProcessor::Progress progress,
    std::stop_token stop, const Pipeline& pipeline) {
    if (auto problem = DictationLanguage::meetingLanguagesProblem(request.languages)) {
        throw AurenError::invalidInput(std::move(*problem));
    }
    refuseUnrecoveredLanguagesSession(request.session, services.env);
    const std::vector<std::string> cleaned = DictationLanguage::meetingLanguages(request.languages);
    services.deepTranscription = DeepTranscriptionDependencies::none();
    const SystemEnv& env = services.env;
    const MeetingPostProcessor processor(std::move(services), options(cleaned, request.force));
    PostProcessingRecord record = pipeline(processor, request.session, progress, std::move(stop));
    const std::int32_t code = SessionDiarizeCommand::exitCode(record.state);
    std::string line = summary(record, request.session, cleaned, env);
    return Outcome{std::move(record), code, std::move(line)};
}

PostProcessingOptions SessionLanguagesCommand::options(const std::vector<std::string>& languages, bool force) {
    PostProcessingOptions options;
    options.force = force;
    options.languages = languages;
    return options;
}

std::string SessionLanguagesCommand::summary(const PostProcessingRecord& record, const std::filesystem::path& session,
                                             const std::vector<std::string>& languages, const SystemEnv& env) {
    PostProcessingRecord shown = record;
    if (shown.message) shown.message = withoutLanguagesNote(*shown.message, languages);

    const std::optional<std::string> stageMessage = record.newestMessage(PostProcessingStage::languages);

    std::string line = SessionDiarizeCommand::summary(shown, session, env);
    // The stage's sentence once, and before the closing "Exports: <folder>"
    // rather than run on after the folder's path.
    if (!stageMessage || line.find(*stageMessage) != std::string::npos) return line;
    const std::string exports = "Exports: " + SessionPaths::exports(session).string();
    if (line.ends_with(exports)) {
        line.insert(line.size() - exports.size(), *stageMessage + " ");
    } else {
        line += " " + *stageMessage;
    }
    return line;
}

}  // namespace auren
