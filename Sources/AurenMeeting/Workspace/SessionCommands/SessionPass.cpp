/*
 * Runs the post-processing pipeline over one session and turns the record it returns into an exit
 * code and one line of text. `run` builds the processor from the pass's options and passes the
 * finished record to `summary`, which words a copy of it so that the record in the outcome stays
 * as the pipeline wrote it. An error thrown by the pipeline leaves before a code or a line is
 * made.
 */
#include "AurenMeeting/Workspace/SessionCommands/SessionPass.hpp"

#include <cstdint>
#include <utility>

#include "AurenCore/PostProcessing/PostProcessingState.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionDependencies.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

SessionPass::Outcome SessionPass::run(const Pass& pass, PostProcessingServices services,
                                      MeetingPostProcessor::Progress progress, std::stop_token stop,
                                      const Pipeline& pipeline) {
    services.deepTranscription = DeepTranscriptionDependencies::none();
    // Bound before the services are moved into the processor, because the summary still needs it
    // afterwards.
    const SystemEnv& env = services.env;
    const MeetingPostProcessor processor(std::move(services), pass.options);
    PostProcessingRecord record = pipeline(processor, pass.session, progress, std::move(stop));
    const std::int32_t code = SessionDiarizeCommand::exitCode(record.state);
    std::string line = summary(record, pass, env);
    return Outcome{std::move(record), code, std::move(line)};
}

std::string SessionPass::summary(const PostProcessingRecord& record, const Pass& pass, const SystemEnv& env) {
    PostProcessingRecord shown = record;
    if (shown.message && pass.shownMessage) shown.message = pass.shownMessage(*shown.message);

    // Asked of the untouched record, not of `shown`. A stage without a message leaves just the
    // speaker summary.
    const std::optional<std::string> stageMessage = record.newestMessage(pass.stage);
    if (!stageMessage) return SessionDiarizeCommand::summary(shown, pass.session, env);

    if (pass.sentence == StageSentence::lastOrFirstWhenPartial) {
        if (record.state != PostProcessingState::partial) {
            return SessionDiarizeCommand::summary(shown, pass.session, env) + " " + *stageMessage;
        }
        // A run partly done says first what the stage left undone; the
        // record's message is not said again when the stage's holds it.
        if (shown.message && stageMessage->find(*shown.message) != std::string::npos) shown.message.reset();
        return *stageMessage + " " + SessionDiarizeCommand::summary(shown, pass.session, env);
    }

    std::string line = SessionDiarizeCommand::summary(shown, pass.session, env);
    // The stage's sentence once, and before the closing "Exports: <folder>"
    // rather than run on after the folder's path.
    if (line.find(*stageMessage) != std::string::npos) return line;
    const std::string exports = "Exports: " + SessionPaths::exports(pass.session).string();
    if (line.ends_with(exports)) {
        // With "Done. Exports: /x" the closing part is 11 of 17 characters, so the sentence goes
        // in at position 6: "Done. Two words fixed. Exports: /x".
        line.insert(line.size() - exports.size(), *stageMessage + " ");
    } else {
        line += " " + *stageMessage;
    }
    return line;
}

}  // namespace auren
