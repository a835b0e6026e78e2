/*
 * Settles which transcript a new pass is measured against and whether the current one may be
 * replaced. The reference is found by stepping back over word fixes and, if that transcript
 * already came from a Whisper engine, on to the base named in its event. The edit check is made
 * twice, once among the checks before the model is loaded and again while publishing, because
 * someone can edit words or labels during the pass.
 */
#include <exception>
#include <utility>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionStage.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStage.hpp"

namespace auren::DeepTranscriptionStage {

namespace {

constexpr const char* deepReviewEditsMessage =
    "Words were edited in Review, so the meeting was not transcribed again. To transcribe it again (the edited "
    "words are replaced), run murmel session deep-transcribe with --force.";
constexpr const char* deepEditedLabelsMessage =
    "Speaker labels were edited, so the meeting was not transcribed again. To transcribe it again and label "
    "speakers again (names carry over), run murmel session deep-transcribe with --force.";

}  // namespace

// Suppose word fixes turned W into the current F. If W's engine is not Whisper, the reference is F
// itself, fixes included. If it is Whisper, the reference is the base recorded when W was made, so
// one deep pass is not judged by another.
RecordedBase recordedBase(const Transcript& current, const std::vector<ArchiveEvent>& events,
                          const std::filesystem::path& session, const SystemEnv& env) {
    const std::string unfixedID = WordFixStage::unfixedID(current.id, events);
    Transcript unfixed = current;
    if (unfixedID != current.id) {
        // An unreadable unfixed transcript is no error: the current one then stands in for it.
        if (auto read = SessionFiles::transcriptIfReadable(unfixedID, session, env)) unfixed = std::move(*read);
    }
    if (!DeepTranscriptionModel::isWhisper(unfixed.engine)) return {std::move(unfixed), current};
    std::optional<Transcript> reference;
    if (const auto event = deepEvent(unfixed.id, events)) {
        const auto base = event->details.find("base");
        // An empty base means that pass had no reference, so none is returned here either.
        if (base != event->details.end() && !base->second.empty()) {
            reference = SessionFiles::transcriptIfReadable(base->second, session, env);
        }
    }
    return {std::move(unfixed), std::move(reference)};
}

std::optional<std::string> editedHeadProblem(const Request& request) {
    if (!request.transcript) return std::nullopt;
    if (!request.force && TranscriptWordEdit::hasReviewEdits(*request.transcript)) {
        return std::string(deepReviewEditsMessage);
    }
    std::optional<SpeakerAnalysis::HeadState> head;
    try {
        head = SpeakerAnalysis::headState(request.session, *request.transcript, request.env);
    } catch (...) {
        // Unreadable labels block the run even under force, since force lets known edits be
        // replaced, not unknown ones.
        return "Cannot read the current speaker labels, so the transcript was kept: " +
               errorDescription(std::current_exception());
    }
    // Label edits count only when they belong to this very transcript.
    if (head && head->sameTranscript && head->hasEdits && !request.force) return std::string(deepEditedLabelsMessage);
    return std::nullopt;
}

TranscriptPublisher::Decision<std::optional<std::string>> publish(const Transcript& transcript,
                                                                  const std::map<std::string, std::string>& details,
                                                                  const Request& request) {
    // The kept problem comes back to the run as its refusal, and nothing is changed.
    if (auto problem = editedHeadProblem(request)) return TranscriptPublisher::keep(std::move(problem));
    if (request.whilePublishing) request.whilePublishing();
    TranscriptPublisher::Change change{transcript, {std::string(MeetingEventKind::deepTranscribed), details}};
    return TranscriptPublisher::publish(std::move(change), std::optional<std::string>{});
}

}  // namespace auren::DeepTranscriptionStage
