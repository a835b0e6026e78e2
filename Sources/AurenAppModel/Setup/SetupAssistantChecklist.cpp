/*
 * Turns the assistant's flags and the latest facts into checklist rows.
 * `SetupAssistantFlow::checklist` calls one static builder per row; each runs down a list of early
 * returns, so the first case that matches decides both state and sentence. Granted or installed
 * facts are tested before the user's earlier choices, and a `verify` pass drops the answers that
 * wait for a reopen. The dictation row takes its case from `SetupAssistantFlow::enable` and works
 * out a reason itself when that says `notPossible`. Nothing here changes the flow or the facts.
 */
#include <string>

#include "AurenAppModel/Setup/SetupAssistantFlow.hpp"

// The closing checklist of the setup assistant: one item per thing dictation
// and meetings need, each with a sentence saying where it stands.
namespace auren {

using ChecklistKind = SetupAssistantItem::Kind;
using ChecklistState = SetupAssistantItem::State;

// The permission is looked at before the skip flag, because the flag stays set once the user has
// continued without. Someone who skipped and granted the microphone later gets `done`, not `off`.
static SetupAssistantItem setupChecklistMicrophone(const SetupAssistantFlow& flow, const SetupAssistantFacts& facts) {
    if (facts.microphone == "authorized") return {ChecklistKind::microphone, ChecklistState::done, "Murmel can hear you."};
    if (flow.continuedWithoutMicrophone)
        return {ChecklistKind::microphone, ChecklistState::off,
                "Skipped: dictation cannot hear you until Murmel may use the microphone."};
    return {ChecklistKind::microphone, ChecklistState::missing,
            "Murmel cannot use the microphone yet. Check that a microphone is connected and not muted in the sound "
            "settings."};
}

static SetupAssistantItem setupChecklistAccessibility(const SetupAssistantFlow& flow,
                                                      const SetupAssistantFacts& facts) {
    if (facts.accessibility)
        return {ChecklistKind::accessibility, ChecklistState::done,
                "Murmel can notice the hold-to-talk key and type your words into other apps."};
    // Skipping turns the row from `missing` to `off`, so a deliberate choice is not shown as a
    // problem. The dictation row still reports Accessibility as lacking.
    if (flow.continuedWithoutAccessibility)
        return {ChecklistKind::accessibility, ChecklistState::off,
                "Skipped: dictation cannot notice the key or type text until Accessibility is allowed."};
    return {ChecklistKind::accessibility, ChecklistState::missing,
            "Not allowed yet: dictation cannot notice the key or type text."};
}

static SetupAssistantItem setupChecklistInputMonitoring(const SetupAssistantFlow& flow,
                                                        const SetupAssistantFacts& facts, bool verify) {
    if (facts.inputMonitoring) return {ChecklistKind::inputMonitoring, ChecklistState::done, "Allowed."};
    // A request counts as waiting only before the reopen. In the `verify` pass the same flags fall
    // through: a key that needs the permission gives `missing`, one that does not gives `off`.
    if (flow.requestedInputMonitoring && !verify)
        return {ChecklistKind::inputMonitoring, ChecklistState::waiting, "Takes effect when Murmel reopens."};
    if (facts.inputMonitoringNeeded)
        return {ChecklistKind::inputMonitoring, ChecklistState::missing,
                "Not allowed: on this computer the hold-to-talk key needs Input Monitoring."};
    // `checklist` adds this row when the permission is needed or was requested. Not being needed,
    // it was requested, and the waiting case above has taken the run before the reopen, so this
    // answer belongs to the `verify` pass.
    return {ChecklistKind::inputMonitoring, ChecklistState::off,
            "Not allowed, and the hold-to-talk key works without it on this computer."};
}

static SetupAssistantItem setupChecklistSpeechModel(const SetupAssistantFacts& facts, std::string_view language) {
    // An owning string, so that the + chains below can build their sentences from it.
    const std::string name(language);
    // Tested before any status, so no sentence below names a language while none is known, even if
    // an install is running.
    if (!facts.languageKnown)
        return {ChecklistKind::speechModel, ChecklistState::missing,
                "No dictation language is chosen yet; choose one in Settings."};
    const std::optional<std::string>& status = facts.speechModel;
    // A running install outweighs the reported status: "installed" together with
    // `installingSpeechModel` still reads as downloading. `enable` treats that pair the same way
    // and makes dictation wait. Comparing an absent status with a text is simply false, so no
    // check for a value is needed yet.
    if (facts.installingSpeechModel || status == "downloading")
        return {ChecklistKind::speechModel, ChecklistState::waiting, "The speech model for " + name + " is downloading."};
    // Has to come before the lines below, which dereference the status.
    if (!status)
        return {ChecklistKind::speechModel, ChecklistState::waiting,
                "Checking the speech model for " + name + "."};
    if (*status == "installed")
        return {ChecklistKind::speechModel, ChecklistState::done, "The speech model for " + name + " is installed."};
    if (*status == "unsupported")
        return {ChecklistKind::speechModel, ChecklistState::missing,
                name + " has no speech model on this computer; choose another language in Settings."};
    // Takes what is left, such as "supported" or "unknown": a model could be had, but nothing is
    // fetching it.
    return {ChecklistKind::speechModel, ChecklistState::missing,
            "The speech model for " + name + " is not installed yet; install it in Settings."};
}

static SetupAssistantItem setupChecklistSpeakerModels(const SetupAssistantFlow& flow,
                                                      const SetupAssistantFacts& facts) {
    const std::optional<std::string>& status = facts.speakerModels;
    // Both good states come before the meetings choice, so models that are already there show as
    // `done` even when meetings were left out.
    if (status == "verified")
        return {ChecklistKind::speakerModels, ChecklistState::done,
                "Installed: meeting transcripts say who spoke."};
    if (status == "installing")
        return {ChecklistKind::speakerModels, ChecklistState::waiting, "The speaker models are downloading."};
    // Placed ahead of the check for an absent status: with meetings left out, a check that has not
    // reported gives `off` rather than a row that seems to wait for something.
    if (!flow.setUpMeetings)
        return {ChecklistKind::speakerModels, ChecklistState::off,
                "Left out with meetings; they can be installed later in Settings."};
    if (!status)
        return {ChecklistKind::speakerModels, ChecklistState::waiting, "Checking the speaker models."};
    // Reached with meetings wanted and a status such as "notInstalled", "damaged" or
    // "unavailable".
    return {ChecklistKind::speakerModels, ChecklistState::missing,
            "Not installed: meeting transcripts cannot say who spoke."};
}

static SetupAssistantItem setupChecklistSystemAudio(const SetupAssistantFlow& flow, const SetupAssistantFacts& facts,
                                                    bool verify) {
    if (facts.systemAudio)
        return {ChecklistKind::systemAudio, ChecklistState::done, "Meetings record the computer's audio too."};
    if (flow.requestedSystemAudio && !verify)
        return {ChecklistKind::systemAudio, ChecklistState::waiting, "Takes effect when Murmel reopens."};
    // The one `missing` case of this row: the user asked for the permission, Murmel has reopened
    // and it is still refused. Without a request, system audio is optional and ends as `off`, with
    // or without meetings.
    if (flow.requestedSystemAudio)
        return {ChecklistKind::systemAudio, ChecklistState::missing,
                "Still not allowed: meetings record the microphone only."};
    if (!flow.setUpMeetings)
        return {ChecklistKind::systemAudio, ChecklistState::off, "Left out with meetings."};
    return {ChecklistKind::systemAudio, ChecklistState::off, "Not allowed: meetings record the microphone only."};
}

static SetupAssistantItem setupChecklistDictation(const SetupAssistantFlow& flow, const SetupAssistantFacts& facts,
                                                  bool verify, std::string_view language, std::string_view shortcut) {
    // Matches the flags by which the finish page labels its button "Reopen Murmel" instead of
    // "Done", so that row and button name the same event. In the `verify` pass the reopen is over
    // and this is false, whatever was requested.
    const bool reopens = !verify && (flow.requestedSystemAudio || flow.requestedInputMonitoring);
    switch (flow.enable(facts)) {
    case SetupAssistantEnable::alreadyOn:
        return {ChecklistKind::dictation, ChecklistState::done, "On: hold " + std::string(shortcut) + " and speak."};
    case SetupAssistantEnable::now:
        return {ChecklistKind::dictation, ChecklistState::waiting,
                reopens ? "Turns on when Murmel reopens." : "Turns on when you click Done."};
    // `enable` gives this when everything but a requested Input Monitoring is ready. Before the
    // reopen that is a wait; after it, the request has not helped and the user must act.
    case SetupAssistantEnable::afterReopen:
        if (verify)
            return {ChecklistKind::dictation, ChecklistState::missing,
                    "Off: the hold-to-talk key still needs Input Monitoring."};
        return {ChecklistKind::dictation, ChecklistState::waiting, "Turns on when Murmel reopens."};
    case SetupAssistantEnable::afterSpeechModelInstall:
        return {ChecklistKind::dictation, ChecklistState::waiting,
                "Turns on once the speech model for " + std::string(language) + " is installed."};
    // Leaves the switch to find the reason below. The tests follow the order of those in `enable`,
    // so the first unmet need is the one named.
    case SetupAssistantEnable::notPossible: break;
    }
    if (facts.microphone != "authorized" || !facts.accessibility)
        return {ChecklistKind::dictation, ChecklistState::missing,
                "Off: dictation needs the microphone and Accessibility."};
    if (facts.inputMonitoringNeeded && !facts.inputMonitoring)
        return {ChecklistKind::dictation, ChecklistState::missing,
                "Off: the hold-to-talk key needs Input Monitoring."};
    // With the permissions ruled out, the remaining ground for `notPossible` is a speech model
    // status of "unsupported".
    return {ChecklistKind::dictation, ChecklistState::missing,
            "Off: choose a dictation language that has a speech model."};
}

std::vector<SetupAssistantItem> SetupAssistantFlow::checklist(const SetupAssistantFacts& facts, bool verify,
                                                              std::string_view language,
                                                              std::string_view shortcut) const {
    std::vector<SetupAssistantItem> items;
    items.push_back(setupChecklistMicrophone(*this, facts));
    items.push_back(setupChecklistAccessibility(*this, facts));
    // A requested permission keeps its row even where the key works without it, so the user sees
    // what became of the request. All other rows are unconditional, which gives six or seven
    // items.
    if (facts.inputMonitoringNeeded || requestedInputMonitoring)
        items.push_back(setupChecklistInputMonitoring(*this, facts, verify));
    items.push_back(setupChecklistSpeechModel(facts, language));
    items.push_back(setupChecklistSpeakerModels(*this, facts));
    items.push_back(setupChecklistSystemAudio(*this, facts, verify));
    items.push_back(setupChecklistDictation(*this, facts, verify, language, shortcut));
    return items;
}

}  // namespace auren
