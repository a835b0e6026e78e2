/*
 * Drives MeetingQuit through the questions and waits that decide whether the app may quit while a
 * meeting records or a bulk deletion runs. Most tests build a Rig, whose fakes feed the quit its
 * state and record what it asks, replies and closes; the test then picks a button, changes the
 * fake state and moves a manual clock. The quit either answers at once with what the reviews said,
 * or says later and owes a reply through the main executor or the end of the bulk run. That split
 * is why tests check that no reply came early, then that the right one came once. The last test
 * swaps the fake question for real message boxes and so needs a running Qt application.
 */
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <QWidget>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenAppModel/Delegate/MeetingAppState.hpp"
#include "AurenApp/Delegate/MeetingQuit.hpp"
#include "AurenAppModel/Delegate/MeetingQuitAlert.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecording.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkRun.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace MeetingQuitTests {

using namespace std::chrono_literals;
using Answer = MeetingQuitAlert::RecordingAnswer;

// Compared with the shown text in full, so a changed word in the app's text fails the tests until
// it is changed here too. It goes with the three-button question for a recording held by a child
// process.
constexpr const char* childText =
    "Stop and Save ends and saves the recording; speaker labelling continues after Murmel quits. Keep Recording "
    "quits only the app: the recording goes on, and Murmel shows it again when you open it.";
// Goes with the two-button question: the app does the recording here, so it cannot go on after a
// quit and there is no Keep Recording to explain.
constexpr const char* inAppText =
    "Murmel records this meeting itself, so quitting ends it. Stop and Save saves the audio and the transcript "
    "before Murmel quits; speaker labelling then continues on its own.";
// Stands alone when there is no notice; with one, the tests expect this text, a blank line and
// then the notice.
constexpr const char* notStoppedText =
    "The meeting is still recording, so Murmel did not quit. Try Stop and Save from the menu again, or stop it "
    "where it was started.";

// A meeting as the recording controls see it: its state and stop flag set by
// the test; a confirmed stop counted and, unless `stopTakes` is false, asked
// of the recorder (the flag set).
class FakeRecording final : public MeetingRecording {
public:
    // The state and the stop flag are separate on purpose. The quit reads both, and confirmStop
    // never changes the state, so a test has to move it on to stopping or Finishing by hand.
    MeetingState current;
    bool requested = false;
    bool stopTakes = true;
    int stops = 0;

    const MeetingState& state() const override { return current; }
    bool stopRequested() const override { return requested; }
    bool stoppedWhileStarting() const override { return false; }
    // The call is counted before the flag is decided, so a stop that does not take still shows up
    // in `stops`.
    void confirmStop() override {
        ++stops;
        if (stopTakes) requested = true;
    }
    void pause() override {}
    void resume() override {}

    // The phase is a parameter because recording and stopping are both Active to the state type,
    // yet the quit treats a missing stop flag differently in the two.
    static MeetingState active(RecorderPhase phase = RecorderPhase::recording) {
        RecorderStatus status;
        status.phase = phase;
        return MeetingState::Active{.sessionID = "m1", .status = status};
    }
};

// The quit over a fake recording, a fake in-app launcher and a fake bulk
// run, on a manual main executor and a manual clock; the questions asked,
// the replies, the reading side's news and the reviews' closes recorded.
struct Rig {
    // Work the quit posts here waits until the test runs it, which lets a test look at the moment
    // between the answer "later" and the reply.
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<FakeRecording> recording = std::make_shared<FakeRecording>();
    MeetingAppState state;
    // When false, the state part hands the quit a null pointer, as if no meeting side existed.
    bool hasState = true;
    // The in-app launcher: present, recording, and how often labelling was
    // left to its child.
    bool inApp = false;
    // Counts only together with `inApp`: isRecording is true when both are set, so a test of the
    // in-app path sets the two.
    bool inAppRecording = false;
    int leftToChild = 0;
    // The bulk run.
    std::optional<MeetingBulkAction> bulkAction;
    int bulkRemaining = 0;
    // Each setQuitting call in order: true when the quit begins to wait for the run, false once
    // the run has ended.
    std::vector<bool> bulkQuitting;
    int finishCurrent = 0;
    // The callback the quit leaves for the end of the run, kept so that the test can fire it at a
    // moment of its choosing. A later whenEnded replaces the earlier one.
    std::function<void()> bulkEnded;
    std::optional<MeetingBulkReportHold::Report> heldReport;
    // The final outcome as told to the bulk run: true for quitting, false for staying open.
    std::vector<bool> decided;
    // The reviews: the answer of their close, and how often they closed.
    TerminateReply reviewsReply = TerminateReply::now;
    int reviewCloses = 0;
    // What the quit said.
    std::vector<MeetingQuitAlert> asked;
    // Runs parallel to `asked`: entry n answers question n, so both must be appended together.
    std::vector<MeetingQuitParts::Answer> answers;
    // Replies that follow a "later": true lets the app quit, false keeps it open. An answer of now
    // leaves this empty.
    std::vector<bool> replies;
    int cancelled = 0;
    // Declared last, so it is released before the members its callbacks point into.
    std::shared_ptr<MeetingQuit> quit;

    // The recording and the state are filled in before the quit is made. The parts capture the
    // address of this Rig, so it has to stay where it was built and must not be copied or moved
    // while a quit uses it.
    explicit Rig(MeetingState initial = MeetingState::Idle{}) {
        recording->current = std::move(initial);
        state.recording = recording;
        state.notice = std::nullopt;
        quit = MeetingQuit::make(parts());
    }

    // Builds a fresh set on each call, all writing to the same records. A test can therefore take
    // a set, change one part and make a second quit whose effects still show up in this Rig.
    MeetingQuitParts parts() {
        MeetingQuitParts made{
            .main = main,
            .timer = timer,
            .state = [this]() -> MeetingAppState* { return hasState ? &state : nullptr; },
            .closeReviews =
                [this] {
                    ++reviewCloses;
                    return reviewsReply;
                },
            .ask =
                [this](const MeetingQuitAlert& alert, MeetingQuitParts::Answer answer) {
                    asked.push_back(alert);
                    answers.push_back(std::move(answer));
                },
            .replyToTerminate = [this](bool yes) { replies.push_back(yes); },
            .quitCancelled = [this] { ++cancelled; },
        };
        made.inApp.isRecording = [this] { return inApp && inAppRecording; };
        made.inApp.leaveLabellingToItsChild = [this] {
            ++leftToChild;
            // Only counted, and answered with false, so the in-app recording goes on holding up
            // the quit until a test clears `inAppRecording` or the limit passes.
            return false;
        };
        made.bulk = MeetingQuitBulk{
            .running = [this] { return bulkAction; },
            .remaining = [this] { return bulkRemaining; },
            .setQuitting = [this](bool waiting) { bulkQuitting.push_back(waiting); },
            .finishCurrent = [this] { ++finishCurrent; },
            .whenEnded = [this](std::function<void()> ended) { bulkEnded = std::move(ended); },
            .quitDecided =
                [this](bool terminating) {
                    decided.push_back(terminating);
                    // Moving from an optional leaves it engaged, so the reset after it is what
                    // makes the report come out once.
                    std::optional<MeetingBulkReportHold::Report> report = std::move(heldReport);
                    heldReport.reset();
                    // A quit that goes ahead gets nothing back and the report is dropped; a quit
                    // that is called off gets the report back and shows it as a further question.
                    return terminating ? std::nullopt : report;
                },
        };
        return made;
    }

    // Answers the last question with the button titled `title`.
    void choose(const std::string& title) {
        // A fatal failure leaves only this helper. The calling test runs on, and its own checks
        // then report the rest.
        ASSERT_FALSE(asked.empty());
        const std::vector<std::string>& buttons = asked.back().buttons;
        for (std::size_t index = 0; index < buttons.size(); ++index) {
            if (buttons[index] == title) {
                // The answer is an index and not a title, so the same number can mean different
                // things: 1 is Keep Recording for a child but Cancel inside the app. `buttons`
                // must not be read after this line, as a follow-up question can grow `asked` and
                // move its entries.
                answers.back()(index);
                main->runUntilIdle();
                return;
            }
        }
        FAIL() << "no button " << title;
    }
    // Moves the clock on in the wait's steps, running what falls due.
    void advance(std::chrono::milliseconds step) {
        // Runs posted work first, so a wait that is about to start has set its timer before the
        // clock moves.
        main->runUntilIdle();
        // Goes in poll-sized steps, since one big jump would give a wait that sets its next timer
        // from the last one no chance to do so. The total is rounded up to whole intervals: a step
        // of exactly one pollInterval moves the clock once, one a little longer moves it twice.
        for (auto moved = 0ms; moved < step; moved += MeetingQuit::pollInterval) {
            timer->advance(MeetingQuit::pollInterval);
            main->runUntilIdle();
        }
    }
    QWidget* savingWindow() const { return quit->savingWindow().get(); }
};

TEST(MeetingQuitAlert, TheQuestionsNameTheirButtonsInOrderAndMapTheAnswers) {
    const MeetingQuitAlert child = MeetingQuitAlert::recording(false);
    EXPECT_EQ(child.message, "A meeting is recording.");
    EXPECT_EQ(child.informative, childText);
    EXPECT_EQ(child.buttons, (std::vector<std::string>{"Stop and Save", "Keep Recording", "Cancel"}));
    // The index of Cancel in the list above, so Escape leaves the app open; inside the app the
    // same button sits at 1.
    EXPECT_EQ(child.escapeButton, 2U);
    const MeetingQuitAlert inApp = MeetingQuitAlert::recording(true);
    EXPECT_EQ(inApp.informative, inAppText);
    EXPECT_EQ(inApp.buttons, (std::vector<std::string>{"Stop and Save", "Cancel"}));
    EXPECT_EQ(inApp.escapeButton, 1U);

    // Index 1 appears with both modes because its meaning depends on them. Index 7 matches no
    // button and must come out as Cancel, the answer that changes nothing.
    const struct {
        std::size_t index;
        bool inProcess;
        Answer answer;
    } answers[] = {
        {0, false, Answer::stopAndSave}, {1, false, Answer::keepRecording}, {2, false, Answer::cancel},
        {0, true, Answer::stopAndSave},  {1, true, Answer::cancel},         {7, false, Answer::cancel},
    };
    for (const auto& item : answers) {
        EXPECT_EQ(MeetingQuitAlert::recordingAnswer(item.index, item.inProcess), item.answer)
            << item.index << (item.inProcess ? " inside the app" : " in a child");
    }

    const MeetingQuitAlert bulk = MeetingQuitAlert::bulk(MeetingBulkRun::quitQuestion(3, MeetingBulkAction::deleteAudio));
    EXPECT_EQ(bulk.message, "Murmel is still deleting the audio of meetings.");
    // With a start position of 0, rfind can match only at the very beginning, so this tests the
    // prefix and leaves the rest of the text free.
    EXPECT_EQ(bulk.informative.rfind("3 selected meetings are still to go.", 0), 0U) << bulk.informative;
    EXPECT_EQ(bulk.buttons, (std::vector<std::string>{"Finish Deleting", "Quit Now", "Cancel"}));
    EXPECT_EQ(MeetingQuitAlert::bulkAnswer(0), MeetingQuitAlert::BulkAnswer::finishDeleting);
    EXPECT_EQ(MeetingQuitAlert::bulkAnswer(1), MeetingQuitAlert::BulkAnswer::quitNow);
    EXPECT_EQ(MeetingQuitAlert::bulkAnswer(2), MeetingQuitAlert::BulkAnswer::cancel);

    const std::string notice = "The microphone stopped.";
    EXPECT_EQ(MeetingQuitAlert::notStopped(nullptr).informative, notStoppedText);
    EXPECT_EQ(MeetingQuitAlert::notStopped(&notice).informative, std::string(notStoppedText) + "\n\n" + notice);
    EXPECT_EQ(MeetingQuitAlert::notStopped(nullptr).message, "Murmel could not stop the recording.");
}

// A meeting that is Finishing in a child does not hold up the quit, unlike one that the app itself
// is still saving. In each row the return value is exactly what closing the reviews gave.
TEST(MeetingQuitAnswer, WithoutARecordingOrABulkRunTheReviewsDecide) {
    const struct {
        const char* name;
        MeetingState state;
        bool hasState;
        TerminateReply reviews;
    } cases[] = {
        {"nothing open", MeetingState::Idle{}, true, TerminateReply::now},
        {"reviews open", MeetingState::Idle{}, true, TerminateReply::later},
        {"a meeting finishing in its child", MeetingState::Finishing{.sessionID = "m1"}, true, TerminateReply::now},
        {"a failed meeting", MeetingState::Failed{.message = "gone"}, true, TerminateReply::now},
        {"no meeting side", MeetingState::Idle{}, false, TerminateReply::now},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        Rig rig(item.state);
        rig.hasState = item.hasState;
        rig.reviewsReply = item.reviews;
        EXPECT_EQ(rig.quit->meetingShouldTerminate(), item.reviews);
        rig.main->runUntilIdle();
        EXPECT_TRUE(rig.asked.empty());
        EXPECT_EQ(rig.reviewCloses, 1);
        EXPECT_TRUE(rig.replies.empty()) << "the reviews reply themselves";
    }
}

// With reviews open, Keep Recording ends without a reply from the quit, because closing the
// reviews said later and the reply is then theirs to give. Cancel must leave the reviews
// untouched, hence 0 closes and one cancellation.
TEST(MeetingQuitRecording, AChildRecordingIsAskedAboutOnceAndEachAnswerEndsInOneReply) {
    const struct {
        const char* name;
        MeetingState state;
        const char* button;
        TerminateReply reviews;
        std::vector<bool> replies;
        int stops;
        int reviewCloses;
        int cancelled;
    } cases[] = {
        {"Keep Recording, no reviews", FakeRecording::active(), "Keep Recording", TerminateReply::now, {true}, 0, 1, 0},
        {"Keep Recording, reviews open", FakeRecording::active(), "Keep Recording", TerminateReply::later, {}, 0, 1, 0},
        {"Cancel", FakeRecording::active(), "Cancel", TerminateReply::now, {false}, 0, 0, 1},
        {"Cancel while starting", MeetingState::Starting{.sessionID = "m1"}, "Cancel", TerminateReply::now, {false}, 0,
         0, 1},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        Rig rig(item.state);
        rig.reviewsReply = item.reviews;
        EXPECT_EQ(rig.quit->meetingShouldTerminate(), TerminateReply::later);
        ASSERT_EQ(rig.asked.size(), 1U);
        EXPECT_EQ(rig.asked[0], MeetingQuitAlert::recording(false));
        EXPECT_TRUE(rig.replies.empty()) << "nothing before the answer";
        rig.choose(item.button);
        // Goes past the child's limit to show that no wait was left running that could add a
        // second reply.
        rig.advance(MeetingQuit::childLimit + 1s);
        EXPECT_EQ(rig.replies, item.replies);
        EXPECT_EQ(rig.recording->stops, item.stops);
        EXPECT_EQ(rig.reviewCloses, item.reviewCloses);
        EXPECT_EQ(rig.cancelled, item.cancelled);
        EXPECT_EQ(rig.asked.size(), 1U) << "asked once";
    }
}

TEST(MeetingQuitRecording, StopAndSaveWaitsForAChildToLeaveRecordingAtMostTenSeconds) {
    // The recorder finishes after 1 s: the reviews close, then the reply.
    {
        Rig rig(FakeRecording::active());
        rig.quit->meetingShouldTerminate();
        rig.choose("Stop and Save");
        EXPECT_EQ(rig.recording->stops, 1);
        rig.advance(1s);
        EXPECT_TRUE(rig.replies.empty()) << "still recording, its stop asked";
        EXPECT_EQ(rig.reviewCloses, 0);
        // The flag is cleared while the phase is stopping, and the wait has to go on. In the
        // recording phase the same cleared flag would mean the stop did not take, and the quit
        // would be called off.
        rig.recording->current = FakeRecording::active(RecorderPhase::stopping);
        rig.recording->requested = false;
        rig.advance(1s);
        EXPECT_TRUE(rig.replies.empty()) << "stopping";
        // Leaving Active is enough for a child: the quit does not wait for Finishing to end, and
        // the next poll closes the reviews and replies.
        rig.recording->current = MeetingState::Finishing{.sessionID = "m1"};
        rig.advance(MeetingQuit::pollInterval);
        EXPECT_EQ(rig.replies, std::vector<bool>{true});
        EXPECT_EQ(rig.reviewCloses, 1);
        EXPECT_EQ(rig.decided, std::vector<bool>{true});
        EXPECT_EQ(rig.savingWindow(), nullptr) << "no saving window for a child";
    }
    // A child that never begins finishing: the quit goes on at 10 s.
    {
        Rig rig(FakeRecording::active());
        rig.quit->meetingShouldTerminate();
        rig.choose("Stop and Save");
        // Ends one poll short of the limit, so that the next single poll is the one that reaches
        // it.
        rig.advance(MeetingQuit::childLimit - MeetingQuit::pollInterval);
        EXPECT_TRUE(rig.replies.empty()) << "before the limit";
        rig.advance(MeetingQuit::pollInterval);
        EXPECT_EQ(rig.replies, std::vector<bool>{true});
        EXPECT_EQ(rig.reviewCloses, 1);
        EXPECT_EQ(rig.cancelled, 0);
    }
}

// The stop is confirmed but the flag stays false while the phase is still recording. Within one
// poll the quit takes this as a refusal and replies no, without using up the child's limit.
TEST(MeetingQuitRecording, AStopThatDoesNotTakeCancelsTheQuitAndSaysSoWithTheNotice) {
    Rig rig(FakeRecording::active());
    rig.recording->stopTakes = false;
    rig.state.notice = "The recorder is not answering.";
    rig.heldReport = MeetingBulkReportHold::Report{.title = "2 meetings were not deleted", .text = "Busy."};
    rig.quit->meetingShouldTerminate();
    rig.choose("Stop and Save");
    rig.advance(MeetingQuit::pollInterval);
    EXPECT_EQ(rig.replies, std::vector<bool>{false});
    EXPECT_EQ(rig.cancelled, 1) << "the reading side told";
    EXPECT_EQ(rig.reviewCloses, 0) << "the reviews stay";
    // The order is the recording question, then the held report, then the notice that the stop
    // failed.
    ASSERT_EQ(rig.asked.size(), 3U);
    EXPECT_EQ(rig.asked[1].message, "2 meetings were not deleted") << "the held report shows";
    EXPECT_EQ(rig.asked[2].message, "Murmel could not stop the recording.");
    EXPECT_EQ(rig.asked[2].informative, std::string(notStoppedText) + "\n\nThe recorder is not answering.");
    // Lets the whole child limit pass after the refusal, when a leftover wait would add a yes to
    // the no already given.
    rig.advance(MeetingQuit::childLimit);
    EXPECT_EQ(rig.replies.size(), 1U) << "one reply";
}

TEST(MeetingQuitRecording, InsideTheAppStopAndSaveShowsTheSavingWindowUntilTheRecordingEnds) {
    // Qt needs its application object before the first widget, and Stop and Save creates the
    // saving window here.
    apptests::testApplication();
    Rig rig(FakeRecording::active());
    rig.inApp = true;
    rig.inAppRecording = true;
    rig.quit->meetingShouldTerminate();
    ASSERT_EQ(rig.asked.size(), 1U);
    EXPECT_EQ(rig.asked[0], MeetingQuitAlert::recording(true));
    rig.choose("Stop and Save");
    // Borrowed from the quit, which drops the window once the wait is over; after that the pointer
    // must not be used.
    QWidget* const window = rig.savingWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "Murmel");
    EXPECT_EQ(window->size(), QSize(360, 90));
    const QLabel* const label = window->findChild<QLabel*>("meetingSavingText");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), "Saving the meeting\u2019s transcript. Murmel quits when it is saved.");
    EXPECT_TRUE(label->wordWrap());
    const QProgressBar* const busy = window->findChild<QProgressBar*>();
    ASSERT_NE(busy, nullptr);
    // With the minimum at its default of 0, a maximum of 0 makes Qt show a moving bar without a
    // percentage.
    EXPECT_EQ(busy->maximum(), 0) << "a busy bar";

    // It saves for a minute, well past a child's limit.
    rig.recording->current = MeetingState::Finishing{.sessionID = "m1"};
    rig.advance(60s);
    EXPECT_TRUE(rig.replies.empty());
    EXPECT_NE(rig.savingWindow(), nullptr);
    EXPECT_GT(rig.leftToChild, 0) << "labelling handed to its child is not waited for";
    rig.inAppRecording = false;
    rig.advance(MeetingQuit::pollInterval);
    EXPECT_EQ(rig.replies, std::vector<bool>{true});
    EXPECT_EQ(rig.savingWindow(), nullptr);
    EXPECT_EQ(rig.reviewCloses, 1);
}

// `inAppRecording` stays true to the end, so nothing but the limit can finish the wait. In the
// "already saving" row the quit shows the saving window straight away, as there is nothing left to
// choose.
TEST(MeetingQuitRecording, InsideTheAppTheWaitEndsAtTenMinutesAndASavingRecordingIsNotAskedAbout) {
    apptests::testApplication();
    const struct {
        const char* name;
        MeetingState state;
        bool asks;
    } cases[] = {
        {"Stop and Save, never ending", FakeRecording::active(), true},
        {"already saving", MeetingState::Finishing{.sessionID = "m1"}, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        Rig rig(item.state);
        rig.inApp = true;
        rig.inAppRecording = true;
        EXPECT_EQ(rig.quit->meetingShouldTerminate(), TerminateReply::later);
        EXPECT_EQ(rig.asked.size(), item.asks ? 1U : 0U);
        if (item.asks) {
            rig.choose("Stop and Save");
            rig.recording->current = MeetingState::Finishing{.sessionID = "m1"};
        }
        ASSERT_NE(rig.savingWindow(), nullptr);
        // One second short of the limit there must be no reply yet; the last second brings it and
        // takes the window away.
        rig.advance(MeetingQuit::inAppLimit - 1s);
        EXPECT_TRUE(rig.replies.empty());
        rig.advance(1s);
        EXPECT_EQ(rig.replies, std::vector<bool>{true});
        EXPECT_EQ(rig.savingWindow(), nullptr);
    }
}

TEST(MeetingQuitRecording, AnAnswerGivenAtOnceStillComesAfterTheLaterItAnswers) {
    Rig rig(FakeRecording::active());
    MeetingQuitParts parts = rig.parts();
    // Calls the answer back from inside ask, before meetingShouldTerminate has returned. The reply
    // therefore has to go through the main executor, or it would arrive ahead of the "later" it
    // belongs to.
    parts.ask = [](const MeetingQuitAlert&, MeetingQuitParts::Answer answer) { answer(1); };
    // Replaces the quit the Rig made for itself; the new one keeps every other part, so its
    // replies land in the same list.
    rig.quit = MeetingQuit::make(std::move(parts));
    EXPECT_EQ(rig.quit->meetingShouldTerminate(), TerminateReply::later);
    EXPECT_TRUE(rig.replies.empty()) << "no reply before the quit has heard later";
    rig.main->runUntilIdle();
    EXPECT_EQ(rig.replies, std::vector<bool>{true}) << "Keep Recording";
}

// Cancel has index 1 here. Read with the child's mapping it would be Keep Recording and the reply
// would be yes, so the no proves that the in-app mapping was used.
TEST(MeetingQuitRecording, CancelInsideTheAppIsItsSecondButton) {
    Rig rig(FakeRecording::active());
    rig.inApp = true;
    rig.inAppRecording = true;
    rig.quit->meetingShouldTerminate();
    rig.choose("Cancel");
    EXPECT_EQ(rig.replies, std::vector<bool>{false});
    EXPECT_EQ(rig.cancelled, 1);
    EXPECT_EQ(rig.recording->stops, 0);
    EXPECT_EQ(rig.savingWindow(), nullptr);
}

// A recording is active as well, so the single first question shows that the bulk run takes
// precedence. Both answers wait for the run to end; Quit Now differs in asking it to finish only
// the current item, hence finishCurrent 1 against 0.
TEST(MeetingQuitBulk, TheBulkQuestionComesFirstAndEachAnswerWaitsAsItSays) {
    const struct {
        const char* name;
        const char* button;
        int finishCurrent;
        std::vector<bool> quitting;
    } cases[] = {
        {"Quit Now", "Quit Now", 1, {true}},
        {"Finish Deleting", "Finish Deleting", 0, {true}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        Rig rig(FakeRecording::active());
        rig.bulkAction = MeetingBulkAction::deleteMeeting;
        rig.bulkRemaining = 3;
        EXPECT_EQ(rig.quit->meetingShouldTerminate(), TerminateReply::later);
        ASSERT_EQ(rig.asked.size(), 1U);
        EXPECT_EQ(rig.asked[0].message, "Murmel is still deleting meetings.");
        EXPECT_EQ(rig.asked[0].informative.rfind("3 selected meetings are still to go.", 0), 0U);
        rig.choose(item.button);
        EXPECT_EQ(rig.finishCurrent, item.finishCurrent);
        EXPECT_EQ(rig.bulkQuitting, item.quitting);
        EXPECT_TRUE(rig.quit->bulkQuitting());
        EXPECT_TRUE(rig.replies.empty()) << "the run goes on";
        ASSERT_TRUE(rig.bulkEnded);

        // The run ends: asked again as if no deletion ran, so the recording
        // question comes next.
        rig.bulkAction.reset();
        rig.bulkEnded();
        EXPECT_FALSE(rig.quit->bulkQuitting());
        EXPECT_EQ(rig.bulkQuitting, (std::vector<bool>{true, false}));
        ASSERT_EQ(rig.asked.size(), 2U);
        EXPECT_EQ(rig.asked[1], MeetingQuitAlert::recording(false));
        rig.choose("Keep Recording");
        EXPECT_EQ(rig.replies, std::vector<bool>{true});
        EXPECT_EQ(rig.decided, std::vector<bool>{true}) << "the held report dropped";
    }
}

TEST(MeetingQuitBulk, CancelAndTheEndsOfTheRunAfterTheQuestion) {
    // Cancel: nothing waits, the reading side is told.
    {
        Rig rig;
        rig.bulkAction = MeetingBulkAction::deleteAudio;
        // The action is still running with a count of 0, and the question is expected to say 1, in
        // the singular.
        rig.bulkRemaining = 0;
        rig.quit->meetingShouldTerminate();
        EXPECT_EQ(rig.asked[0].informative.rfind("1 selected meeting is still to go.", 0), 0U)
            << "at least one is left";
        rig.choose("Cancel");
        EXPECT_EQ(rig.replies, std::vector<bool>{false});
        EXPECT_EQ(rig.cancelled, 1);
        EXPECT_TRUE(rig.bulkQuitting.empty());
        EXPECT_EQ(rig.finishCurrent, 0);
    }
    // The run ends with nothing else open: the report dropped, the reply yes.
    {
        Rig rig;
        rig.bulkAction = MeetingBulkAction::deleteMeeting;
        rig.bulkRemaining = 2;
        rig.quit->meetingShouldTerminate();
        rig.choose("Finish Deleting");
        rig.bulkAction.reset();
        // Set after the answer, as a report that the run leaves behind while the quit is waiting
        // for it.
        rig.heldReport = MeetingBulkReportHold::Report{.title = "1 meeting was not deleted", .text = "In use."};
        // The reply comes directly out of this call; the main executor is not run in between.
        rig.bulkEnded();
        EXPECT_EQ(rig.replies, std::vector<bool>{true});
        EXPECT_EQ(rig.decided, std::vector<bool>{true});
        EXPECT_EQ(rig.asked.size(), 1U) << "the report not shown";
    }
    // The run ends, then the recording question is cancelled: the held
    // report shows.
    {
        Rig rig(FakeRecording::active());
        rig.bulkAction = MeetingBulkAction::deleteMeeting;
        rig.bulkRemaining = 2;
        rig.quit->meetingShouldTerminate();
        rig.choose("Quit Now");
        rig.bulkAction.reset();
        rig.heldReport = MeetingBulkReportHold::Report{.title = "1 meeting was not deleted", .text = "In use."};
        rig.bulkEnded();
        rig.choose("Cancel");
        EXPECT_EQ(rig.replies, std::vector<bool>{false});
        EXPECT_EQ(rig.decided, std::vector<bool>{false});
        // These are the bulk question, the recording question and the report, which is handed out
        // only because the quit was called off.
        ASSERT_EQ(rig.asked.size(), 3U);
        EXPECT_EQ(rig.asked[2], MeetingQuitAlert::report({.title = "1 meeting was not deleted", .text = "In use."}));
    }
    // The quit's side gone while the run ends or a question is open: the
    // quit still gets its yes.
    {
        Rig rig;
        rig.bulkAction = MeetingBulkAction::deleteMeeting;
        rig.quit->meetingShouldTerminate();
        rig.choose("Finish Deleting");
        // The callback outlives the quit that left it. It must not touch the dead object, and it
        // still has to reply, as the app was told later and would otherwise wait for ever.
        rig.quit.reset();
        rig.bulkEnded();
        EXPECT_EQ(rig.replies, std::vector<bool>{true});
    }
    {
        Rig rig(FakeRecording::active());
        rig.quit->meetingShouldTerminate();
        rig.quit.reset();
        // Index 2 is Cancel, yet the expected reply is yes: with the quit gone its answer is no
        // longer weighed.
        rig.answers.back()(2);
        rig.main->runUntilIdle();
        EXPECT_EQ(rig.replies, std::vector<bool>{true});
    }
}

TEST(MeetingQuitInstall, TheHooksAnswerThroughTheQuitAndACancelReachesTheReadingSide) {
    Rig rig(FakeRecording::active());
    AppHooks hooks = AppHooks::absent();
    int readingCancelled = 0;
    hooks.readingQuitCancelled = [&] { ++readingCancelled; };
    MeetingQuitParts parts = rig.parts();
    // Left empty so that the cancellation can only be counted through the hook set above.
    parts.quitCancelled = nullptr;
    // Held until the end of the test, since a quit that is gone answers yes and Cancel is expected
    // to give no.
    const std::shared_ptr<MeetingQuit> side = MeetingQuit::install(hooks, std::move(parts));
    EXPECT_EQ(hooks.meetingShouldTerminate(), TerminateReply::later);
    rig.choose("Cancel");
    EXPECT_EQ(readingCancelled, 1);
    EXPECT_EQ(rig.replies, std::vector<bool>{false});
}

// Finds the application-modal question box named `name` among the windows.
QMessageBox* shownBox(const std::string& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* const box = qobject_cast<QMessageBox*>(widget);
        // Hidden boxes are passed over, so one that was answered but not yet deleted is not taken
        // for the open one.
        if (box != nullptr && box->isVisible() && box->objectName().toStdString() == name) return box;
    }
    return nullptr;
}

// Covers a click, the default button and the escape button. Return has to give 0 and Escape 2, the
// indexes of Stop and Save and Cancel in the question's own list.
TEST(MeetingQuitBox, TheBoxOpensWithoutBlockingAndTheButtonChosenIsTheAnswer) {
    apptests::testApplication();
    const auto ask = MeetingQuit::liveAsk();
    const struct {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        std::size_t chosen;
    } cases[] = {
        {"Keep Recording", [](QMessageBox& box) { box.buttons()[1]->click(); }, 1},
        {"Return: Stop and Save", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, 0},
        {"Escape: Cancel", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, 2},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        std::optional<std::size_t> chosen;
        // The callback writes to a local of this pass through the loop, so it has to have run
        // before the pass ends; the wait further down sees to that.
        ask(MeetingQuitAlert::recording(false), [&](std::size_t button) { chosen = button; });
        EXPECT_FALSE(chosen) << "opened, not run";
        QMessageBox* const box = shownBox("meetingRecordingQuitAlert");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box->text().toStdString(), "A meeting is recording.");
        EXPECT_EQ(box->informativeText().toStdString(), childText);
        std::vector<std::string> titles;
        for (QAbstractButton* const button : box->buttons()) titles.push_back(button->text().toStdString());
        EXPECT_EQ(titles, (std::vector<std::string>{"Stop and Save", "Keep Recording", "Cancel"}));
        item.answer(*box);
        // Runs the event loop until the answer arrives, as the box may report it only after the
        // click or key press has returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return chosen.has_value(); }));
        EXPECT_EQ(chosen, item.chosen);
        // Waits for the box to go, otherwise the next row could find this one under the same name.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownBox("meetingRecordingQuitAlert") == nullptr; }));
    }
}

}  // namespace MeetingQuitTests
}  // namespace auren
