/*
 * Turns a settings snapshot into the English wording of its rows, mostly as a mark, a sentence and
 * a button. The row functions test their conditions in order and the first match returns, so which
 * state wins depends on the order of the tests. Statuses are compared as plain text, and one that
 * no test recognizes falls through to the last return of its function. Nothing is stored or
 * changed here: a button is only a title and a flag, and acting on it is left to the caller.
 */
#include "AurenAppModel/Settings/SettingsTexts.hpp"

#include <cctype>
#include <cmath>

#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Dictation/HistoryAudio.hpp"

namespace auren::SettingsTexts {

// Any choice other than controlOptionSpace gets the Right Alt title. The dictation row does not
// call this; it prints the title already stored in the snapshot.
std::string shortcutTitle(HotkeyChoice choice) {
    return choice == HotkeyChoice::controlOptionSpace ? controlAltSpaceTitle : rightAltTitle;
}

// An empty locale gives a phrase that still reads well inside a sentence, as in "The speech model
// for the dictation language is installed." Other names are requested in English, whatever the
// locale.
std::string languageName(const std::string& locale) {
    if (locale.empty()) return "the dictation language";
    return DictationLanguage::name(locale, "en");
}

SettingsLine dictation(const SetupState& state) {
    // Tested before dictationEnabled, so a start in progress reads as pending even if that flag is
    // already set; the button shows Turn Off but cannot be pressed yet.
    if (state.enabling) return {SettingsLine::Mark::pending, "Turning on\u2026", "Turn Off", false};
    if (state.dictationEnabled) {
        return {SettingsLine::Mark::done, "On: hold " + state.shortcutTitle + " in any app, speak, and release.",
                "Turn Off", true};
    }
    // Dictation cannot be turned on while its speech model is being installed.
    return {SettingsLine::Mark::none, "Off.", "Turn On", !state.installingAssets};
}

SettingsLine speechModel(const SetupState& state) {
    const std::string name = languageName(state.locale);
    // The app's own install flag counts as well as the status, so progress shows even while the
    // status is still unknown or names an older state.
    if (state.installingAssets || state.assets == "downloading") {
        return {SettingsLine::Mark::pending, "Downloading the speech model for " + name + "\u2026", std::nullopt, false};
    }
    // Has to come before the dereferences below. The comparison above needs no such guard, because
    // an optional without a value equals no text.
    if (!state.assets) return {SettingsLine::Mark::pending, "Checking\u2026", std::nullopt, false};
    if (*state.assets == "installed") {
        return {SettingsLine::Mark::done, "The speech model for " + name + " is installed.", std::nullopt, false};
    }
    if (*state.assets == "unsupported") {
        return {SettingsLine::Mark::problem,
                name + " has no speech model on this computer; choose another language.", std::nullopt, false};
    }
    // A running dictation's model is never replaced: the install waits until
    // dictation is off.
    if (state.dictationEnabled || state.enabling) {
        return {SettingsLine::Mark::problem,
                "The speech model for " + name + " is not installed. Turn dictation off to install it.", "Install",
                false};
    }
    // Reached by "supported" and by any status not tested above. Install is offered only while the
    // app is not busy.
    return {SettingsLine::Mark::problem, "The speech model for " + name + " is not installed yet.", "Install",
            !state.busy};
}

SettingsLine microphone(const SetupState& state) {
    if (state.microphone == "authorized") return {SettingsLine::Mark::done, "Allowed.", std::nullopt, true};
    if (state.microphone == "notDetermined") {
        return {SettingsLine::Mark::pending, "Murmel has not asked for the microphone yet.", "Allow Microphone", true};
    }
    // Covers "denied", "restricted", "unknown" and any other value, so all of them get the same
    // advice.
    return {SettingsLine::Mark::problem,
            "Murmel cannot use the microphone. Check that a microphone is connected and not muted in the sound "
            "settings.",
            checkAgainTitle, true};
}

SettingsLine accessibility(const SetupState& state) {
    if (state.accessibility) {
        return {SettingsLine::Mark::done, "Allowed: Murmel can type your words into other apps.", std::nullopt, true};
    }
    return {SettingsLine::Mark::problem,
            "Not available: the display offers no XTest, so Murmel cannot type your words into other apps.",
            "Allow\u2026", true};
}

SettingsLine inputMonitoring(const SetupState& state) {
    if (state.inputMonitoring) {
        return {SettingsLine::Mark::done, "Allowed: Murmel notices the hold-to-talk key.", std::nullopt, true};
    }
    // Missing XInput2 is a problem only when the key was refused without it; otherwise the row
    // below carries no mark, since the key still works.
    if (state.inputMonitoringNeeded) {
        return {SettingsLine::Mark::problem,
                "Not available: the hold-to-talk key needs XInput2, which the display does not offer.", "Allow\u2026",
                true};
    }
    return {SettingsLine::Mark::none, "Not available; the hold-to-talk key works without it on this computer.",
            "Allow\u2026", true};
}

SettingsLine systemAudio(const SetupState& state) {
    if (state.systemAudio) {
        return {SettingsLine::Mark::done, "Available: meetings can record the computer's audio too.", std::nullopt,
                true};
    }
    // Pending rather than a problem: meetings can still be recorded, with the microphone alone.
    return {SettingsLine::Mark::pending,
            "Not available: the default output has no monitor source, so meetings record the microphone only.",
            "Allow\u2026", true};
}

SettingsLine speakerModels(const SetupState& state) {
    const std::optional<std::string>& status = state.speakerModels;
    // Prefers the snapshot's own progress or error text and uses the given sentence only when
    // there is none. A detail that is present but empty still wins.
    const auto detailOr = [&](std::string text) { return state.speakerModelsDetail.value_or(std::move(text)); };
    if (status == "installing") {
        return {SettingsLine::Mark::pending, detailOr("Downloading\u2026"), std::nullopt, false};
    }
    // The one case that ignores the detail, so leftover progress or error text cannot replace the
    // installed sentence.
    if (status == "verified") {
        return {SettingsLine::Mark::done, "Installed: meeting transcripts say who spoke.", std::nullopt, false};
    }
    if (!status) return {SettingsLine::Mark::pending, detailOr("Checking\u2026"), std::nullopt, false};
    if (status == "unavailable") {
        return {SettingsLine::Mark::problem, detailOr("The murmel tool could not be started."), std::nullopt, false};
    }
    if (status == "damaged") {
        return {SettingsLine::Mark::problem, detailOr("Damaged: install them again."), "Install Again",
                !state.speakerModelsBusy};
    }
    // Also takes statuses not tested above, "notInstalled" among them. As with the damaged models,
    // the button stays visible but disabled while an install or check runs.
    return {SettingsLine::Mark::problem, detailOr("Not installed: meeting transcripts cannot say who spoke."),
            "Install", !state.speakerModelsBusy};
}

SettingsLine deepTranscription(const SetupState& state) {
    const std::optional<std::string>& status = state.deepTranscriptionModel;
    if (status == "installed") {
        return {SettingsLine::Mark::done,
                state.deepTranscriptionDetail.value_or("Installed: meetings can be transcribed again when they end."),
                std::nullopt, true};
    }
    if (!status) {
        return {SettingsLine::Mark::pending, state.deepTranscriptionDetail.value_or("Checking\u2026"), std::nullopt,
                false};
    }
    // "downloading": the app's own install, or another process's (the
    // doctor's word for the model).
    if (status == "installing" || status == "downloading") {
        return {SettingsLine::Mark::pending, state.deepTranscriptionDetail.value_or("Downloading\u2026"),
                std::nullopt, false};
    }
    // Carries no mark, unlike missing speaker models, which are marked as a problem. Every
    // remaining status ends here with a button that can be pressed.
    return {SettingsLine::Mark::none,
            state.deepTranscriptionDetail.value_or("The final-transcript model is not installed."), "Install Model",
            true};
}

// Without examples the text is empty; with "um, uh" it reads "Removes um, uh."
std::string fillers(const SetupState& state) {
    return state.fillerExamples ? "Removes " + *state.fillerExamples + "." : std::string();
}

// Shows the stored reason unchanged: it does not go through aiFixUnavailable, so a bare lower-case
// reason would appear without its sentence.
std::string aiFix(const SetupState& state) {
    return state.aiFixUnavailable.value_or("Fixes words the recognizer misheard, on this computer.");
}

// Builds a full sentence around a lower-case fragment and adds the closing period itself, so the
// reason must not end in one. An empty reason counts as none, which means the fix is available.
std::optional<std::string> aiFixUnavailable(const std::optional<std::string>& reason) {
    if (!reason || reason->empty()) return std::nullopt;
    // "not yet tried with German dictation"
    if (reason->starts_with("not yet tried with ")) return "Fixing misheard words is " + *reason + ".";
    // "install it with murmel setup --tidy-model": Tidy Up installs it too.
    if (reason->starts_with("install it with ")) {
        return "Fixing misheard words needs the local model: " + *reason + ", or in Tidy Up.";
    }
    return "Fixing misheard words needs the local model: " + *reason + ".";
}

// Unlike aiFixUnavailable, this always returns text: with no reason, or an empty one, it describes
// what the summaries do.
std::string meetingSummaries(const SetupState& state) {
    const std::optional<std::string>& reason = state.meetingSummariesUnavailable;
    if (!reason || reason->empty()) return "Summarizes each meeting when it ends, on this computer.";
    // The local model's lower-case reason ("install it with murmel setup
    // --tidy-model"), worded as the model fix's; a whole sentence (the
    // people file's problem) as it is.
    if (std::islower(static_cast<unsigned char>(reason->front())) == 0) return *reason;
    if (reason->starts_with("install it with ")) {
        return "Summarizing meetings needs the local model: " + *reason + ", or in Tidy Up.";
    }
    return "Summarizing meetings needs the local model: " + *reason + ".";
}

std::string historyCount(const SetupState& state) {
    // Comes before the count, because a count of 0 beside an unreadable history would otherwise
    // claim that nothing is kept.
    if (state.historyUnreadable) return "The dictation history cannot be read.";
    if (state.historyCount <= 0) return "No dictations are kept.";
    if (state.historyCount == 1) return "1 dictation is kept.";
    return std::to_string(state.historyCount) + " dictations are kept.";
}

std::string historyAudio(const SetupState& state) {
    return HistoryAudio::usageText(state.historyAudioBytes, state.historyKeepsAudio, icu::Locale::getUS());
}

// An unreadable history can be cleared even though its count may be 0.
bool canClearHistory(const SetupState& state) { return state.historyCount > 0 || state.historyUnreadable; }

// Rounds instead of truncating, since a product can land just below the whole number: 0.29 * 100
// is 28.999... in a double, which a bare cast would show as 28 %.
std::string opacity(double value) {
    return std::to_string(static_cast<int>(std::lround(value * 100))) + " %";
}

}  // namespace auren::SettingsTexts
