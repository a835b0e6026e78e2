#include "AurenMeeting/Workspace/SessionCommands/SessionLanguagesCommand.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRecords.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageUtilities.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionDeepTranscribeCommand.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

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

SessionLanguagesCommand::Outcome SessionLanguagesCommand::run(const Request& request, PostProcessingServices services,
                                                              MeetingPostProcessor::Progress progress,
                                                              std::stop_token stop, const Pipeline& pipeline) {
    if (auto problem = DictationLanguage::meetingLanguagesProblem(request.languages)) {
        throw AurenError::invalidInput(std::move(*problem));
    }
    refuseUnrecoveredLanguagesSession(request.session, services.env);
    return SessionPass::run(pass(request), std::move(services), std::move(progress), std::move(stop), pipeline);
}

SessionPass::Pass SessionLanguagesCommand::pass(const Request& request) {
    std::vector<std::string> cleaned = DictationLanguage::meetingLanguages(request.languages);
    PostProcessingOptions options;
    options.force = request.force;
    options.languages = cleaned;
    return SessionPass::Pass{.session = request.session,
                             .options = std::move(options),
                             .stage = PostProcessingStage::languages,
                             .shownMessage =
                                 [cleaned = std::move(cleaned)](const std::string& message) {
                                     return withoutLanguagesNote(message, cleaned);
                                 },
                             .sentence = SessionPass::StageSentence::beforeExports};
}

}  // namespace auren
