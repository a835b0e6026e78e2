/*
 * Builds setup assistant view states and compares the pages that SetupAssistantPages makes from
 * them with the exact texts, marks and buttons expected. A test starts from the state made by
 * at(), changes a few facts or flow flags through a lambda, and passes the result to page() or to
 * one of its helpers. summary() then flattens a page into plain strings, so one comparison covers
 * its title, rows and buttons, and the PrintTo overloads make a mismatch readable. Body, note,
 * footer, language and meetings values are outside that summary and are checked by tests of their
 * own. The last test pins the raw numbers and names of the actions that the buttons send.
 */
#include "AurenAppModel/Setup/SetupAssistantPages.hpp"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace auren { namespace SetupAssistantPagesTests {

using Action = SetupAssistantAction;
using Mark = SetupAssistantPage::Mark;
using Step = SetupAssistantStep;
using State = SetupAssistantViewState;

// What the user reads of a row: its mark, title and detail, and the titles
// of its button and link ("" for none).
struct RowLine {
    Mark mark;
    std::string title;
    std::string detail;
    std::string button;
    std::string link;
    // The defaulted comparison covers each field, so a wrong mark fails a case just as a wrong
    // text does.
    bool operator==(const RowLine&) const = default;
};

// A button as "Title" (sends its action) with " [off]" when it cannot be
// pressed and " <action name>" for its action.
std::string buttonLine(const SetupAssistantPage::Button& button) {
    // A disabled Next that sends next becomes "Next <next> [off]", so title, action and enabled
    // state are all compared through one string.
    return button.title + " <" + std::string(SetupAssistantActions::name(button.action)) + ">" +
           (button.enabled ? "" : " [off]");
}

// The part of a page that the table test compares. Button order matters, since the vectors compare
// element by element: Skip before Start is not equal to Start before Skip.
struct Summary {
    std::string title;
    std::vector<RowLine> rows;
    std::vector<std::string> leading;
    std::vector<std::string> trailing;
    bool operator==(const Summary&) const = default;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so this must stay in the namespace of
// RowLine and keep the stream pointer parameter. Otherwise a failure prints raw bytes. The mark
// appears as its number.
void PrintTo(const RowLine& row, std::ostream* out) {
    *out << "{" << static_cast<int>(row.mark) << ", " << row.title << ", " << row.detail << ", " << row.button << ", "
         << row.link << "}";
}

// Prints one row or button per line, the buttons prefixed with their side, so that two differing
// pages can be compared line by line in the test output.
void PrintTo(const Summary& summary, std::ostream* out) {
    *out << summary.title << "\n";
    for (const RowLine& row : summary.rows) {
        PrintTo(row, out);
        *out << "\n";
    }
    for (const std::string& button : summary.leading) *out << "leading " << button << "\n";
    for (const std::string& button : summary.trailing) *out << "trailing " << button << "\n";
}

// Reduces a page to what the table compares. Body, note, footer and the language and meetings
// values are dropped, so a change in those does not fail a test that uses only this function.
Summary summary(const SetupAssistantPage& page) {
    Summary made{page.title, {}, {}, {}};
    for (const SetupAssistantPage::Row& row : page.rows) {
        // A button title counts only together with its action, and a link title only together with
        // its link action. A row with a title but no action is summarized as "", the same as a row
        // without the button.
        made.rows.push_back({row.mark, row.title, row.detail, row.button && row.action ? *row.button : "",
                             row.link && row.linkAction ? *row.link : ""});
    }
    for (const SetupAssistantPage::Button& button : page.leading) made.leading.push_back(buttonLine(button));
    for (const SetupAssistantPage::Button& button : page.trailing) made.trailing.push_back(buttonLine(button));
    return made;
}

// A view state on `step`: the language known, nothing allowed, the speech
// model installable, the speaker models not installed, meetings wanted.
State at(Step step, const std::function<void(State&)>& change = {}) {
    State state;
    // Only the step is set; the other flow flags keep their defaults. The tests rely on these:
    // setUpMeetings starts true, as the untouched language page shows, and the requested and
    // startedInstalls flags start false.
    state.flow.step = step;
    state.facts.microphone = "notDetermined";
    state.facts.languageKnown = true;
    // "supported" stands for a model that can be downloaded but is not there yet. Together with
    // "notInstalled" below it gives no footer line, even after the installs were started.
    state.facts.speechModel = "supported";
    state.facts.speakerModels = "notInstalled";
    state.locale = "fr-CA";
    // This text is inserted into the speech model row, the checklist and the footer, for example
    // "Speech model: French (Canada)".
    state.language = "French (Canada)";
    state.localeGroups = {{"en-CA", "en-US"}, {"fr-CA", "fr-FR"}};
    // Shown by the dictation row once dictation is on: "On: hold Right Alt and speak."
    state.shortcutTitle = "Right Alt";
    // Runs last so that a test can override the values above. The default argument is an empty
    // function, which converts to false here; calling it would throw std::bad_function_call.
    if (change) change(state);
    return state;
}

// Everything dictation and meetings need is there.
void everythingReady(State& state) {
    // Has the signature at() expects, so it can be passed directly or called first inside a lambda
    // that changes more. It leaves dictationEnabled alone, which is why the checklist still shows
    // Dictation as pending in the ready cases.
    state.facts.microphone = "authorized";
    state.facts.accessibility = true;
    state.facts.speechModel = "installed";
    state.facts.speakerModels = "verified";
    state.facts.systemAudio = true;
}

const std::string allow = "Allow\u2026";
// The detail of a reopen permission that was requested but is not allowed yet, the same for system
// audio and input monitoring.
const std::string takesEffect = "Takes effect when Murmel reopens at the end.";
// These four are in the form buttonLine() produces, so they must change with it. Next and the
// waiting Next send the same action and differ only in being enabled.
const std::string next = "Next <next>";
const std::string waitingNext = "Next <next> [off]";
const std::string without = "Continue Without <continueWithout>";
const std::string back = "Back <back>";

// One table covers the pages of all five steps and the check after the reopen. Each case compares
// the complete summary, so an extra row or button fails as surely as a missing one.
TEST(SetupAssistantPages, EachStepAndFactGivesItsTitleRowsAndButtons) {
    struct Case {
        std::string name;
        // The state is finished when the table is built: at() has already run the case's lambda by
        // then.
        State state;
        Summary expected;
    };
    const RowLine speechModelOffered{Mark::pending, "Speech model: French (Canada)",
                                     "Downloads the live speech model when you click Next", "", ""};
    // Used while the microphone is "notDetermined": the row is pending and its button asks for
    // access. Once access was refused, the row below replaces it, with a problem mark and Check
    // Again.
    const RowLine microphoneToAsk{Mark::pending, "Microphone",
                                  "Click Allow Microphone, then Allow in the message the system shows.",
                                  "Allow Microphone", ""};
    const RowLine microphoneOff{Mark::problem, "Microphone",
                                "Microphone access is off. Check that a microphone is connected and not muted in the "
                                "sound settings. This page updates on its own.",
                                "Check Again", ""};
    const RowLine systemAudioOffered{Mark::pending, "Screen & System Audio Recording",
                                     "Meetings record the computer's audio (the other side of a call, a video). "
                                     "Without it, meetings record the microphone only. Optional.",
                                     allow, ""};
    // The expected values are filled by position: title, rows, leading buttons, trailing buttons.
    // In a row the order is mark, title, detail, button, link.
    const std::vector<Case> cases = {
        {"welcome", at(Step::welcome), {"Set up Murmel", {}, {}, {"Skip \u2014 Show All Settings <skip>", "Start <start>"}}},
        {"basics before the microphone was asked", at(Step::basics),
         {"Language and microphone", {microphoneToAsk, speechModelOffered}, {back}, {without, waitingNext}}},
        {"basics with the microphone refused", at(Step::basics, [](State& s) { s.facts.microphone = "denied"; }),
         {"Language and microphone", {microphoneOff, speechModelOffered}, {back}, {without, waitingNext}}},
        {"basics with an unknown language: one disabled Next",
         at(Step::basics, [](State& s) {
             // With the language unknown, Continue Without disappears although the microphone is
             // refused, which would otherwise offer it. Only the disabled Next is left, so this
             // page cannot be passed without a language.
             s.facts.languageKnown = false;
             s.facts.microphone = "denied";
         }),
         {"Language and microphone", {microphoneOff, speechModelOffered}, {back}, {waitingNext}}},
        {"basics with the microphone allowed and the model installed",
         at(Step::basics, [](State& s) {
             s.facts.microphone = "authorized";
             s.facts.speechModel = "installed";
         }),
         {"Language and microphone",
          {{Mark::done, "Microphone", "Allowed", "", ""},
           {Mark::done, "Speech model: French (Canada)", "Installed", "", ""}},
          {back},
          {next}}},
        {"accessibility not allowed", at(Step::accessibility),
         {"Allow Accessibility",
          {{Mark::problem, "Accessibility", "Not allowed yet. This page checks every second.", allow, ""}},
          {back},
          {without, waitingNext}}},
        {"accessibility allowed", at(Step::accessibility, [](State& s) { s.facts.accessibility = true; }),
         {"Allow Accessibility", {{Mark::done, "Accessibility", "Allowed", "", ""}}, {back}, {next}}},
        {"reopen for the computer's audio", at(Step::reopen),
         {"Permissions that need a reopen", {systemAudioOffered}, {back}, {"Skip <next>"}}},
        {"reopen with the computer's audio requested",
         at(Step::reopen, [](State& s) { s.flow.requestedSystemAudio = true; }),
         {"Permissions that need a reopen",
          {{Mark::pending, "Screen & System Audio Recording", takesEffect, allow, ""}},
          {back},
          {next}}},
        {"reopen with the computer's audio requested, then allowed",
         at(Step::reopen, [](State& s) {
             // A requested permission keeps its row after it was allowed, now marked done. Without
             // the request an allowed permission gives no row at all, as a later case shows.
             s.flow.requestedSystemAudio = true;
             s.facts.systemAudio = true;
         }),
         {"Permissions that need a reopen",
          {{Mark::done, "Screen & System Audio Recording", "Allowed", "", ""}},
          {back},
          {next}}},
        {"reopen without meetings, the audio requested anyway",
         at(Step::reopen, [](State& s) {
             // The request outweighs the meetings choice: the row stays although meetings are off,
             // because the permission still takes effect at the reopen.
             s.flow.setUpMeetings = false;
             s.flow.requestedSystemAudio = true;
         }),
         {"Permissions that need a reopen",
          {{Mark::pending, "Screen & System Audio Recording", takesEffect, allow, ""}},
          {back},
          {next}}},
        {"reopen without meetings and nothing requested: no rows",
         at(Step::reopen, [](State& s) { s.flow.setUpMeetings = false; }),
         {"Permissions that need a reopen", {}, {back}, {"Skip <next>"}}},
        {"reopen with the computer's audio already allowed: no row",
         at(Step::reopen, [](State& s) { s.facts.systemAudio = true; }),
         {"Permissions that need a reopen", {}, {back}, {"Skip <next>"}}},
        {"reopen for the key's input monitoring",
         at(Step::reopen, [](State& s) {
             // Turning meetings off removes the system audio row, so input monitoring stands
             // alone. Needed but not yet requested, it is a problem, yet the page can still be
             // skipped.
             s.flow.setUpMeetings = false;
             s.facts.inputMonitoringNeeded = true;
         }),
         {"Permissions that need a reopen",
          {{Mark::problem, "Input Monitoring",
            "The system refused the hold-to-talk key although Accessibility is on. On this computer the key also "
            "needs Input Monitoring.",
            allow, ""}},
          {back},
          {"Skip <next>"}}},
        {"reopen with input monitoring requested and the audio missing",
         at(Step::reopen, [](State& s) {
             // Both rows appear, system audio first. One request is enough to turn the trailing
             // Skip into Next, even while the other permission was not asked for; both titles send
             // the next action.
             s.facts.inputMonitoringNeeded = true;
             s.flow.requestedInputMonitoring = true;
         }),
         {"Permissions that need a reopen",
          {systemAudioOffered, {Mark::pending, "Input Monitoring", takesEffect, allow, ""}},
          {back},
          {next}}},
        {"reopen with input monitoring requested though not needed, and allowed",
         at(Step::reopen, [](State& s) {
             // System audio is allowed without having been requested, so it has no row. Input
             // monitoring has one because of its request alone, since inputMonitoringNeeded stays
             // unset.
             s.facts.systemAudio = true;
             s.flow.requestedInputMonitoring = true;
             s.facts.inputMonitoring = true;
         }),
         {"Permissions that need a reopen", {{Mark::done, "Input Monitoring", "Allowed", "", ""}}, {back}, {next}}},
        {"finish with everything ready", at(Step::finish, everythingReady),
         {"Finish setup",
          {{Mark::done, "Microphone", "Murmel can hear you.", "", ""},
           {Mark::done, "Accessibility", "Murmel can notice the hold-to-talk key and type your words into other apps.",
            "", ""},
           {Mark::done, "Speech model", "The speech model for French (Canada) is installed.", "", ""},
           {Mark::done, "Speaker labels", "Installed: meeting transcripts say who spoke.", "", ""},
           {Mark::done, "System audio", "Meetings record the computer's audio too.", "", ""},
           {Mark::pending, "Dictation", "Turns on when you click Done.", "", ""}},
          {back},
          {"Done <finish>"}}},
        {"finish after a reopen permission was requested",
         at(Step::finish, [](State& s) {
             // The flag, not the permission's present state, decides about the reopen: system
             // audio is already allowed here, and the button still reads Reopen Murmel. It sends
             // finish, as Done does.
             everythingReady(s);
             s.flow.requestedSystemAudio = true;
         }),
         {"Finish setup",
          {{Mark::done, "Microphone", "Murmel can hear you.", "", ""},
           {Mark::done, "Accessibility", "Murmel can notice the hold-to-talk key and type your words into other apps.",
            "", ""},
           {Mark::done, "Speech model", "The speech model for French (Canada) is installed.", "", ""},
           {Mark::done, "Speaker labels", "Installed: meeting transcripts say who spoke.", "", ""},
           {Mark::done, "System audio", "Meetings record the computer's audio too.", "", ""},
           {Mark::pending, "Dictation", "Turns on when Murmel reopens.", "", ""}},
          {back},
          {"Reopen Murmel <finish>"}}},
        {"the check after the reopen, on the language page's step",
         at(Step::basics, [](State& s) {
             // verify takes precedence over the step, so the checklist replaces the language page.
             // Back is gone, and Done sends done instead of finish.
             everythingReady(s);
             s.verify = true;
             // Turns the Dictation row from pending to done, and its detail then names the key.
             s.facts.dictationEnabled = true;
         }),
         {"Setup check",
          {{Mark::done, "Microphone", "Murmel can hear you.", "", ""},
           {Mark::done, "Accessibility", "Murmel can notice the hold-to-talk key and type your words into other apps.",
            "", ""},
           {Mark::done, "Speech model", "The speech model for French (Canada) is installed.", "", ""},
           {Mark::done, "Speaker labels", "Installed: meeting transcripts say who spoke.", "", ""},
           {Mark::done, "System audio", "Meetings record the computer's audio too.", "", ""},
           {Mark::done, "Dictation", "On: hold Right Alt and speak.", "", ""}},
          {},
          {"Open Settings <openSetup>", "Done <done>"}}},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure message; without it a mismatch would not tell which
        // entry of the table failed. EXPECT_EQ lets the remaining cases run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summary(SetupAssistantPages::page(c.state)), c.expected);
    }
}

TEST(SetupAssistantPages, EveryStepUnderVerifyIsTheSetupCheck) {
    // The steps are listed by hand, so a step added to the enum is covered only after it is added
    // here.
    for (const Step step : {Step::welcome, Step::basics, Step::accessibility, Step::reopen, Step::finish}) {
        const SetupAssistantPage page = SetupAssistantPages::page(at(step, [](State& s) { s.verify = true; }));
        SCOPED_TRACE(static_cast<int>(step));
        EXPECT_EQ(page.title, "Setup check");
        EXPECT_EQ(page.body, "Murmel reopened. This is where setup stands now.");
        EXPECT_TRUE(page.leading.empty());
        EXPECT_FALSE(page.showsLanguage);
        // Tests that there is no meetings box at all. A box that is merely unticked holds false,
        // which is a different value from an empty optional.
        EXPECT_FALSE(page.meetings);
        EXPECT_FALSE(page.footer);
    }
}

TEST(SetupAssistantPages, WhatEachPageShowsBesideItsRows) {
    const SetupAssistantPage welcome = SetupAssistantPages::page(at(Step::welcome));
    EXPECT_EQ(welcome.body,
              "Murmel types what you say: hold a key, speak, release.\n"
              "This assistant picks your language, asks for the Microphone and Accessibility, and downloads the live "
              "speech model.\n"
              "Permissions that need Murmel to reopen come last, so it reopens only once.");
    // None of the four may be there. They are joined into one check, so a failure does not say
    // which one appeared.
    EXPECT_FALSE(welcome.showsLanguage || welcome.meetings || welcome.note || welcome.footer);

    // The language page: the pop-up, the meetings box with the flow's flag,
    // and the note only while going on without the microphone is offered.
    const SetupAssistantPage basics = SetupAssistantPages::page(at(Step::basics));
    EXPECT_TRUE(basics.showsLanguage);
    EXPECT_EQ(basics.meetings, std::optional<bool>(true));
    // The note belongs to the Continue Without button: both are there while the microphone is
    // missing and the language known, and the two checks further down show it gone when either
    // changes.
    EXPECT_EQ(basics.note, std::optional<std::string>("Continue Without skips the microphone: dictation then cannot "
                                                      "hear you."));
    // Meetings off leaves the box on the page, holding false, where the welcome page has no value.
    EXPECT_EQ(SetupAssistantPages::page(at(Step::basics, [](State& s) { s.flow.setUpMeetings = false; })).meetings,
              std::optional<bool>(false));
    EXPECT_FALSE(SetupAssistantPages::page(at(Step::basics, [](State& s) { s.facts.languageKnown = false; })).note);
    EXPECT_FALSE(
        SetupAssistantPages::page(at(Step::basics, [](State& s) { s.facts.microphone = "authorized"; })).note);

    // Accessibility: the cost of going on without it only while it is
    // missing; no page offers a settings link here.
    const std::string skips = "\n\nContinue Without skips it: dictation then cannot notice the key or type text.";
    // The two notes are compared with each other rather than with a full text, so the shared
    // explanation can be reworded without changing this test.
    const std::optional<std::string> missing = SetupAssistantPages::page(at(Step::accessibility)).note;
    const std::optional<std::string> allowed =
        SetupAssistantPages::page(at(Step::accessibility, [](State& s) { s.facts.accessibility = true; })).note;
    // Must be an ASSERT: the next lines dereference both optionals, which is undefined behavior if
    // one is empty.
    ASSERT_TRUE(missing && allowed);
    // The missing case is the allowed note plus the warning at its end, so both must begin with
    // the same text.
    EXPECT_EQ(*missing, *allowed + skips);
    EXPECT_EQ(allowed->find("System Settings"), std::string::npos);
    // The namespace's name must not reach the user; the other texts here use the application's
    // display name.
    EXPECT_EQ(allowed->find("Auren"), std::string::npos);

    // The checklist's note while anything is missing.
    const std::string later = "Everything here can also be set up later in Settings (Settings\u2026 in the Murmel menu).";
    EXPECT_EQ(SetupAssistantPages::page(at(Step::finish)).note, std::optional<std::string>(later));
    // The pending Dictation row does not count as missing: it is still there in this state, but
    // the note is gone.
    EXPECT_FALSE(SetupAssistantPages::page(at(Step::finish, everythingReady)).note);
    EXPECT_EQ(SetupAssistantPages::page(at(Step::finish, everythingReady)).body,
              "Click Done to finish. Dictation turns on as soon as everything it needs is ready.");
    // A request for input monitoring alone is enough for the reopen text, as one for system audio
    // is enough for the reopen button in the table.
    EXPECT_EQ(SetupAssistantPages::page(at(Step::finish, [](State& s) { s.flow.requestedInputMonitoring = true; })).body,
              "Click Reopen Murmel to finish. It quits and opens again, once, so the new permissions take effect. "
              "Dictation turns on as soon as everything it needs is ready.");
}

// The order of the rules is installing flag, then absent status, then the status text. Where two
// could apply the earlier one wins: installing with the status "installed" still reads as
// downloading.
TEST(SetupAssistantPages, TheSpeechModelRowTakesTheFirstRuleThatApplies) {
    const struct {
        bool installing;
        // Empty means that no status is known yet, which shows as "Checking…" unless an install is
        // running. A status without a rule of its own, such as "unknown", is treated like
        // "supported" and offers the download.
        std::optional<std::string> status;
        Mark mark;
        std::string detail;
    } cases[] = {
        {true, "installed", Mark::pending, "Downloading\u2026"},
        {true, std::nullopt, Mark::pending, "Downloading\u2026"},
        {false, std::nullopt, Mark::pending, "Checking\u2026"},
        {false, "downloading", Mark::pending, "Downloading\u2026"},
        {false, "installed", Mark::done, "Installed"},
        {false, "unsupported", Mark::problem, "Not supported on this computer; choose another language"},
        {false, "supported", Mark::pending, "Downloads the live speech model when you click Next"},
        {false, "unknown", Mark::pending, "Downloads the live speech model when you click Next"},
    };
    for (const auto& c : cases) {
        // Builds the label from the inputs, for example "none, installing" for the second case.
        SCOPED_TRACE(c.status.value_or("none") + (c.installing ? ", installing" : ""));
        // Fresh facts for each case, so nothing carries over. Only the two fields set below differ
        // from the defaults.
        SetupAssistantFacts facts;
        facts.installingSpeechModel = c.installing;
        facts.speechModel = c.status;
        const SetupAssistantPage::Row row = SetupAssistantPages::speechModelRow(facts, "English (Canada)");
        EXPECT_EQ(row.title, "Speech model: English (Canada)");
        EXPECT_EQ(row.mark, c.mark);
        EXPECT_EQ(row.detail, c.detail);
        // The row never offers anything to press in these cases, not even for an unsupported
        // language, where the detail sends the user to another choice.
        EXPECT_FALSE(row.button || row.link);
    }
}

// The footer has up to two lines, speech model first, and is absent when neither has something to
// say. Before startedInstalls is set it stays absent even while a model is installing.
TEST(SetupAssistantPages, TheFooterReportsTheDownloadsOnceTheyStarted) {
    const struct {
        std::string name;
        std::function<void(State&)> change;
        std::optional<std::string> footer;
    } cases[] = {
        {"before the first Next", [](State& s) { s.facts.installingSpeechModel = true; }, std::nullopt},
        {"nothing to report", [](State& s) { s.flow.startedInstalls = true; }, std::nullopt},
        {"the speech model installing and the speaker labels' progress",
         [](State& s) {
             // Both downloads run, so both lines appear, joined by a newline. The speaker line
             // shows speakerModelsDetail in place of the general wording.
             s.flow.startedInstalls = true;
             s.facts.installingSpeechModel = true;
             s.facts.speakerModels = "installing";
             s.speakerModelsDetail = "Downloading 40 %";
         },
         "Speech model (French (Canada)): downloading\u2026\nSpeaker labels: Downloading 40 %"},
        {"downloading without a progress text",
         [](State& s) {
             // The status "downloading" gives the same speech model line as the installing flag
             // did above. With no progress text set, the speaker line falls back to
             // "downloading…".
             s.flow.startedInstalls = true;
             s.facts.speechModel = "downloading";
             s.facts.speakerModels = "installing";
         },
         "Speech model (French (Canada)): downloading\u2026\nSpeaker labels: downloading\u2026"},
        {"installed with meetings off: a single line",
         [](State& s) {
             // With meetings off, speaker models that are already verified are not mentioned,
             // which leaves the speech model's line alone.
             s.flow.startedInstalls = true;
             s.flow.setUpMeetings = false;
             s.facts.speechModel = "installed";
             s.facts.speakerModels = "verified";
         },
         "Speech model (French (Canada)): installed"},
        {"an install runs even with meetings off",
         [](State& s) {
             // A running install is reported whatever the meetings choice, unlike a finished or
             // failed one. The speech model is only "supported" here and adds no line.
             s.flow.startedInstalls = true;
             s.flow.setUpMeetings = false;
             s.facts.speakerModels = "installing";
         },
         "Speaker labels: downloading\u2026"},
        {"speaker labels installed",
         [](State& s) {
             s.flow.startedInstalls = true;
             s.facts.speakerModels = "verified";
         },
         "Speaker labels: installed"},
        {"the speaker labels' error with meetings wanted",
         [](State& s) {
             // For a failed install, speakerModelsDetail carries the error text instead of
             // progress. It is shown only while meetings are wanted; the next case has the same
             // failure with meetings off and expects no footer.
             s.flow.startedInstalls = true;
             s.facts.speakerModels = "damaged";
             s.speakerModelsDetail = "The download failed.";
         },
         "Speaker labels: The download failed."},
        {"the error is not reported with meetings off",
         [](State& s) {
             s.flow.startedInstalls = true;
             s.flow.setUpMeetings = false;
             s.facts.speakerModels = "damaged";
             s.speakerModelsDetail = "The download failed.";
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The accessibility step stands in for an ordinary page; under verify the footer would be
        // absent.
        const State state = at(Step::accessibility, c.change);
        // Checks the text at its source and then on the finished page, so a failure of only the
        // second points at how page() passes it on.
        EXPECT_EQ(SetupAssistantPages::downloads(state), c.footer);
        EXPECT_EQ(SetupAssistantPages::page(state).footer, c.footer);
    }
}

TEST(SetupAssistantPages, ChecklistStatesBecomeMarksOneToOne) {
    // The names differ on the two sides: waiting becomes pending and missing becomes problem. Each
    // state has a mark of its own, so no two checklist states look alike.
    EXPECT_EQ(SetupAssistantPages::mark(SetupAssistantItem::State::done), Mark::done);
    EXPECT_EQ(SetupAssistantPages::mark(SetupAssistantItem::State::waiting), Mark::pending);
    EXPECT_EQ(SetupAssistantPages::mark(SetupAssistantItem::State::missing), Mark::problem);
    EXPECT_EQ(SetupAssistantPages::mark(SetupAssistantItem::State::off), Mark::off);
}

// Pages compare by value, so code holding the old page can tell that nothing visible changed. The
// unequal pair at the end guards against a comparison that would call any two pages equal.
TEST(SetupAssistantPages, AFactNoPageShowsLeavesThePageEqual) {
    const SetupAssistantPage welcome = SetupAssistantPages::page(at(Step::welcome));
    EXPECT_EQ(SetupAssistantPages::page(at(Step::welcome, [](State& s) {
                  s.facts.dictationEnabled = true;
                  // The microphone is shown on the language page but not on the welcome page, so
                  // it must make no difference here.
                  s.facts.microphone = "authorized";
                  s.localeChangeable = false;
              })),
              welcome);
    // A shown fact changes the page.
    EXPECT_NE(SetupAssistantPages::page(at(Step::basics, [](State& s) { s.facts.speechModel = "installed"; })),
              SetupAssistantPages::page(at(Step::basics)));
}

TEST(SetupAssistantAction, RawValuesZeroToFifteenNameTheCasesInOrderAndOthersNone) {
    // The position in this list is the raw value: start is 0, back is 4 and
    // inputMonitoringSettings is 15. Inserting or moving an action shifts the numbers after it and
    // fails the loop below.
    const std::vector<std::string> names = {
        "start",         "skip",         "next",   "continueWithout",       "back",
        "microphone",    "accessibility", "systemAudio", "inputMonitoring", "toggleMeetings",
        "finish",        "openSetup",    "done",   "accessibilitySettings", "systemAudioSettings",
        "inputMonitoringSettings"};
    // Must stop the test on a mismatch, because the loop indexes names up to count and would read
    // past its end if the list were shorter.
    ASSERT_EQ(names.size(), static_cast<std::size_t>(SetupAssistantActions::count));
    for (int raw = 0; raw < SetupAssistantActions::count; ++raw) {
        // Goes from number to action and back, so the two conversions must agree for each raw
        // value in the range.
        const std::optional<Action> action = SetupAssistantActions::fromRawValue(raw);
        ASSERT_TRUE(action) << raw;
        EXPECT_EQ(SetupAssistantActions::rawValue(*action), raw);
        EXPECT_EQ(SetupAssistantActions::name(*action), names[static_cast<std::size_t>(raw)]);
    }
    // Tries the values just outside both ends, -1 and 16, and one far beyond. They must give an
    // empty optional instead of an action that does not exist.
    for (const int outside : {-1, 16, 1000}) EXPECT_FALSE(SetupAssistantActions::fromRawValue(outside)) << outside;
}

}  // namespace SetupAssistantPagesTests
}  // namespace auren
