/*
 * Carries a control's command to the meeting through `perform`, which refuses what the current
 * controls do not offer. Pause, resume and cancelling a start act at once, while stopping an
 * active meeting hands a question and a reply to `confirm`. The reply may run much later, so it
 * derives the controls again before it stops anything.
 */
#include "AurenMeeting/Workspace/Controller/MeetingRecordingCommands.hpp"

#include "AurenMeeting/Workspace/Controller/MeetingRecording.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecordingControls.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingStatusTexts.hpp"

namespace auren::MeetingRecordingCommands {

namespace {

using Controls = MeetingRecordingControls;

// One slot shows either pause or resume, so a pause command is refused while resume is on offer,
// even though the slot is enabled.
bool commandsPauseOffered(const Controls& controls, Controls::Pause which) {
    return controls.pause == which && controls.pauseEnabled;
}

bool commandsStopAndSaveOffered(const Controls& controls) {
    return controls.stop == Controls::Stop::stopAndSave && controls.stopEnabled;
}

}  // namespace

// An empty optional equals none of the texts and so ends as unknown.
SpeakerLabelling speakerLabelling(const std::optional<std::string>& speakerModels) {
    if (speakerModels == "verified") return SpeakerLabelling::labelled;
    if (speakerModels == "notInstalled") return SpeakerLabelling::notInstalled;
    if (speakerModels == "damaged") return SpeakerLabelling::damaged;
    return SpeakerLabelling::unknown;
}

const char* stopMessageFor(SpeakerLabelling labelling) {
    switch (labelling) {
        case SpeakerLabelling::labelled: return stopMessage;
        case SpeakerLabelling::notInstalled: return stopMessageWithoutModels;
        case SpeakerLabelling::damaged: return stopMessageWithDamagedModels;
        case SpeakerLabelling::unknown: break;
    }
    return stopMessageModelsUnknown;
}

StopQuestion stopQuestion(const std::string& meetingName, SpeakerLabelling labelling) {
    return StopQuestion{
        .title = "Stop and save \u201C" + MeetingStatusTexts::displayName(meetingName) + "\u201D?",
        .message = stopMessageFor(labelling),
    };
}

bool perform(MeetingRecordingCommand command, const std::shared_ptr<MeetingRecording>& recording,
             const std::optional<std::string>& sessionID, const Confirm& confirm, SpeakerLabelling labelling) {
    if (!recording) return false;
    const Controls controls = Controls::of(*recording);
    if (!controls.sessionID) return false;
    // Without a `sessionID` the command applies to whichever meeting is followed now.
    if (sessionID && *sessionID != *controls.sessionID) return false;
    switch (command) {
        case MeetingRecordingCommand::pause:
            if (!commandsPauseOffered(controls, Controls::Pause::pause)) return false;
            recording->pause();
            return true;
        case MeetingRecordingCommand::resume:
            if (!commandsPauseOffered(controls, Controls::Pause::resume)) return false;
            recording->resume();
            return true;
        case MeetingRecordingCommand::stop:
            break;
    }
    // A stop that was already asked leaves the control present but disabled, so a second one ends
    // here.
    if (!controls.stop || !controls.stopEnabled) return false;
    if (*controls.stop == Controls::Stop::cancelStart) {
        recording->confirmStop();
        return true;
    }
    const auto* active = recording->state().as<MeetingState::Active>();
    // Calling an empty std::function would throw, so a missing `confirm` counts as a command that
    // does not apply.
    if (active == nullptr || !confirm) return false;
    // Shared because copying a std::function copies its captures; with a plain bool each copy of
    // the reply could answer once.
    auto answered = std::make_shared<bool>(false);
    Reply reply = [weak = std::weak_ptr<MeetingRecording>(recording), asked = *controls.sessionID,
                   answered](bool confirmed) {
        // Marked before the answer is looked at, so a "no" also uses up the reply and a later
        // "yes" does nothing.
        if (*answered) return;
        *answered = true;
        if (!confirmed) return;
        const std::shared_ptr<MeetingRecording> still = weak.lock();
        if (!still) return;
        const Controls now = Controls::of(*still);
        // While the question stood, the meeting may have ended, given way to another or been
        // stopped by other means; with no session left, the comparison with `asked` fails too.
        if (now.sessionID != asked || !commandsStopAndSaveOffered(now)) return;
        still->confirmStop();
    };
    confirm(stopQuestion(active->status.name, labelling), std::move(reply));
    return true;
}

}  // namespace auren::MeetingRecordingCommands
