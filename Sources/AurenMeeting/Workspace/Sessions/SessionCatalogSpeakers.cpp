/*
 * Turns the saved speaker state of a session into the label state shown in its catalog row.
 * speakerLabels takes one SpeakerLabelsGlance reading; if that has problems it answers
 * "unreadable" at once, otherwise it hands the record and the head's run to speakerState.
 * speakerState does no reading of session files: it judges the record by its state, the recorder's
 * liveness and whether the recording process exists. The readiness date and the summarised
 * transcript come from the glance, so they are filled in afterwards.
 */
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/PostProcessing/PostProcessingMessages.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogSteps.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerLabelsGlance.hpp"

namespace auren::SessionCatalog::Steps {

SpeakerLabels speakerLabels(const std::filesystem::path& session, const SessionManifest& manifest,
                            RecorderLiveness liveness, const SystemEnv& env) {
    const SpeakerLabelsGlance saved = SpeakerLabelsGlance::read(session, manifest, env);
    const std::optional<std::string>& headRunID = saved.headRunID;
    if (!saved.problems.empty()) {
        std::string message;
        for (const auto& problem : saved.problems) {
            if (!message.empty()) message += ' ';
            message += errorDescription(problem);
        }
        // The log call must stay ahead of the move into labels.message, which leaves this text
        // unspecified.
        log().error("Cannot read the speaker state: %{private}s", {message});
        SpeakerLabels labels;
        labels.state = SpeakerLabelState::unreadable;
        labels.message = std::move(message);
        // A run is still named when the state is unreadable: the head's first, else the record's,
        // else none.
        labels.runID = headRunID ? headRunID : (saved.record ? saved.record->runID : std::nullopt);
        labels.summarisedTranscriptID = saved.summarisedTranscriptID;
        return labels;
    }
    SpeakerLabels labels = speakerState(saved.record, headRunID, liveness);
    labels.readyAt = saved.readyAt;
    labels.summarisedTranscriptID = saved.summarisedTranscriptID;
    return labels;
}

SpeakerLabels speakerState(const std::optional<PostProcessingRecord>& record,
                           const std::optional<std::string>& headRunID, RecorderLiveness liveness) {
    SpeakerLabels labels;
    labels.runID = headRunID ? headRunID : (record ? record->runID : std::nullopt);
    if (!record) {
        labels.state = headRunID ? SpeakerLabelState::labelled : SpeakerLabelState::none;
        return labels;
    }
    labels.message = record->message;
    if (record->state == PostProcessingState::running) {
        // A session held by someone still needs the record's own process: a
        // run killed before it finished leaves "running" behind for whoever
        // holds the session next.
        const bool held = liveness == RecorderLiveness::processing || liveness == RecorderLiveness::maintenance;
        if (held && RecorderChannel::processExists(record->pid)) {
            labels.state = SpeakerLabelState::running;
            if (record->progress) labels.message = record->progress->message;
        } else {
            labels.state = SpeakerLabelState::interrupted;
        }
    } else if (record->state == PostProcessingState::failed) {
        // A cancelled run failed at nothing: the labels it leaves in place
        // (an earlier run's, or its own once published) are still there.
        const bool cancelled = record->message == postProcessingCancelledMessage;
        // With a cancelled record, a run "r1" from the head or the record gives "labelled"; with
        // no run at all it stays "failed". The cancel message is kept in both cases.
        labels.state = cancelled && labels.runID ? SpeakerLabelState::labelled : SpeakerLabelState::failed;
    } else {
        // This asks the record, not labels.runID: head "r1" with a record that names no run gives
        // "notLabelled", while labels.runID still says "r1".
        labels.state = record->runID ? SpeakerLabelState::labelled : SpeakerLabelState::notLabelled;
    }
    return labels;
}

}  // namespace auren::SessionCatalog::Steps
