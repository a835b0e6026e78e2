/*
 * Moves the assistant from page to page and decides what happens at launch and at the finish. The
 * steps work on the flow's own fields and the facts passed in; they probe nothing and start
 * nothing, but return installs or a command for the caller to run. `next` and `back` both ask
 * `needsReopen` whether the reopen page belongs in the path. The two `requested` flags are read
 * here but not set here.
 */
#include "AurenAppModel/Setup/SetupAssistantFlow.hpp"

#include <initializer_list>

namespace auren {

// An absent status matches nothing. In `next` this means that a model whose check has not reported
// yet is asked for rather than passed over.
static bool setupAssistantIsOneOf(const std::optional<std::string>& status, std::initializer_list<std::string_view> values) {
    if (!status) return false;
    for (const std::string_view value : values)
        if (*status == value) return true;
    return false;
}

static bool setupAssistantMicrophoneGranted(const SetupAssistantFacts& facts) {
    return facts.microphone == "authorized";
}

SetupAssistantLaunch SetupAssistantFlow::launch(const LaunchState& state) {
    // The pending check wins over the done flag, even when that is already true.
    if (state.awaitingReopenCheck) return SetupAssistantLaunch::verify;
    if (!state.done) {
        // Permissions the system hands out unasked prove nothing. With `done` unset, dictation
        // off, both permissions present and `permissionsAreGrants` false, the result is
        // `assistant`; with it true, `markDone`.
        const bool granted = state.permissionsAreGrants && state.microphoneGranted && state.accessibility;
        const bool ready = state.dictationEnabled || granted;
        return ready ? SetupAssistantLaunch::markDone : SetupAssistantLaunch::assistant;
    }
    return *state.done ? SetupAssistantLaunch::normal : SetupAssistantLaunch::assistant;
}

std::vector<SetupAssistantEffect> SetupAssistantFlow::resumeAtLaunch(const ResumeState& state) {
    std::vector<SetupAssistantEffect> effects;
    // Dictation that is already on cancels this install but has no bearing on the speaker models
    // below.
    if (state.enableAfterSpeechModel && !state.dictationEnabled) effects.push_back(SetupAssistantEffect::installSpeechModel);
    if (state.speakerModelsPending) effects.push_back(SetupAssistantEffect::installSpeakerModels);
    return effects;
}

void SetupAssistantFlow::start() {
    if (step == SetupAssistantStep::welcome) step = SetupAssistantStep::basics;
}

bool SetupAssistantFlow::needsReopen(const SetupAssistantFacts& facts) const {
    // A request keeps this true even after the permission is granted, so the reopen page does not
    // vanish from the path once its button has worked.
    return requestedSystemAudio || requestedInputMonitoring || (setUpMeetings && !facts.systemAudio) ||
           (facts.inputMonitoringNeeded && !facts.inputMonitoring);
}

std::vector<SetupAssistantEffect> SetupAssistantFlow::next(const SetupAssistantFacts& facts, bool without) {
    // Leaving the basics page: the downloads start, Accessibility comes next.
    const auto install = [&] {
        std::vector<SetupAssistantEffect> effects;
        if (!facts.installingSpeechModel && !setupAssistantIsOneOf(facts.speechModel, {"installed", "unsupported", "downloading"}))
            effects.push_back(SetupAssistantEffect::installSpeechModel);
        if (setUpMeetings && !setupAssistantIsOneOf(facts.speakerModels, {"verified", "installing"}))
            effects.push_back(SetupAssistantEffect::installSpeakerModels);
        // Set even when there was nothing to install, and not cleared by going back.
        startedInstalls = true;
        step = SetupAssistantStep::accessibility;
        return effects;
    };
    const auto afterAccessibility = [&] {
        step = needsReopen(facts) ? SetupAssistantStep::reopen : SetupAssistantStep::finish;
    };
    const bool microphone = setupAssistantMicrophoneGranted(facts);
    switch (step) {
    case SetupAssistantStep::welcome:
        if (!without) step = SetupAssistantStep::basics;
        return {};
    case SetupAssistantStep::basics:
        // Next needs the microphone; Continue Without is for a refused one.
        if (!facts.languageKnown || (without ? microphone : !microphone)) return {};
        // Records the choice for the checklist. It is not reset if the user comes back and grants
        // the microphone, so readers must look at the permission first.
        if (without) continuedWithoutMicrophone = true;
        return install();
    case SetupAssistantStep::accessibility:
        // Just one of the two buttons works at a time: with Accessibility allowed, Continue
        // Without does nothing; without it, Next does nothing.
        if (without ? facts.accessibility : !facts.accessibility) return {};
        if (without) continuedWithoutAccessibility = true;
        afterAccessibility();
        return {};
    case SetupAssistantStep::reopen:
        if (!without) step = SetupAssistantStep::finish;
        return {};
    case SetupAssistantStep::finish:
        return {};
    }
    return {};
}

// Moves the page alone: flags set on the way and installs already asked for stay as they are.
void SetupAssistantFlow::back(const SetupAssistantFacts& facts) {
    switch (step) {
    case SetupAssistantStep::welcome: break;
    case SetupAssistantStep::basics: step = SetupAssistantStep::welcome; break;
    case SetupAssistantStep::accessibility: step = SetupAssistantStep::basics; break;
    case SetupAssistantStep::reopen: step = SetupAssistantStep::accessibility; break;
    case SetupAssistantStep::finish:
        step = needsReopen(facts) ? SetupAssistantStep::reopen : SetupAssistantStep::accessibility;
        break;
    }
}

SetupAssistantEnable SetupAssistantFlow::enable(const SetupAssistantFacts& facts) const {
    if (facts.dictationEnabled) return SetupAssistantEnable::alreadyOn;
    const bool inputMonitoringMissing = facts.inputMonitoringNeeded && !facts.inputMonitoring;
    // A missing Input Monitoring rules dictation out unless it was requested, since the reopen may
    // still bring it.
    if (!setupAssistantMicrophoneGranted(facts) || !facts.accessibility ||
        (inputMonitoringMissing && !requestedInputMonitoring))
        return SetupAssistantEnable::notPossible;
    if (!facts.speechModel) return SetupAssistantEnable::afterSpeechModelInstall;
    if (*facts.speechModel == "installed") {
        // "installed" while an install runs does not count as ready yet.
        if (facts.installingSpeechModel) return SetupAssistantEnable::afterSpeechModelInstall;
        return inputMonitoringMissing ? SetupAssistantEnable::afterReopen : SetupAssistantEnable::now;
    }
    if (*facts.speechModel == "unsupported") return SetupAssistantEnable::notPossible;
    // Covers "supported", "downloading" and "unknown" alike.
    return SetupAssistantEnable::afterSpeechModelInstall;
}

SetupAssistantFlow::Command SetupAssistantFlow::reopenCommand(pid_t waitingFor, const std::string& appPath) {
    // The argument after the script becomes `$0`, which is why "sh" stands there; the process
    // number is then `$1` and the path `$2`. Dropping it would shift both. `kill -0` sends no
    // signal and merely tests for the process, and the quotes keep a path with spaces in one
    // piece.
    return Command{"/bin/sh",
                   {"-c", "while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\"", "sh",
                    std::to_string(waitingFor), appPath}};
}

}  // namespace auren
