/*
 * Checks the setup assistant's decisions without any user interface: a flow holds the current page
 * and the user's choices, facts describe the computer, and each decision is a function of the two.
 * Tables of cases cover moving between pages, what a launch shows, which installs resume, when
 * dictation can be switched on, and the final checklist. The helpers build a flow and facts in
 * which nothing stands in the way, and each row changes just what it is about. The last two tests
 * cover the command that reopens the app, first its exact words and then a real run with real
 * processes.
 */
#include "AurenAppModel/Setup/SetupAssistantFlow.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "AurenStorage/Process/ProcessSpawning.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/WaitUntil.hpp"

namespace auren { namespace SetupAssistantFlowTests {

using Flow = SetupAssistantFlow;
using Facts = SetupAssistantFacts;
using Step = SetupAssistantStep;
using Effect = SetupAssistantEffect;
using Effects = std::vector<SetupAssistantEffect>;
using Enable = SetupAssistantEnable;
using Item = SetupAssistantItem;

// Everything granted and known; the speech model can be installed, the
// speaker models are not installed.
Facts ready(const std::function<void(Facts&)>& change = {}) {
    // Fields not set here, such as inputMonitoringNeeded, installingSpeechModel and
    // dictationEnabled, keep their defaults, and the tables count on those meaning "no": with
    // input monitoring needed by default, the rows that go straight from accessibility to finish
    // would stop at the reopen page.
    Facts facts;
    facts.microphone = "authorized";
    facts.accessibility = true;
    facts.languageKnown = true;
    facts.speechModel = "supported";
    facts.speakerModels = "notInstalled";
    facts.systemAudio = true;
    // The change runs last, so a row can override any value above. An empty std::function tests as
    // false, and calling it would throw, hence the check.
    if (change) change(facts);
    return facts;
}

// Builds a flow directly on a page, without walking there, so nothing an earlier page would have
// recorded is set: at(Step::finish) has startedInstalls still false. A row that needs such a mark
// sets it through the change.
Flow at(Step step, const std::function<void(Flow&)>& change = {}) {
    Flow flow;
    flow.step = step;
    if (change) change(flow);
    return flow;
}

TEST(SetupAssistantFlow, StartsOnTheWelcomePageWithMeetingsWanted) {
    const Flow flow;
    EXPECT_EQ(flow.step, Step::welcome);
    EXPECT_TRUE(flow.setUpMeetings);
    // Shows that at() adds nothing of its own to a new flow, which the expected flows in the
    // tables below rely on.
    EXPECT_EQ(flow, at(Step::welcome));
    EXPECT_FALSE(flow.continuedWithoutMicrophone || flow.continuedWithoutAccessibility || flow.requestedSystemAudio ||
                 flow.requestedInputMonitoring || flow.startedInstalls);
}

TEST(SetupAssistantFlow, MovesBetweenPagesAndStartsTheInstalls) {
    // "without" is not a method of its own: it is next() with its second argument true, the user's
    // choice to go on without the permission the page asks for.
    enum class Move { start, next, without, back };
    struct Case {
        std::string name;
        Flow before;
        Facts facts;
        Move move;
        // Compared as a whole, so a move that also changes a flag the row does not mention fails.
        Flow after;
        Effects effects;
    };
    // The flow expected after leaving the basics page. startedInstalls is set there even when no
    // install was needed, so it records that the page was passed, not that something is
    // downloading.
    const auto installed = [](Step step, const std::function<void(Flow&)>& change = {}) {
        return at(step, [&](Flow& flow) {
            flow.startedInstalls = true;
            if (change) change(flow);
        });
    };
    const auto meetingsOff = [](Flow& flow) { flow.setUpMeetings = false; };
    // Effects are compared by position, so the speech model has to come before the speaker models.
    const Effects both = {Effect::installSpeechModel, Effect::installSpeakerModels};
    // Leaving basics needs a known language whatever the user chooses, while a refused microphone
    // can be skipped. The reopen page is shown if system audio or input monitoring was requested,
    // if meetings are wanted without system audio granted, or if the key needs input monitoring
    // that is not granted. For example, systemAudio false leads from accessibility to reopen, but
    // with setUpMeetings also false it leads to finish. Going back from finish follows the same
    // rule, so both directions pass the same pages.
    const std::vector<Case> cases = {
        {"start leaves the welcome page", at(Step::welcome), ready(), Move::start, at(Step::basics), {}},
        {"start elsewhere changes nothing", at(Step::accessibility), ready(), Move::start, at(Step::accessibility), {}},

        {"next on welcome", at(Step::welcome), ready(), Move::next, at(Step::basics), {}},
        {"next on basics starts both installs", at(Step::basics), ready(), Move::next, installed(Step::accessibility),
         both},
        {"next on basics needs a known language", at(Step::basics), ready([](Facts& f) { f.languageKnown = false; }),
         Move::next, at(Step::basics), {}},
        {"next on basics needs the microphone", at(Step::basics), ready([](Facts& f) { f.microphone = "denied"; }),
         Move::next, at(Step::basics), {}},
        {"next on basics before the microphone was asked", at(Step::basics),
         ready([](Facts& f) { f.microphone = "notDetermined"; }), Move::next, at(Step::basics), {}},
        {"an unchecked speech model is installed", at(Step::basics),
         ready([](Facts& f) { f.speechModel.reset(); f.speakerModels.reset(); }), Move::next,
         installed(Step::accessibility), both},
        {"an unknown status is installed", at(Step::basics), ready([](Facts& f) { f.speechModel = "unknown"; }),
         Move::next, installed(Step::accessibility), both},
        {"no install of an installed speech model", at(Step::basics),
         ready([](Facts& f) { f.speechModel = "installed"; }), Move::next, installed(Step::accessibility),
         {Effect::installSpeakerModels}},
        {"no install of an unsupported speech model", at(Step::basics),
         ready([](Facts& f) { f.speechModel = "unsupported"; }), Move::next, installed(Step::accessibility),
         {Effect::installSpeakerModels}},
        {"no install of a downloading speech model", at(Step::basics),
         ready([](Facts& f) { f.speechModel = "downloading"; }), Move::next, installed(Step::accessibility),
         {Effect::installSpeakerModels}},
        {"no second install while one runs", at(Step::basics),
         ready([](Facts& f) { f.installingSpeechModel = true; }), Move::next, installed(Step::accessibility),
         {Effect::installSpeakerModels}},
        {"no install of verified speaker models", at(Step::basics),
         ready([](Facts& f) { f.speakerModels = "verified"; }), Move::next, installed(Step::accessibility),
         {Effect::installSpeechModel}},
        {"no install of speaker models being installed", at(Step::basics),
         ready([](Facts& f) { f.speakerModels = "installing"; }), Move::next, installed(Step::accessibility),
         {Effect::installSpeechModel}},
        {"no speaker models without meetings", at(Step::basics, meetingsOff), ready(), Move::next,
         installed(Step::accessibility, meetingsOff), {Effect::installSpeechModel}},
        {"nothing to install still marks the installs started", at(Step::basics, meetingsOff),
         ready([](Facts& f) { f.speechModel = "installed"; }), Move::next, installed(Step::accessibility, meetingsOff),
         {}},

        {"next on accessibility with nothing to reopen", at(Step::accessibility), ready(), Move::next,
         at(Step::finish), {}},
        {"next on accessibility needs it", at(Step::accessibility), ready([](Facts& f) { f.accessibility = false; }),
         Move::next, at(Step::accessibility), {}},
        {"reopen: system audio requested", at(Step::accessibility, [](Flow& f) { f.requestedSystemAudio = true; }),
         ready(), Move::next, at(Step::reopen, [](Flow& f) { f.requestedSystemAudio = true; }), {}},
        {"reopen: input monitoring requested",
         at(Step::accessibility, [](Flow& f) { f.requestedInputMonitoring = true; }), ready(), Move::next,
         at(Step::reopen, [](Flow& f) { f.requestedInputMonitoring = true; }), {}},
        {"reopen: meetings without the computer's audio", at(Step::accessibility),
         ready([](Facts& f) { f.systemAudio = false; }), Move::next, at(Step::reopen), {}},
        {"no reopen for the computer's audio without meetings", at(Step::accessibility, meetingsOff),
         ready([](Facts& f) { f.systemAudio = false; }), Move::next, at(Step::finish, meetingsOff), {}},
        {"reopen: the key needs input monitoring", at(Step::accessibility),
         ready([](Facts& f) { f.inputMonitoringNeeded = true; }), Move::next, at(Step::reopen), {}},
        {"no reopen once input monitoring is granted", at(Step::accessibility),
         ready([](Facts& f) { f.inputMonitoringNeeded = true; f.inputMonitoring = true; }), Move::next,
         at(Step::finish), {}},
        {"next on reopen", at(Step::reopen), ready(), Move::next, at(Step::finish), {}},
        {"next on finish", at(Step::finish), ready(), Move::next, at(Step::finish), {}},

        {"without on welcome", at(Step::welcome), ready(), Move::without, at(Step::welcome), {}},
        {"without the microphone", at(Step::basics), ready([](Facts& f) { f.microphone = "denied"; }), Move::without,
         installed(Step::accessibility, [](Flow& f) { f.continuedWithoutMicrophone = true; }), both},
        {"without is not for a granted microphone", at(Step::basics), ready(), Move::without, at(Step::basics), {}},
        {"without still needs a known language", at(Step::basics),
         ready([](Facts& f) { f.languageKnown = false; f.microphone = "denied"; }), Move::without, at(Step::basics),
         {}},
        {"without accessibility", at(Step::accessibility), ready([](Facts& f) { f.accessibility = false; }),
         Move::without, at(Step::finish, [](Flow& f) { f.continuedWithoutAccessibility = true; }), {}},
        {"without accessibility to the reopen page", at(Step::accessibility),
         ready([](Facts& f) { f.accessibility = false; f.systemAudio = false; }), Move::without,
         at(Step::reopen, [](Flow& f) { f.continuedWithoutAccessibility = true; }), {}},
        {"without is not for granted accessibility", at(Step::accessibility), ready(), Move::without,
         at(Step::accessibility), {}},
        {"without on reopen", at(Step::reopen), ready(), Move::without, at(Step::reopen), {}},
        {"without on finish", at(Step::finish), ready(), Move::without, at(Step::finish), {}},

        {"back on welcome", at(Step::welcome), ready(), Move::back, at(Step::welcome), {}},
        {"back on basics", at(Step::basics), ready(), Move::back, at(Step::welcome), {}},
        {"back on accessibility", at(Step::accessibility), ready(), Move::back, at(Step::basics), {}},
        {"back on reopen", at(Step::reopen), ready(), Move::back, at(Step::accessibility), {}},
        {"back from finish past an empty reopen page", at(Step::finish), ready(), Move::back,
         at(Step::accessibility), {}},
        {"back from finish to the reopen page", at(Step::finish), ready([](Facts& f) { f.systemAudio = false; }),
         Move::back, at(Step::reopen), {}},
        {"back from finish after a request", at(Step::finish, [](Flow& f) { f.requestedInputMonitoring = true; }),
         ready([](Facts& f) { f.inputMonitoring = true; }), Move::back,
         at(Step::reopen, [](Flow& f) { f.requestedInputMonitoring = true; }), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The moves change the flow in place, so each row works on a copy of its starting point.
        Flow flow = c.before;
        // Only next() fills this in. For start and back it stays empty, which is why their rows
        // expect no effects.
        Effects effects;
        switch (c.move) {
        case Move::start: flow.start(); break;
        case Move::next: effects = flow.next(c.facts, false); break;
        case Move::without: effects = flow.next(c.facts, true); break;
        // Going back needs the facts too: from finish they decide whether the reopen page is shown
        // again or skipped.
        case Move::back: flow.back(c.facts); break;
        }
        EXPECT_EQ(flow, c.after);
        EXPECT_EQ(effects, c.effects);
    }
}

TEST(SetupAssistantFlow, DecidesWhatLaunchShows) {
    using Launch = SetupAssistantLaunch;
    struct Case {
        std::string name;
        // Filled in by position: whether setup was completed (no value on a first run, false for a
        // run left unfinished), whether the check after a reopen is due, whether dictation is on,
        // then microphone and accessibility. A sixth value tells whether the permissions were
        // really asked for. Left out, it has to count as true, since the row with both permissions
        // gives markDone without it and assistant when it is false.
        Flow::LaunchState state;
        Launch expected;
    };
    // The order of precedence is the check after a reopen, then an unfinished or completed run,
    // and only then the signs that a first run needs no assistant. So {false, false, true, true,
    // true} still shows the assistant although everything is granted, while the same values with
    // no first value would give markDone.
    const std::vector<Case> cases = {
        {"the check after the reopen comes first", {true, true, true, true, true}, Launch::verify},
        {"the check also for an unfinished run", {false, true, false, false, false}, Launch::verify},
        {"the check also for a first run", {std::nullopt, true, false, false, false}, Launch::verify},
        {"first run with dictation on", {std::nullopt, false, true, false, false}, Launch::markDone},
        {"first run with both permissions", {std::nullopt, false, false, true, true}, Launch::markDone},
        {"first run with the microphone only", {std::nullopt, false, false, true, false}, Launch::assistant},
        {"first run with accessibility only", {std::nullopt, false, false, false, true}, Launch::assistant},
        {"first run with nothing", {std::nullopt, false, false, false, false}, Launch::assistant},
        {"first run with both permissions counted as granted unasked",
         {std::nullopt, false, false, true, true, false}, Launch::assistant},
        {"first run with dictation on and the permissions unasked", {std::nullopt, false, true, true, true, false},
         Launch::markDone},
        {"done with the permissions unasked", {true, false, false, true, true, false}, Launch::normal},
        {"done", {true, false, false, false, false}, Launch::normal},
        {"an unfinished run comes back even when all is ready", {false, false, true, true, true}, Launch::assistant},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called on the type, not on a flow: the choice rests on the state passed in alone.
        EXPECT_EQ(Flow::launch(c.state), c.expected);
    }
}

TEST(SetupAssistantFlow, ResumesPendingInstallsAtLaunch) {
    struct Case {
        Flow::ResumeState state;
        Effects expected;
    };
    // The speech model's install resumes only while dictation is still waiting for it: {true,
    // false, false} installs it, {true, false, true} does nothing because dictation is already on.
    // Pending speaker models resume even with dictation on, as meetings need them rather than
    // dictation.
    const std::vector<Case> cases = {
        {{false, false, false}, {}},
        {{true, false, false}, {Effect::installSpeechModel}},
        {{true, false, true}, {}},
        {{false, true, true}, {Effect::installSpeakerModels}},
        {{true, true, false}, {Effect::installSpeechModel, Effect::installSpeakerModels}},
    };
    for (const Case& c : cases) {
        // The rows have no names, so the three fields together tell which one failed.
        SCOPED_TRACE(testing::Message() << c.state.enableAfterSpeechModel << c.state.speakerModelsPending
                                        << c.state.dictationEnabled);
        EXPECT_EQ(Flow::resumeAtLaunch(c.state), c.expected);
    }
}

TEST(SetupAssistantFlow, DecidesWhenDictationCanBeSwitchedOn) {
    struct Case {
        std::string name;
        Facts facts;
        // Kept apart from the facts because the flow itself remembers the request. The loop puts
        // it into the flow.
        bool requestedInputMonitoring;
        Enable expected;
    };
    // Says that the key needs input monitoring but not that it is granted, so a row using it has
    // the permission outstanding.
    const auto keyNeedsIt = [](Facts& f) { f.inputMonitoringNeeded = true; };
    // Dictation that is on wins over everything missing. After that, a missing permission or an
    // unsupported model makes it impossible, except that input monitoring already requested is
    // only waited for. A model not yet in place is named before the reopen: with the request made,
    // a supported model gives afterSpeechModelInstall and an installed one afterReopen. A running
    // install counts as not in place even if the status says installed.
    const std::vector<Case> cases = {
        {"already on, whatever is missing",
         ready([](Facts& f) { f.dictationEnabled = true; f.microphone = "denied"; f.speechModel = "unsupported"; }),
         false, Enable::alreadyOn},
        {"installed", ready([](Facts& f) { f.speechModel = "installed"; }), false, Enable::now},
        {"installed, input monitoring granted",
         ready([](Facts& f) { f.speechModel = "installed"; f.inputMonitoringNeeded = true; f.inputMonitoring = true; }),
         false, Enable::now},
        {"installed while an install runs",
         ready([](Facts& f) { f.speechModel = "installed"; f.installingSpeechModel = true; }), false,
         Enable::afterSpeechModelInstall},
        {"installed, input monitoring requested",
         ready([&](Facts& f) { f.speechModel = "installed"; keyNeedsIt(f); }), true, Enable::afterReopen},
        {"input monitoring needed and not requested", ready([&](Facts& f) { f.speechModel = "installed"; keyNeedsIt(f); }),
         false, Enable::notPossible},
        {"supported, input monitoring requested", ready(keyNeedsIt), true, Enable::afterSpeechModelInstall},
        {"not checked yet", ready([](Facts& f) { f.speechModel.reset(); }), false, Enable::afterSpeechModelInstall},
        {"supported", ready(), false, Enable::afterSpeechModelInstall},
        {"downloading", ready([](Facts& f) { f.speechModel = "downloading"; }), false, Enable::afterSpeechModelInstall},
        {"unknown", ready([](Facts& f) { f.speechModel = "unknown"; }), false, Enable::afterSpeechModelInstall},
        {"unsupported", ready([](Facts& f) { f.speechModel = "unsupported"; }), false, Enable::notPossible},
        {"microphone refused", ready([](Facts& f) { f.speechModel = "installed"; f.microphone = "denied"; }), false,
         Enable::notPossible},
        {"microphone not asked", ready([](Facts& f) { f.microphone = "notDetermined"; }), false, Enable::notPossible},
        {"no accessibility", ready([](Facts& f) { f.speechModel = "installed"; f.accessibility = false; }), false,
         Enable::notPossible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Flow flow = at(Step::finish, [&](Flow& f) { f.requestedInputMonitoring = c.requestedInputMonitoring; });
        EXPECT_EQ(flow.enable(c.facts), c.expected);
    }
}

// Keeps order and repeats, so comparing the result catches a missing, doubled or misplaced item at
// once.
std::vector<Item::Kind> kinds(const std::vector<Item>& items) {
    std::vector<Item::Kind> result;
    for (const Item& item : items) result.push_back(item.kind);
    return result;
}

TEST(SetupAssistantFlow, ListsTheChecklistInOrder) {
    using K = Item::Kind;
    // Input monitoring is listed only when it concerns the user; the other six items are listed
    // here even if they are already done.
    const std::vector<K> without = {K::microphone, K::accessibility, K::speechModel, K::speakerModels,
                                    K::systemAudio, K::dictation};
    const std::vector<K> with = {K::microphone,    K::accessibility, K::inputMonitoring, K::speechModel,
                                 K::speakerModels, K::systemAudio,   K::dictation};
    // A request alone brings the input monitoring item in, even when the facts say the key does
    // not need it, so the user sees what became of the request.
    const Flow requested = at(Step::finish, [](Flow& f) { f.requestedInputMonitoring = true; });
    EXPECT_EQ(kinds(at(Step::finish).checklist(ready(), false, "French (Canada)", "Right Alt")), without);
    EXPECT_EQ(kinds(at(Step::finish).checklist(ready([](Facts& f) { f.inputMonitoringNeeded = true; }), false,
                                               "French (Canada)", "Right Alt")),
              with);
    EXPECT_EQ(kinds(requested.checklist(ready(), true, "French (Canada)", "Right Alt")), with);
}

TEST(SetupAssistantFlow, TellsWhereEachChecklistItemStands) {
    using S = Item::State;
    struct Case {
        std::string name;
        Flow flow;
        Facts facts;
        // False while the reopen is still ahead, true when the checklist is shown after it. It
        // decides whether a request without a grant is still waiting or has failed.
        bool verify;
        Item::Kind kind;
        S state;
        std::string detailPart;  // what the detail must say
    };
    // Used together with the facts below, this is a user who asked for both permissions and has
    // neither yet.
    const auto requested = [](Flow& f) { f.requestedSystemAudio = true; f.requestedInputMonitoring = true; };
    const auto refused = [](Facts& f) { f.systemAudio = false; f.inputMonitoringNeeded = true; };
    // The same flow and facts can give different states: requested with refused is waiting when
    // verify is false, since the grant may show only after the reopen, and missing when verify is
    // true. A permission the user chose to go without is off, not missing, and so are the items
    // belonging to meetings when meetings are not wanted.
    const std::vector<Case> cases = {
        {"microphone granted", at(Step::finish), ready(), false, Item::Kind::microphone, S::done, ""},
        {"microphone skipped", at(Step::finish, [](Flow& f) { f.continuedWithoutMicrophone = true; }),
         ready([](Facts& f) { f.microphone = "denied"; }), false, Item::Kind::microphone, S::off, ""},
        {"microphone refused", at(Step::finish), ready([](Facts& f) { f.microphone = "denied"; }), false,
         Item::Kind::microphone, S::missing, "sound settings"},
        {"accessibility skipped", at(Step::finish, [](Flow& f) { f.continuedWithoutAccessibility = true; }),
         ready([](Facts& f) { f.accessibility = false; }), false, Item::Kind::accessibility, S::off, ""},
        {"a request waits for the reopen", at(Step::finish, requested), ready(refused), false,
         Item::Kind::inputMonitoring, S::waiting, "reopens"},
        {"after the reopen a request not granted is missing", at(Step::finish, requested), ready(refused), true,
         Item::Kind::inputMonitoring, S::missing, ""},
        {"system audio waits for the reopen", at(Step::finish, requested), ready(refused), false,
         Item::Kind::systemAudio, S::waiting, "reopens"},
        {"system audio still refused after the reopen", at(Step::finish, requested), ready(refused), true,
         Item::Kind::systemAudio, S::missing, ""},
        {"system audio left out with meetings", at(Step::finish, [](Flow& f) { f.setUpMeetings = false; }),
         ready(refused), false, Item::Kind::systemAudio, S::off, ""},
        {"speech model named by its language", at(Step::finish), ready([](Facts& f) { f.speechModel = "installed"; }),
         false, Item::Kind::speechModel, S::done, "French (Canada)"},
        {"speech model downloading", at(Step::finish), ready([](Facts& f) { f.installingSpeechModel = true; }), false,
         Item::Kind::speechModel, S::waiting, "French (Canada)"},
        {"speech model unsupported", at(Step::finish), ready([](Facts& f) { f.speechModel = "unsupported"; }), false,
         Item::Kind::speechModel, S::missing, "French (Canada)"},
        {"speaker models left out with meetings", at(Step::finish, [](Flow& f) { f.setUpMeetings = false; }), ready(),
         false, Item::Kind::speakerModels, S::off, ""},
        {"speaker models downloading", at(Step::finish), ready([](Facts& f) { f.speakerModels = "installing"; }), false,
         Item::Kind::speakerModels, S::waiting, ""},
        {"speaker models verified", at(Step::finish), ready([](Facts& f) { f.speakerModels = "verified"; }), false,
         Item::Kind::speakerModels, S::done, ""},
        {"dictation on names the key", at(Step::finish), ready([](Facts& f) { f.dictationEnabled = true; }), false,
         Item::Kind::dictation, S::done, "Right Alt"},
        {"dictation after the speech model", at(Step::finish), ready(), false, Item::Kind::dictation, S::waiting,
         "French (Canada)"},
        {"dictation not possible", at(Step::finish), ready([](Facts& f) { f.accessibility = false; }), false,
         Item::Kind::dictation, S::missing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Item> items = c.flow.checklist(c.facts, c.verify, "French (Canada)", "Right Alt");
        // Looked up by kind, not by position, because the input monitoring item moves the later
        // ones down by one when it is listed.
        const auto item = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.kind == c.kind; });
        // Has to stop the test here: the lines below read through the iterator, which must not be
        // done at the end of the list.
        ASSERT_NE(item, items.end());
        EXPECT_EQ(item->state, c.state);
        EXPECT_NE(item->detail.find(c.detailPart), std::string::npos) << item->detail;
        // These rules hold for the whole checklist, so they are checked on each item in each row,
        // not just on the one the row is about.
        for (const Item& each : items) {
            SCOPED_TRACE(each.detail);
            EXPECT_TRUE(each.detail.ends_with("."));
            // Compares two yes-or-no answers, so it works both ways: the dictation item must name
            // the key once dictation is on, and no item may name it before, when pressing the key
            // would do nothing.
            EXPECT_EQ(each.detail.find("Right Alt") != std::string::npos,
                      each.kind == Item::Kind::dictation && c.facts.dictationEnabled);
        }
    }
}

TEST(SetupAssistantFlow, ReopenCommandPassesTheProcessAndProgramAsParameters) {
    // The path has a space and quotes, which would break the command if it were pasted into the
    // script text.
    const Flow::Command command = Flow::reopenCommand(4321, "/opt/Murmel \"x\"/Murmel");
    EXPECT_EQ(command.executable, "/bin/sh");
    // With sh -c, the first word after the script becomes $0, so "sh" fills that place and the
    // process number and path arrive as $1 and $2. The script text never changes, and the quoted
    // "$2" keeps the path in one piece. kill -0 sends no signal and only asks whether the process
    // exists.
    EXPECT_EQ(command.arguments,
              (std::vector<std::string>{"-c", "while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\"", "sh",
                                        "4321", "/opt/Murmel \"x\"/Murmel"}));
}

// The shell's children: while it has one, it is sleeping in its wait loop.
bool sleepingInLoop(pid_t shell) {
    // Linux lists the child processes of a thread in this file. It is empty before the first sleep
    // starts and for a moment between two sleeps, so one empty answer proves nothing and callers
    // have to ask repeatedly.
    const std::string children =
        testsupport::readFile("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    return !children.empty();
}

// The quitting app: a sleeping process, ended and reaped by the test or at
// the latest when the test ends.
struct StandIn {
    pid_t pid;
    void end() {
        // Must come before the kill: a pid of -1 would signal every process the user may signal,
        // and 0 the test's own process group.
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Makes a second call do nothing. The destructor runs even after an explicit end(), and by
        // then the system may have given the old number to another process.
        pid = -1;
    }
    // Also runs when a failed ASSERT leaves the test early, so the long sleep does not outlive it.
    ~StandIn() { end(); }
};

TEST(SetupAssistantFlow, ReopenCommandWaitsForTheProcessThenStartsTheProgramOnce) {
    testsupport::TemporaryFolder temp;
    // The stand-in for Murmel notes the process it runs as, in a folder
    // whose name a shell would split.
    const std::filesystem::path folder = temp / "Mur mel; $(x)";
    std::filesystem::create_directory(folder);
    const std::filesystem::path program = folder / "Murmel";
    const std::filesystem::path started = temp / "started";
    {
        // The inner block closes the file before it is run: the text is written out by then, and
        // Linux refuses to execute a file that is still open for writing.
        std::ofstream script(program);
        // Each start appends one line with its process number, so a second start would show as a
        // second line rather than overwrite the first.
        script << "#!/bin/sh\necho \"$$\" >> '" << started.string() << "'\n";
    }
    ::chmod(program.c_str(), 0700);

    // Sleeps far longer than the test takes, so it ends only when the test ends it. It is the
    // test's own child, which lets the test reap it.
    const pid_t quitting = ProcessSpawner::spawnProgram({.executable = "/bin/sleep", .arguments = {"600"}});
    StandIn standIn{quitting};
    const Flow::Command command = Flow::reopenCommand(quitting, program.string());
    const pid_t shell = ProcessSpawner::spawnProgram({.executable = command.executable, .arguments = command.arguments});

    // Without this wait the two checks below could pass merely because the shell had not begun
    // yet. Seen in its loop, it has really found the process alive and held back.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sleepingInLoop(shell); }));
    EXPECT_FALSE(std::filesystem::exists(started));
    EXPECT_EQ(ProcessSpawner::reapIfExited(shell), std::nullopt);

    // Gone once reaped: a zombie would still answer kill -0.
    standIn.end();
    int status = -1;
    // Blocks until the shell's process ends, which takes up to one more round of the 0.2 second
    // sleep. Because exec keeps the process number, this waits for the started program as well, so
    // its note is complete when it is read below.
    ASSERT_EQ(::waitpid(shell, &status, 0), shell);
    // The exit code means something only after a normal exit, so that is tested first. The code is
    // the program's own, as it has replaced the shell.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Started once, in place of the shell.
    EXPECT_EQ(testsupport::readFile(started), std::to_string(shell) + "\n");
}

}}  // namespace auren::SetupAssistantFlowTests
