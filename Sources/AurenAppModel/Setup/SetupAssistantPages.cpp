/*
 * Builds the complete content of the window from one `SetupAssistantViewState`, without keeping
 * anything between calls. `page` picks a builder by the current step, or the checklist when
 * `verify` is set, and the builders share the row, footer and button helpers further down. Buttons
 * carry actions rather than doing anything themselves. Their conditions repeat the guards in
 * `SetupAssistantFlow::next` and `needsReopen`, so a change to either side has to be made on both,
 * or a button would show that the flow ignores.
 */
#include "AurenAppModel/Setup/SetupAssistantPages.hpp"

#include <utility>

namespace auren::SetupAssistantPages {

using Action = SetupAssistantAction;
using Mark = SetupAssistantPage::Mark;
using Row = SetupAssistantPage::Row;
using Button = SetupAssistantPage::Button;

// The permission rows offer no settings link on this desktop: the display's
// extensions and the sound server have no settings page to open, so a row
// has only its "Allow…" button.
static Row setupPagePermissionRow(std::string title, std::string detail, Mark mark, std::optional<Action> allow) {
    Row row{mark, std::move(title), std::move(detail), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // Title and action are set together, because a row's button shows only when it has both.
    // Passing no action gives a plain row, as the granted permissions use.
    if (allow) {
        row.button = std::string(allowTitle);
        row.action = allow;
    }
    return row;
}

// Asks whether a permission was requested, not whether it was granted. This decides between "Next"
// and "Skip" on the reopen page and between "Reopen Murmel" and "Done" at the finish.
static bool setupPageReopenRequested(const SetupAssistantFlow& flow) {
    return flow.requestedSystemAudio || flow.requestedInputMonitoring;
}

static SetupAssistantPage setupPageWelcome() {
    SetupAssistantPage page;
    page.title = "Set up Murmel";
    page.body =
        "Murmel types what you say: hold a key, speak, release.\n"
        "This assistant picks your language, asks for the Microphone and Accessibility, and downloads the live "
        "speech model.\n"
        "Permissions that need Murmel to reopen come last, so it reopens only once.";
    // The order matters: the last trailing button is the default one, here "Start".
    page.trailing = {{"Skip \u2014 Show All Settings", Action::skip, true}, {"Start", Action::start, true}};
    return page;
}

static SetupAssistantPage setupPageBasics(const SetupAssistantViewState& state) {
    const SetupAssistantFacts& facts = state.facts;
    SetupAssistantPage page;
    page.title = "Language and microphone";
    page.body = "Choose the language you dictate in. Its speech model downloads in the background when you click Next.";
    page.showsLanguage = true;
    page.rows = {microphoneRow(facts), speechModelRow(facts, state.language)};
    page.meetings = state.flow.setUpMeetings;
    // The same condition under which `continueButtons` offers Continue Without on this page, so
    // the note does not explain a button that is absent. With no language known, neither appears.
    if (facts.languageKnown && facts.microphone != "authorized") {
        page.note = "Continue Without skips the microphone: dictation then cannot hear you.";
    }
    // Empty on the first visit, since `startedInstalls` is set on leaving this page; it can fill
    // in when the user comes back.
    page.footer = downloads(state);
    page.leading = {{"Back", Action::back, true}};
    page.trailing = continueButtons(state.flow, facts);
    return page;
}

static SetupAssistantPage setupPageAccessibility(const SetupAssistantViewState& state) {
    const bool allowed = state.facts.accessibility;
    SetupAssistantPage page;
    page.title = "Allow Accessibility";
    page.body =
        "Murmel uses Accessibility to notice the hold-to-talk key and to type your words into other apps. It works "
        "as soon as you switch it on; nothing needs to reopen.";
    // Once allowed, the row loses its button, and its mark goes from problem to done.
    page.rows = {allowed ? setupPagePermissionRow("Accessibility", std::string(allowedDetail), Mark::done, std::nullopt)
                         : setupPagePermissionRow("Accessibility", "Not allowed yet. This page checks every second.",
                                                  Mark::problem, Action::accessibility)};
    std::string note =
        "On this desktop, Accessibility is the display's XTest extension, which Murmel types your words through: "
        "there is nothing to switch on and the system shows no prompt. If this step stays unchecked after "
        "Allow\u2026, the display offers no XTest; start Murmel on a display that has it.";
    // Added under the condition that makes `continueButtons` offer Continue Without here.
    if (!allowed) note += "\n\nContinue Without skips it: dictation then cannot notice the key or type text.";
    page.note = std::move(note);
    page.footer = downloads(state);
    page.leading = {{"Back", Action::back, true}};
    page.trailing = continueButtons(state.flow, state.facts);
    return page;
}

static SetupAssistantPage setupPageReopen(const SetupAssistantViewState& state) {
    const SetupAssistantFlow& flow = state.flow;
    const SetupAssistantFacts& facts = state.facts;
    constexpr const char* takesEffect = "Takes effect when Murmel reopens at the end.";
    SetupAssistantPage page;
    page.title = "Permissions that need a reopen";
    page.body =
        "These take effect only after Murmel quits and opens again. Turn them on now; Murmel reopens once, at the "
        "end of this setup.";
    // Comes down to: requested, or meetings wanted without the permission. A requested row
    // therefore stays after the grant and shows as done, while a permission that was there from
    // the start gets no row. For example, meetings wanted, audio allowed and nothing requested
    // gives none.
    const bool systemAudioRow = flow.setUpMeetings ? (!facts.systemAudio || flow.requestedSystemAudio)
                                                   : flow.requestedSystemAudio;
    if (systemAudioRow) {
        const std::string title = "Screen & System Audio Recording";
        if (facts.systemAudio) {
            page.rows.push_back(setupPagePermissionRow(title, std::string(allowedDetail), Mark::done, std::nullopt));
        } else {
            // The row stays pending, not a problem, before and after the request, because meetings
            // work without the computer's audio. The button stays too, so the request can be
            // repeated.
            page.rows.push_back(setupPagePermissionRow(
                title,
                flow.requestedSystemAudio ? takesEffect
                                          : "Meetings record the computer's audio (the other side of a call, a "
                                            "video). Without it, meetings record the microphone only. Optional.",
                Mark::pending, Action::systemAudio));
        }
    }
    // The same pattern, with the key's need in place of the meetings choice. Together the two
    // conditions equal `needsReopen`, so the page has at least one row whenever that sends the
    // user here. Changing one of them alone could open an empty page.
    const bool inputMonitoringRow = facts.inputMonitoringNeeded
                                        ? (flow.requestedInputMonitoring || !facts.inputMonitoring)
                                        : flow.requestedInputMonitoring;
    if (inputMonitoringRow) {
        const std::string title = "Input Monitoring";
        if (facts.inputMonitoring) {
            page.rows.push_back(setupPagePermissionRow(title, std::string(allowedDetail), Mark::done, std::nullopt));
        } else if (flow.requestedInputMonitoring) {
            // Requested but not in force yet: the mark softens from problem to pending, as there
            // is nothing to do before the reopen.
            page.rows.push_back(setupPagePermissionRow(title, takesEffect, Mark::pending, Action::inputMonitoring));
        } else {
            page.rows.push_back(setupPagePermissionRow(
                title,
                "The system refused the hold-to-talk key although Accessibility is on. On this computer the key also "
                "needs Input Monitoring.",
                Mark::problem, Action::inputMonitoring));
        }
    }
    page.note =
        "Click Allow\u2026 for each one you want. The system shows no prompt and asks for no reopen of its own: "
        "Murmel reopens once, at the end of this setup.";
    page.footer = downloads(state);
    page.leading = {{"Back", Action::back, true}};
    // Both labels carry the same action, since nothing on this page is required. "Skip" merely
    // says that no permission has been requested.
    page.trailing = {{setupPageReopenRequested(flow) ? "Next" : "Skip", Action::next, true}};
    return page;
}

SetupAssistantPage page(const SetupAssistantViewState& state) {
    // Tested before the step, so the check after the reopen shows the checklist wherever the
    // stored flow stands.
    if (state.verify) return checklistPage(state);
    switch (state.flow.step) {
    case SetupAssistantStep::welcome: return setupPageWelcome();
    case SetupAssistantStep::basics: return setupPageBasics(state);
    case SetupAssistantStep::accessibility: return setupPageAccessibility(state);
    case SetupAssistantStep::reopen: return setupPageReopen(state);
    case SetupAssistantStep::finish: break;
    }
    return checklistPage(state);
}

// Serves both the finish page and the check after the reopen; `state.verify` switches the title,
// text and buttons, and is passed on to `checklist` for the rows.
SetupAssistantPage checklistPage(const SetupAssistantViewState& state) {
    const SetupAssistantFlow& flow = state.flow;
    SetupAssistantPage page;
    bool missing = false;
    for (const SetupAssistantItem& item : flow.checklist(state.facts, state.verify, state.language,
                                                         state.shortcutTitle)) {
        // The rows have no buttons: this page reports, and changes are made by going back or in
        // Settings.
        page.rows.push_back(Row{mark(item.state), itemTitle(item.kind), item.detail, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt});
        // Rows that are `off` or waiting do not bring up the note. A skipped microphone is `off`
        // itself, yet with dictation not already on, the dictation row comes out `missing` and the
        // note shows after all.
        missing = missing || item.state == SetupAssistantItem::State::missing;
    }
    // Narrower than `needsReopen`: with meetings wanted and system audio neither allowed nor
    // requested, the reopen page was offered, but there is nothing to reopen for and the button
    // reads "Done".
    const bool reopens = setupPageReopenRequested(flow);
    page.title = state.verify ? "Setup check" : "Finish setup";
    // Comes before `reopens`, because the requested flags may still be set after the reopen and
    // must not ask for a second one.
    if (state.verify) {
        page.body = "Murmel reopened. This is where setup stands now.";
    } else if (reopens) {
        page.body =
            "Click Reopen Murmel to finish. It quits and opens again, once, so the new permissions take effect. "
            "Dictation turns on as soon as everything it needs is ready.";
    } else {
        page.body = "Click Done to finish. Dictation turns on as soon as everything it needs is ready.";
    }
    if (missing) page.note = "Everything here can also be set up later in Settings (Settings\u2026 in the Murmel menu).";
    if (state.verify) {
        page.trailing = {{"Open Settings", Action::openSetup, true}, {"Done", Action::done, true}};
    } else {
        page.leading = {{"Back", Action::back, true}};
        // The action is `finish` under either label, so whoever handles it has to decide from the
        // flow whether to reopen.
        page.trailing = {{reopens ? "Reopen Murmel" : "Done", Action::finish, true}};
    }
    return page;
}

// Three cases from five possible texts: "denied", "restricted" and "unknown" share the last one.
// As "unknown" is the default, facts that were not filled in show a problem. Both buttons carry
// the same action; only the label differs.
Row microphoneRow(const SetupAssistantFacts& facts) {
    Row row;
    row.title = "Microphone";
    if (facts.microphone == "authorized") {
        row.mark = Mark::done;
        row.detail = std::string(allowedDetail);
    } else if (facts.microphone == "notDetermined") {
        row.mark = Mark::pending;
        row.detail = "Click Allow Microphone, then Allow in the message the system shows.";
        row.button = "Allow Microphone";
        row.action = Action::microphone;
    } else {
        // No settings page grants the microphone here: the sound server
        // offers one or not, and the button checks again.
        row.mark = Mark::problem;
        row.detail =
            "Microphone access is off. Check that a microphone is connected and not muted in the sound settings. "
            "This page updates on its own.";
        row.button = "Check Again";
        row.action = Action::microphone;
    }
    return row;
}

// The running install is looked at first and the absent status second, so the dereferences after
// them have a value to read.
Row speechModelRow(const SetupAssistantFacts& facts, const std::string& language) {
    Row row;
    row.title = "Speech model: " + language;
    const std::optional<std::string>& status = facts.speechModel;
    if (facts.installingSpeechModel) {
        row.mark = Mark::pending;
        row.detail = "Downloading\u2026";
    } else if (!status) {
        row.mark = Mark::pending;
        row.detail = "Checking\u2026";
    } else if (*status == "downloading") {
        row.mark = Mark::pending;
        row.detail = "Downloading\u2026";
    } else if (*status == "installed") {
        row.mark = Mark::done;
        row.detail = "Installed";
    } else if (*status == "unsupported") {
        row.mark = Mark::problem;
        row.detail = "Not supported on this computer; choose another language";
    } else {
        // Here "supported" and "unknown" are pending, while the checklist calls them missing: on
        // this page the next click still starts the download, at the end nothing does.
        row.mark = Mark::pending;
        row.detail = "Downloads the live speech model when you click Next";
    }
    return row;
}

// Gives the footer its progress lines, the speech model before the speaker labels. No value means
// no footer, either because the basics page has not been left yet or because there is nothing to
// report.
std::optional<std::string> downloads(const SetupAssistantViewState& state) {
    if (!state.flow.startedInstalls) return std::nullopt;
    const SetupAssistantFacts& facts = state.facts;
    std::vector<std::string> lines;
    // Comparing an absent status with a text yields false, so a check that has not reported adds
    // no line. Neither does "unsupported", unless an install is running.
    if (facts.installingSpeechModel || facts.speechModel == "downloading") {
        lines.push_back("Speech model (" + state.language + "): downloading\u2026");
    } else if (facts.speechModel == "installed") {
        lines.push_back("Speech model (" + state.language + "): installed");
    }
    // A running install shows even if meetings have been unticked since, whereas the two cases
    // below need meetings to be wanted. The detail text replaces the plain "downloading" when
    // there is one.
    if (facts.speakerModels == "installing") {
        lines.push_back("Speaker labels: " + state.speakerModelsDetail.value_or("downloading\u2026"));
    } else if (facts.speakerModels == "verified" && state.flow.setUpMeetings) {
        lines.push_back("Speaker labels: installed");
    } else if (state.flow.setUpMeetings && state.speakerModelsDetail) {
        lines.push_back("Speaker labels: " + *state.speakerModelsDetail);
    }
    if (lines.empty()) return std::nullopt;
    std::string joined = lines.front();
    // Starts at 1 because the first line is already in `joined`; the check for an empty list above
    // makes `front` valid. Two lines come out with a single line break between them and none at
    // the end.
    for (std::size_t index = 1; index < lines.size(); ++index) joined += "\n" + lines[index];
    return joined;
}

// Offers what `SetupAssistantFlow::next` would accept on the same page with the same facts.
std::vector<Button> continueButtons(const SetupAssistantFlow& flow, const SetupAssistantFacts& facts) {
    const Button next{"Next", Action::next, true};
    const Button without{"Continue Without", Action::continueWithout, true};
    // Kept in view but disabled, and placed last in the lists below. As the default button, it
    // keeps Continue Without from taking that place.
    const Button waiting{"Next", Action::next, false};
    switch (flow.step) {
    case SetupAssistantStep::basics:
        // Without a language `next` refuses both ways forward, so Continue Without is left out as
        // well.
        if (!facts.languageKnown) return {waiting};
        if (facts.microphone == "authorized") return {next};
        return {without, waiting};
    case SetupAssistantStep::accessibility:
        if (facts.accessibility) return {next};
        return {without, waiting};
    // These three pages set their own trailing buttons and do not call this function; the plain
    // Next below is a fallback.
    case SetupAssistantStep::welcome:
    case SetupAssistantStep::reopen:
    case SetupAssistantStep::finish: break;
    }
    return {next};
}

// Translates the checklist's states into the window's marks: `waiting` becomes `pending` and
// `missing` becomes `problem`.
Mark mark(SetupAssistantItem::State state) {
    switch (state) {
    case SetupAssistantItem::State::done: return Mark::done;
    case SetupAssistantItem::State::waiting: return Mark::pending;
    case SetupAssistantItem::State::missing: return Mark::problem;
    case SetupAssistantItem::State::off: return Mark::off;
    }
    // The switch covers each named state, so this answers just for a value outside the
    // enumeration, as does the empty title at the end of `itemTitle`.
    return Mark::off;
}

std::string itemTitle(SetupAssistantItem::Kind kind) {
    switch (kind) {
    case SetupAssistantItem::Kind::microphone: return "Microphone";
    case SetupAssistantItem::Kind::accessibility: return "Accessibility";
    case SetupAssistantItem::Kind::inputMonitoring: return "Input Monitoring";
    case SetupAssistantItem::Kind::speechModel: return "Speech model";
    // The user reads "Speaker labels" for the speaker models; `downloads` uses the same words, and
    // the two should change together.
    case SetupAssistantItem::Kind::speakerModels: return "Speaker labels";
    case SetupAssistantItem::Kind::systemAudio: return "System audio";
    case SetupAssistantItem::Kind::dictation: return "Dictation";
    }
    return {};
}

}  // namespace auren::SetupAssistantPages
