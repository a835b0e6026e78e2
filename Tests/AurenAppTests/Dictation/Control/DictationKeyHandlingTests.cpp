/*
 * Tests what a dictation key press, release and cancel do to the session, the controller and the
 * overlay. Most tests build a fresh KeySessionFixture, set the fake desktop, speech or session
 * state, send a HotkeyAction to `fixture.keys`, and then read the session fields, the published
 * statuses and the ordered names in `fixture.calls`. The others call endFixing, refuseIfReplaced
 * or keepEdit directly. Arrangement must come before the press, because an accepted press resets
 * much of the session and takes the fixture's next pipeline. Table rows carry a name that is
 * printed when an expectation fails.
 */
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenCore/Base/Log.hpp"
#include "Dictation/Control/DictationSessionFixture.hpp"

namespace auren {
namespace DictationKeyHandlingTests {

using apptests::FakeFixRun;
using apptests::KeySessionFixture;
using Kind = DictationDestination::Kind;

// Starts a dictation that stays preparing, as a previous press would.
void previousDictationRuns(KeySessionFixture& fixture) {
    // Goes straight to the controller rather than through `fixture.keys`, so the session gets no
    // target, draft or retention change from this start. A failed ASSERT returns from this helper
    // only; the calling test carries on.
    ASSERT_TRUE(fixture.controller->begin());
    // The start reaches the speech side only as the main executor is run, so each poll drains it
    // before looking at the counter.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        fixture.main->runUntilIdle();
        return fixture.speech.started->load() == 1;
    }));
}

// One row per outcome of a press: the message, the target or the reason for having none, whether a
// dictation begins, and the log line. Having no target does not by itself refuse the press: the
// rows with a reason still start.
TEST(DictationKeyDown, RefusesOrChoosesWhereTheTextGoes) {
    struct Case {
        const char* name;
        std::function<void(KeySessionFixture&)> arrange;
        std::string message;
        // Target and reason are never both set in a row. Both are empty when the press is refused,
        // and a reason alone means the dictation runs without a place to insert its text.
        std::optional<Kind> target;
        std::optional<std::string> reason;
        // True also for the terminal that could not be pinned: the flag follows what was in front,
        // not whether a target was obtained.
        bool terminal;
        bool starts;
        // The single expected line of the "insertion" category; nullopt means no such line, except
        // for the replaced program, which the check below leaves out.
        std::optional<std::string> logged;
    };
    const std::string ready = "Ready";
    const std::string unsafe = DictationKeyHandling::unsafeFieldReason;
    const Case cases[] = {
        {"a text field is captured",
         [](KeySessionFixture& f) { f.desktop->fields->field = InsertionTarget{.pid = 77, .window = 5}; }, ready,
         Kind::field, std::nullopt, false, true, "Target: text field"},
        {"a terminal is pinned",
         [](KeySessionFixture& f) {
             f.desktop->terminal = KeystrokeDestination{.pid = 9, .appName = "kitty", .isTerminal = true, .type = {}};
         },
         ready, Kind::keystrokes, std::nullopt, true, true, "Target: terminal kitty"},
        {"a terminal whose focus cannot be pinned", [](KeySessionFixture& f) { f.desktop->terminalUnpinned = true; },
         ready, std::nullopt, DictationKeyHandling::terminalFocusReason, true, true,
         "No target: The terminal's focus changed as dictation started."},
        {"a web editor",
         [](KeySessionFixture& f) {
             f.desktop->webEditor = KeystrokeDestination{.pid = 5, .appName = "Browser", .isTerminal = false, .type = {}};
         },
         ready, Kind::keystrokes, std::nullopt, false, true, "Target: web editor in Browser"},
        {"a field that cannot be written, typed into instead", [](KeySessionFixture&) {}, ready, Kind::keystrokes,
         std::nullopt, false, true, "Target: typing into a field in Editor (The field cannot be read back.)"},
        {"a field that cannot be written and nothing to type into",
         [](KeySessionFixture& f) { f.desktop->editable.reset(); }, ready, std::nullopt, unsafe, false, true,
         "No target: The field cannot be read back."},
        {"a field refused for want of permission",
         [](KeySessionFixture& f) {
             // Permission denied and an unsupported kind end alike: the press is accepted with the
             // unsafe-field reason, and only the log carries the particular error text. Secure
             // input reported by the same capture refuses the press instead.
             f.desktop->fields->captureError = TextInsertionError::permissionDenied("Not allowed.");
         },
         ready, std::nullopt, unsafe, false, true, "No target: Not allowed."},
        {"a field of an unsupported kind",
         [](KeySessionFixture& f) { f.desktop->fields->captureError = TextInsertionError::unsupported("Unknown."); },
         ready, std::nullopt, unsafe, false, true, "No target: Unknown."},
        {"a password field found by the capture",
         [](KeySessionFixture& f) { f.desktop->fields->captureError = TextInsertionError::secureInput(); },
         DictationKeyHandling::secureFieldMessage, std::nullopt, std::nullopt, false, false, std::nullopt},
        {"secure input already on", [](KeySessionFixture& f) { f.desktop->fields->secure = true; }, ready,
         std::nullopt, std::nullopt, false, false, std::nullopt},
        {"the program was replaced", [](KeySessionFixture& f) { f.replaced = true; },
         DictationKeyHandling::replacedMessage, std::nullopt, std::nullopt, false, false, std::nullopt},
        {"the language had to be switched first", [](KeySessionFixture& f) { f.languageSwitched = true; }, ready,
         std::nullopt, std::nullopt, false, false, std::nullopt},
        {"the controller refuses to begin",
         [](KeySessionFixture& f) {
             // The order matters: a dictation has to be under way for the cancel to leave the
             // controller still stopping, which is what makes it refuse the next begin.
             previousDictationRuns(f);
             f.controller->cancel();
             // With a field to capture, the row shows that the target is chosen and logged before
             // the controller refuses, and is then taken back: "Target: text field" is logged, yet
             // no target remains.
             f.desktop->fields->field = InsertionTarget{.pid = 77, .window = 5};
         },
         DictationKeyHandling::stillStoppingMessage, std::nullopt, std::nullopt, false, false, "Target: text field"},
    };
    for (const Case& item : cases) {
        KeySessionFixture fixture;
        item.arrange(fixture);
        // Read after the arrangement, since the last row has already begun a dictation of its own;
        // only the difference counts for this press.
        const int before = fixture.begun();
        // Created after the arrangement, so that what arranging logs is not counted with the
        // press.
        LogCapture log;

        fixture.keys->handle(HotkeyAction::began);

        // Nothing runs the main executor between the press and these checks, so the whole decision
        // has to be made by the time handle returns.
        const DictationSessionState& session = *fixture.session;
        EXPECT_EQ(fixture.state->message, item.message) << item.name;
        EXPECT_EQ(session.target ? std::optional<Kind>(session.target->kind()) : std::nullopt, item.target)
            << item.name;
        EXPECT_EQ(session.insertionBlockReason, item.reason) << item.name;
        EXPECT_EQ(session.dictationForTerminal, item.terminal) << item.name;
        EXPECT_EQ(fixture.begun() - before, item.starts ? 1 : 0) << item.name;
        // A history draft exists exactly when the press started a dictation; a refused one must
        // leave none behind.
        EXPECT_EQ(session.historyDraft.has_value(), item.starts) << item.name;
        const std::vector<std::string> lines = log.messages("insertion");
        if (item.logged) {
            // Compares the whole list, so a second line in the category fails as well as a wrong
            // one.
            EXPECT_EQ(lines, std::vector<std::string>{*item.logged}) << item.name;
        } else if (item.message != DictationKeyHandling::replacedMessage) {
            // The replaced program is left out because its refusal logs an error in this same
            // category, which DictationReplacedProgram checks.
            EXPECT_TRUE(lines.empty()) << item.name;
        }
    }
}

// Covers the refusals that must be silent. The session may still belong to a running dictation, so
// a press that is turned away must not clear its target, its reason or its words.
TEST(DictationKeyDown, ARefusalWithoutAMessageLeavesEverythingAsItWas) {
    struct Case {
        const char* name;
        std::function<void(KeySessionFixture&)> arrange;
    };
    const Case cases[] = {
        {"a dictation still runs", [](KeySessionFixture& f) { previousDictationRuns(f); }},
        {"its model fix is finishing",
         [](KeySessionFixture& f) {
             // No dictation is running in this row: a pipeline that is still finishing is enough
             // to turn the press away.
             auto pipeline = std::make_shared<FakeFixRun>();
             pipeline->isFinishing = true;
             f.session->fixPipeline = pipeline;
         }},
        {"secure input is on", [](KeySessionFixture& f) { f.desktop->fields->secure = true; }},
        {"dictation is off", [](KeySessionFixture& f) { f.state->enabled = false; }},
    };
    for (const Case& item : cases) {
        KeySessionFixture fixture;
        item.arrange(fixture);
        DictationSessionState& session = *fixture.session;
        // Recognizable values, set after the arrangement so that it cannot overwrite them. Pid 3
        // is a field the fake desktop does not offer, so a target captured by the press would
        // show.
        session.insertionBlockReason = "The running dictation's reason; use Copy Result.";
        session.latestCommitted = "words so far";
        session.target = DictationDestination::field(InsertionTarget{.pid = 3});
        const int before = fixture.begun();

        fixture.keys->handle(HotkeyAction::began);

        EXPECT_EQ(fixture.begun(), before) << item.name;
        EXPECT_EQ(fixture.state->message, "Ready") << item.name;
        // No recorded call at all, not even a menu rebuild or an overlay change.
        EXPECT_TRUE(fixture.calls.empty()) << item.name;
        EXPECT_EQ(session.insertionBlockReason, "The running dictation's reason; use Copy Result.") << item.name;
        EXPECT_EQ(session.latestCommitted, "words so far") << item.name;
        ASSERT_TRUE(session.target.has_value()) << item.name;
        EXPECT_EQ(session.target->pid(), 3) << item.name;
    }
}

// This refusal comes late, after the press has already begun its retention and taken the
// corrections, so both have to be undone.
TEST(DictationKeyDown, ARefusedStartKeepsTheKeptResultAndForgetsThePress) {
    KeySessionFixture fixture;
    DictationSessionState& session = *fixture.session;
    // Begin followed by conclude puts a finished result into retention, as an earlier dictation
    // would leave it.
    session.retention.begin();
    session.retention.conclude(DictationResult{.text = "kept text", .original = "kept heard"});
    previousDictationRuns(fixture);
    fixture.controller->cancel();

    fixture.keys->handle(HotkeyAction::began);

    // The press must give up its own wait without losing the older result: the kept text is
    // unchanged and nothing is awaited any more.
    EXPECT_EQ(session.retention.kept(), (DictationResult{.text = "kept text", .original = "kept heard"}));
    EXPECT_FALSE(session.retention.awaiting());
    EXPECT_FALSE(session.target.has_value());
    EXPECT_FALSE(session.historyDraft.has_value());
    // One take matched by one restore: corrections taken for a dictation that never began must be
    // handed back, and not twice.
    EXPECT_EQ(fixture.count("takeCorrections"), 1);
    EXPECT_EQ(fixture.count("restoreCorrections"), 1);
    EXPECT_EQ(fixture.calls.back(), "rebuildMenu");
}

// Rows differ in where the draft's application name comes from: the field's process, the typed
// application's own name, or the frontmost application when there is no target.
TEST(DictationKeyDown, AnAcceptedPressResetsThePreviousDictationAndDraftsItsHistory) {
    struct Case {
        const char* name;
        std::function<void(KeySessionFixture&)> arrange;
        std::optional<std::string> app;
        bool terminal;
    };
    const Case cases[] = {
        {"a field names its own process",
         [](KeySessionFixture& f) { f.desktop->fields->field = InsertionTarget{.pid = 77, .window = 5}; }, "app-77",
         false},
        {"a typed application names itself",
         [](KeySessionFixture& f) {
             f.desktop->terminal = KeystrokeDestination{.pid = 9, .appName = "kitty", .isTerminal = true, .type = {}};
         },
         "kitty", true},
        {"no target names the frontmost application", [](KeySessionFixture& f) { f.desktop->editable.reset(); },
         "app-4242", false},
        {"no target and no frontmost application names none",
         [](KeySessionFixture& f) {
             f.desktop->editable.reset();
             f.desktop->front.reset();
         },
         std::nullopt, false},
    };
    for (const Case& item : cases) {
        KeySessionFixture fixture;
        item.arrange(fixture);
        DictationSessionState& session = *fixture.session;
        // Each value differs from what a reset leaves, so a field the press forgets to clear is
        // caught below.
        session.resultNeedsAttention = true;
        session.forcedStopMessage = "Stopped.";
        session.insertionBlockReason = "Old reason.";
        session.insertedText = "old";
        session.latestCommitted = "old";
        session.streamUnverified = true;
        session.targetMoved = true;
        session.resultText = "old result";
        session.resultOriginal = "old heard";
        // Two separate pipelines, so the test can tell that the old one was cancelled and that the
        // new one took its place.
        auto previous = std::make_shared<FakeFixRun>();
        session.fixPipeline = previous;
        fixture.nextPipeline = std::make_shared<FakeFixRun>();

        fixture.keys->handle(HotkeyAction::began);

        // Fatal on purpose: without a begun dictation the statuses read below could be empty, and
        // front() on an empty vector is undefined.
        ASSERT_EQ(fixture.begun(), 1) << item.name;
        EXPECT_FALSE(session.resultNeedsAttention) << item.name;
        EXPECT_EQ(session.forcedStopMessage, std::nullopt) << item.name;
        EXPECT_TRUE(session.insertedText.empty() && session.latestCommitted.empty()) << item.name;
        EXPECT_FALSE(session.streamUnverified || session.targetMoved) << item.name;
        EXPECT_TRUE(session.resultText.empty() && session.resultOriginal.empty()) << item.name;
        EXPECT_TRUE(session.retention.awaiting()) << item.name;
        EXPECT_EQ(previous->cancelled, 1) << item.name;
        EXPECT_EQ(session.fixPipeline, fixture.nextPipeline) << item.name;
        ASSERT_TRUE(session.historyDraft.has_value()) << item.name;
        const DictationHistoryDraft& draft = *session.historyDraft;
        // The draft shares its id with the utterance in the first published status, which ties the
        // history entry to this dictation.
        EXPECT_EQ(draft.id, fixture.statuses.front().utteranceID) << item.name;
        // A fixed instant, so the draft's date has to come from the fixture's clock and not from
        // the system's.
        EXPECT_EQ(draft.date, Date{std::chrono::seconds{1'800'000'000}}) << item.name;
        EXPECT_EQ(draft.app, item.app) << item.name;
        EXPECT_EQ(draft.language, "fr-CA") << item.name;
        EXPECT_EQ(draft.terminal, item.terminal) << item.name;
        // The origin is the frontmost process even when the target belongs to another: in the
        // first row the field has pid 77 and the draft says "app-77", but the origin is 4242.
        EXPECT_EQ(session.originPID,
                  fixture.desktop->front ? std::optional<int>(4242) : std::nullopt) << item.name;
        // Accessibility is asked for once, for the frontmost process, and not at all when there is
        // none.
        EXPECT_EQ(fixture.desktop->fields->accessibilityFor,
                  fixture.desktop->front ? std::vector<int>{4242} : std::vector<int>{}) << item.name;
        // Compared in full, so both the order and the absence of other calls are fixed; a
        // restoreCorrections or a rebuildMenu on an accepted press would fail here.
        const std::vector<std::string> order{"overlay.clearDismissed", "overlay.cancelHide", "refreshWordList",
                                             "takeCorrections", "overlay.endOpacitySample"};
        EXPECT_EQ(fixture.calls, order) << item.name;
    }
}

// Denied access is not a refusal by the key handling: the dictation counts as begun and keeps its
// draft, then fails within the same call without the speech side being started.
TEST(DictationKeyDown, WithoutMicrophoneAccessThePressIsAcceptedAndFailsAtOnce) {
    KeySessionFixture fixture;
    fixture.speech.permission = "denied";
    fixture.keys->handle(HotkeyAction::began);
    ASSERT_EQ(fixture.begun(), 1);
    EXPECT_EQ(fixture.phase(), DictationPhase::failed);
    EXPECT_TRUE(fixture.session->historyDraft.has_value());
    EXPECT_EQ(fixture.speech.started->load(), 0);
}

// Follows one dictation from press to release to cancel, with the release arriving while it is
// still preparing.
TEST(DictationKeyRelease, EndsTheDictationAndEscapeCancelsIt) {
    KeySessionFixture fixture;
    fixture.nextPipeline = std::make_shared<FakeFixRun>();
    // What was written and its original differ by one word, "world" against "word", so ending the
    // fixing counts as a change and the heard text is kept as the result's original.
    fixture.nextPipeline->wrote = "hello world";
    fixture.nextPipeline->wroteOriginal = "hello word";
    fixture.keys->handle(HotkeyAction::began);
    ASSERT_EQ(fixture.phase(), DictationPhase::preparing);

    fixture.keys->handle(HotkeyAction::ended);
    // The release does not drop a dictation that has not finished starting: it moves on to
    // finalizing and says that startup is being finished first.
    EXPECT_EQ(fixture.phase(), DictationPhase::finalizing);
    EXPECT_EQ(fixture.controller->status().message, "Finishing startup after key release.");

    // The blanks around the words show that the text is trimmed on its way to `resultOriginal`,
    // which is expected as "hello word".
    fixture.session->latestCommitted = "  hello word \n";
    // Forgets the calls of the press and the release, so the list at the end holds the cancel's
    // alone.
    fixture.calls.clear();
    const std::shared_ptr<FakeFixRun> pipeline = fixture.nextPipeline;
    fixture.keys->handle(HotkeyAction::cancelled);
    EXPECT_EQ(fixture.session->insertionBlockReason, DictationKeyHandling::cancelledReason);
    EXPECT_FALSE(fixture.session->target.has_value());
    EXPECT_EQ(fixture.phase(), DictationPhase::idle);
    EXPECT_EQ(pipeline->cancelled, 1);
    EXPECT_EQ(fixture.session->fixPipeline, nullptr);
    EXPECT_EQ(fixture.session->resultOriginal, "hello word");
    EXPECT_EQ(fixture.calls, std::vector<std::string>{"overlay.hide"});
}

// The press is made while dictation is on and the switch is turned off afterwards, so there is a
// live dictation that each action could wrongly disturb. It has to stay preparing, with no new
// status and no recorded call.
TEST(DictationKeyRelease, NothingHappensWhileDictationIsOff) {
    for (const HotkeyAction action : {HotkeyAction::began, HotkeyAction::ended, HotkeyAction::cancelled}) {
        KeySessionFixture fixture;
        fixture.keys->handle(HotkeyAction::began);
        fixture.state->enabled = false;
        // The press has already published statuses, so the count is compared with this one and not
        // with zero.
        const std::size_t published = fixture.statuses.size();
        fixture.calls.clear();
        fixture.keys->handle(action);
        EXPECT_EQ(fixture.statuses.size(), published) << static_cast<int>(action);
        EXPECT_EQ(fixture.phase(), DictationPhase::preparing) << static_cast<int>(action);
        EXPECT_TRUE(fixture.calls.empty()) << static_cast<int>(action);
    }
}

// endFixing takes the heard text, the rest that was offered and the rest as recognized. It
// replaces `resultOriginal` only if the written text differs from its original or the two rests
// differ, and if the heard text is not blank.
TEST(DictationEndFixing, KeepsWhatWasHeardOnlyWhenAFixChangedSomething) {
    struct Case {
        const char* name;
        std::string heard;
        // What the pipeline reports as written, after and before fixing; a difference means that a
        // fix changed text already inserted.
        std::string written, writtenOriginal;
        // The rest after and before fixing. They are compared as optionals, so "rest" against an
        // absent value counts as a change while two absent values do not.
        std::optional<std::string> offered, recognized;
        std::string original;
    };
    // For example, " heard text\n" with "fixed" against "fixt" gives "heard text", trimmed. With "
    // \n\t" the same fix leaves "before", because nothing remains after trimming.
    const Case cases[] = {
        {"nothing changed", "heard text", "same", "same", std::nullopt, std::nullopt, "before"},
        {"the same rest offered", "heard text", "same", "same", "rest", "rest", "before"},
        {"a fix changed what was written", " heard text\n", "fixed", "fixt", std::nullopt, std::nullopt, "heard text"},
        {"the rest was fixed", "heard text", "same", "same", "the rest", "the wrest", "heard text"},
        {"one side of the rest is absent", "heard text", "same", "same", "rest", std::nullopt, "heard text"},
        {"a blank heard text", " \n\t", "fixed", "fixt", std::nullopt, std::nullopt, "before"},
    };
    for (const Case& item : cases) {
        KeySessionFixture fixture;
        auto pipeline = std::make_shared<FakeFixRun>();
        pipeline->wrote = item.written;
        pipeline->wroteOriginal = item.writtenOriginal;
        fixture.session->fixPipeline = pipeline;
        fixture.session->resultOriginal = "before";

        fixture.keys->endFixing(item.heard, item.offered, item.recognized);

        EXPECT_EQ(pipeline->cancelled, 1) << item.name;
        EXPECT_EQ(fixture.session->fixPipeline, nullptr) << item.name;
        EXPECT_EQ(fixture.session->resultOriginal, item.original) << item.name;
    }
    // Without a pipeline the call changes nothing, although "a" and "b" differ and would otherwise
    // count as a fixed rest.
    KeySessionFixture withoutPipeline;
    withoutPipeline.session->resultOriginal = "before";
    withoutPipeline.keys->endFixing("heard text", "a", "b");
    EXPECT_EQ(withoutPipeline.session->resultOriginal, "before");
}

// refuseIfReplaced returns true once the program was replaced, and the message, the notice and the
// log line follow whether or not dictation was on.
TEST(DictationReplacedProgram, SwitchesDictationOffForTheRunAndSaysWhy) {
    struct Case {
        bool enabled;
        bool enabling;
        // Switching off is called for when dictation is on or still being enabled. With both false
        // there is nothing to switch off, but the user is still told.
        int disables;
    };
    for (const Case& item : {Case{true, false, 1}, Case{false, true, 1}, Case{false, false, 0}}) {
        KeySessionFixture fixture;
        fixture.state->enabled = item.enabled;
        fixture.state->enabling = item.enabling;
        // Called first with the program unchanged: it must return false and touch nothing, so that
        // the later effects come from the replacement alone.
        EXPECT_FALSE(fixture.keys->refuseIfReplaced()) << "not before it is replaced";
        EXPECT_TRUE(fixture.calls.empty());

        fixture.replaced = true;
        LogCapture log;
        EXPECT_TRUE(fixture.keys->refuseIfReplaced());

        EXPECT_EQ(fixture.count("disable"), item.disables);
        // The fixture records a persisting switch-off under its own name; its absence shows that
        // the user's setting is not overwritten by a stop meant for this run.
        EXPECT_EQ(fixture.count("disable:persist"), 0);
        EXPECT_EQ(fixture.state->message, DictationKeyHandling::replacedMessage);
        ASSERT_TRUE(fixture.shown.has_value());
        EXPECT_EQ(*fixture.shown, (DictationOverlayNotice{.title = "Murmel was rebuilt while running",
                                                          .hint = std::nullopt,
                                                          .text = "Quit and reopen Murmel to dictate again.",
                                                          .attention = true,
                                                          .listening = false}));
        // Only the last four calls are compared, because a disable may come before them in some
        // rows. The notice is shown after the dismissed state is cleared, and its hiding is
        // scheduled last.
        const std::vector<std::string> tail{"rebuildMenu", "overlay.clearDismissed", "overlay.show",
                                            "overlay.scheduleHide"};
        // Guards the iterator arithmetic below: going back four places in a shorter vector would
        // be undefined.
        ASSERT_GE(fixture.calls.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(fixture.calls.end() - 4, fixture.calls.end()), tail);
        ASSERT_EQ(log.lines().size(), 1U);
        EXPECT_EQ(log.lines().front().level, LogLevel::error);
        EXPECT_EQ(log.lines().front().category, "insertion");
    }
}

// Moved means another frontmost application, a changed focus inside the same one, or a move
// already noted in the session. Gaining or losing a frontmost application counts too.
TEST(DictationFocus, MovedSinceTheKeyWentDown) {
    using Application = ActiveApplication::Application;
    struct Case {
        const char* name;
        std::optional<Application> atPress, now;
        // `focusReadable` decides whether there is a focus to remember at the press,
        // `stillFocused` what the fake answers when asked about it later, and `switched` whether a
        // move was noted in between.
        bool focusReadable;
        bool stillFocused;
        bool switched;
        bool moved;
    };
    const Application editor{.pid = 4242, .name = "Editor"};
    const Application other{.pid = 7, .name = "Other"};
    const Case cases[] = {
        {"the same application and focus", editor, editor, true, true, false, false},
        {"the focus moved inside it", editor, editor, true, false, false, true},
        {"another application", editor, other, true, true, false, true},
        {"an application after none", std::nullopt, editor, true, true, false, true},
        {"none after an application", editor, std::nullopt, true, true, false, true},
        {"none before and after, the focus unreadable", std::nullopt, std::nullopt, false, false, false, false},
        {"back in the application after a switch", editor, editor, true, true, true, true},
    };
    for (const Case& item : cases) {
        KeySessionFixture fixture;
        fixture.desktop->front = item.atPress;
        // Has to happen before the press, which is when the focus is remembered. In the row that
        // uses it no application is in front either, and the answer is that nothing moved.
        if (!item.focusReadable) fixture.desktop->fields->focus.reset();
        fixture.keys->handle(HotkeyAction::began);
        ASSERT_EQ(fixture.begun(), 1) << item.name;
        fixture.desktop->front = item.now;
        fixture.desktop->fields->stillThere = item.stillFocused;
        // Set after the press, because an accepted press resets `targetMoved` to false. It makes a
        // switch away and back count as moved although application and focus match again.
        if (item.switched) fixture.session->targetMoved = true;
        EXPECT_EQ(fixture.keys->focusMovedSinceKeyDown(), item.moved) << item.name;
    }
}

// keepEdit replaces both last texts with the user's edit, but only when the edit's dictation is
// the last one and its recognized text is still the session's.
TEST(DictationLastTexts, TakeTheUsersEditOnlyOfTheLastDictationAsItWasRecognized) {
    // Shared by the session and the matching row; the row with a fresh random id and the one
    // without an id must leave the texts alone.
    const UUID last = UUID::random();
    using Edit = DeclinedCorrectionQueue::PendingEdit;
    struct Case {
        const char* name;
        std::optional<Edit> edit;
        std::string transcript;
    };
    const Case cases[] = {
        {"no edit", std::nullopt, "cube control get pods"},
        {"the last dictation's edit", Edit{.recognized = "cube control get pods", .edited = "kubectl get pods", .dictation = last},
         "kubectl get pods"},
        {"another dictation's edit",
         Edit{.recognized = "cube control get pods", .edited = "kubectl get pods", .dictation = UUID::random()},
         "cube control get pods"},
        {"an edit of no dictation", Edit{.recognized = "cube control get pods", .edited = "kubectl get pods", .dictation = std::nullopt},
         "cube control get pods"},
    };
    for (const Case& item : cases) {
        KeySessionFixture fixture;
        DictationSessionState& session = *fixture.session;
        session.lastTranscriptID = last;
        session.lastTranscript = "cube control get pods";
        session.lastRecognized = "cube control get pods";
        fixture.session->keepEdit(item.edit);
        EXPECT_EQ(session.lastTranscript, item.transcript) << item.name;
        // The recognized text follows the edit as well, so the two last texts stay equal in each
        // row.
        EXPECT_EQ(session.lastRecognized, item.transcript) << item.name;
    }
    // Once another dictation was recognized, an edit of the previous one is not taken.
    KeySessionFixture fixture;
    fixture.session->lastTranscriptID = last;
    // The id still matches here, so it is the recognized text, "a newer text" against "cube
    // control get pods", that keeps the edit out.
    fixture.session->lastRecognized = "a newer text";
    fixture.session->lastTranscript = "a newer text";
    fixture.session->keepEdit(Edit{.recognized = "cube control get pods", .edited = "kubectl get pods", .dictation = last});
    EXPECT_EQ(fixture.session->lastTranscript, "a newer text");
}

}  // namespace DictationKeyHandlingTests
}  // namespace auren
