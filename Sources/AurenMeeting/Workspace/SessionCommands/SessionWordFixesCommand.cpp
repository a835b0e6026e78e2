#include "AurenMeeting/Workspace/SessionCommands/SessionWordFixesCommand.hpp"

#include <string_view>
#include <utility>

#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/PostProcessing/StageOutcome.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionDependencies.hpp"

namespace auren {

namespace {

// The length of the count note "Fixed <digits> misheard word." or "... words."
// at the front of `text`; 0 when it does not start with one.
std::size_t countNoteLength(std::string_view text) {
    constexpr std::string_view head = "Fixed ";
    if (!text.starts_with(head)) return 0;
    std::size_t position = head.size();
    const std::size_t digits = position;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') ++position;
    if (position == digits) return 0;
    const std::string_view rest = text.substr(position);
    for (const std::string_view tail : {std::string_view(" misheard words."), std::string_view(" misheard word.")}) {
        if (rest.starts_with(tail)) return position + tail.size();
    }
    return 0;
}

}  // namespace

SessionWordFixesCommand::Outcome SessionWordFixesCommand::run(
    const Request& request, PostProcessingServices services, MeetingPostProcessor::Progress progress,
    std::stop_token stop) {
    return run(request, std::move(services), std::move(progress), std::move(stop), MeetingPostProcessor::runWithoutLease);
}

SessionWordFixesCommand::Outcome SessionWordFixesCommand::run(
    const Request& request, PostProcessingServices services, MeetingPostProcessor::Progress progress,
    std::stop_token stop, const Pipeline& pipeline) {
    services.deepTranscription = DeepTranscriptionDependencies::none();
    const SystemEnv& env = services.env;
    const MeetingPostProcessor processor(std::move(services), options(request));
    PostProcessingRecord record = pipeline(processor, request.session, progress, std::move(stop));
    const std::int32_t code = SessionDiarizeCommand::exitCode(record.state);
    std::string line = summary(record, request.session, env);
    return Outcome{std::move(record), code, std::move(line)};
}

PostProcessingOptions SessionWordFixesCommand::options(const Request& request) {
    PostProcessingOptions options;
    options.force = request.force;
    options.fixWords = true;
    return options;
}

std::optional<std::string> SessionWordFixesCommand::withoutCountNote(const std::string& message) {
    const std::size_t length = countNoteLength(message);
    if (length == 0) return message;
    std::string rest = Unicode::trimmedWhitespace(std::string_view(message).substr(length));
    if (rest.empty()) return std::nullopt;
    return rest;
}

std::string SessionWordFixesCommand::summary(const PostProcessingRecord& record,
                                             const std::filesystem::path& session, const SystemEnv& env) {
    PostProcessingRecord shown = record;
    if (shown.message) shown.message = withoutCountNote(*shown.message);

    const std::optional<std::string> stageMessage = record.newestMessage(PostProcessingStage::wordFixes);

    if (stageMessage && record.state == PostProcessingState::partial) {
        // A run partly done says first what the word fixes left undone; the
        // record's message is not said again when the stage's holds it.
        if (shown.message && stageMessage->find(*shown.message) != std::string::npos) shown.message.reset();
        return *stageMessage + " " + SessionDiarizeCommand::summary(shown, session, env);
    }
    std::string line = SessionDiarizeCommand::summary(shown, session, env);
    if (stageMessage) line += " " + *stageMessage;
    return line;
}

}  // namespace auren
