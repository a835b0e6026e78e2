/*
 * Checks the dialog that lists a meeting's saved screen snapshots with their recognised text,
 * first on records built by hand and then through a review window. The rig writes a record into
 * the session folder, clicks the window's button and pumps events until that button is enabled
 * again, after which the panel can be looked up. The record on disk is shared by test, window and
 * batch, so a test stores it before it opens the panel. The batch tests hold the recording lock or
 * the processing lease themselves to block the work, and one test runs real recognition on a
 * generated image.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/Window/ReviewScreenText.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ScreenTextPanel.hpp"
#include "AurenMeetingTests/Live/ScreenText/ScreenKeyframes.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"
#include "Review/Window/ReviewWindowFixture.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace ScreenTextPanelTests {

namespace fs = std::filesystem;

// Without `lines` the frame is unrecognised, while an empty list marks it recognised with no text;
// the progress counts depend on that difference. Each call takes a new UUID, so two frames with
// equal times still differ.
ScreenKeyframe keyframe(double start, double end, std::optional<std::vector<std::string>> lines = std::nullopt,
                        std::optional<ScreenDisplay> display = std::nullopt) {
    ScreenKeyframe frame{newUUIDString(), start, end};
    if (lines) {
        // Made before the loop, so that an empty list still leaves `frame.lines` set.
        frame.lines.emplace();
        for (const std::string& line : *lines) frame.lines->push_back({line, 0.1, 0.1, 0.5, 0.1, 0.9F});
    }
    // Stays unset by default, and a frame without a display gets a title with no display label.
    frame.display = display;
    return frame;
}

// The review rig with the word list's terms in the test's hands and the
// panel's controls at hand.
class ScreenRig : public apptests::ReviewWindowRig {
public:
    // Looked up at each call, so a test may replace it after the rig is built, even with a
    // function that throws.
    std::function<std::vector<std::string>()> terms = [] { return std::vector<std::string>{"budget"}; };

    ScreenRig() : ReviewWindowRig(false) {
        meeting.open();
        ReviewWindowServices made = services();
        // The process's environment, not the rig's clocked one: a batch's
        // work may still wait for the meeting's lease on a worker after a
        // test ends.
        made.env = testsupport::testEnv();
        // Holds the rig by pointer, not a copy of `terms`; a function assigned later is therefore
        // the one the window calls.
        made.knownTerms = [this] { return terms(); };
        // The environment and the word list are set before this call because the window receives
        // its services here.
        window = ReviewWindow::make("meeting-1", meeting.session, std::nullopt, made);
    }
    const fs::path& folder() { return session().state().session; }
    const std::string& id() { return session().state().snapshot.manifest.id; }
    // Compares the exact caption, which ends in the single ellipsis character and not in three
    // dots. The button is searched for anew on each call.
    QPushButton* screenButton() {
        for (auto* each : window->surface().window()->findChildren<QPushButton*>()) {
            if (each->text() == QStringLiteral("Screen Text\u2026")) return each;
        }
        return nullptr;
    }
    // Null while the window has no such child, which the tests use to show that no panel was
    // opened.
    ScreenTextPanel* panel() { return window->surface().window()->findChild<ScreenTextPanel*>(); }
    // Clicks the button and waits for the opening to end.
    void open() {
        screenButton()->click();
        // The button is enabled again after a failed opening as well as a good one, so callers
        // must check `panel()` themselves. A timeout here leaves just this function, not the test
        // that called it.
        ASSERT_TRUE(pumpUntil([&] { return screenButton()->isEnabled(); }));
    }
    void store(const ScreenContextRecord& record) {
        // Does nothing when the directories exist, so a test may store a second record over an
        // earlier one.
        fs::create_directories(ScreenContextStore::directory(folder()));
        ScreenContextStore::write(record, folder(), testsupport::testEnv());
    }
    // Frames start ten seconds apart and last five. Frame 2 runs from 20 to 25 and is the last one
    // with lines, so 3 of 12 count as recognised and nine are left for a batch.
    ScreenContextRecord twelveWithThreeRecognised() {
        ScreenContextRecord record{id()};
        for (int i = 0; i < 12; ++i) {
            record.frames.push_back(i < 3 ? keyframe(i * 10, i * 10 + 5, std::vector<std::string>{"line " + std::to_string(i)})
                                          : keyframe(i * 10, i * 10 + 5));
        }
        return record;
    }
};

TEST(ScreenTextPanel, TitlesShowStartAndEndWithTheDisplayOfATwoDisplayMeeting) {
    // Fractions of a second are cut off and minutes run on past the hour: 75.9 is 1 minute 15, and
    // 3700 is 61 times 60 plus 40, so 61:40. A negative time is shown as zero.
    EXPECT_EQ(ScreenTextPanel::time(75.9), "1:15");
    EXPECT_EQ(ScreenTextPanel::time(3700), "61:40");
    EXPECT_EQ(ScreenTextPanel::time(-3), "0:00");

    ScreenContextRecord one{"S"};
    one.frames = {keyframe(75.9, 3700)};
    EXPECT_EQ(ScreenTextPanel::titles(one), std::vector<std::string>{"1:15\u201361:40"});

    ScreenContextRecord two{"S"};
    // Two different displays in one record make each title carry its display's label after a
    // middle dot. The expected label is asked of the record itself, so a change of its wording
    // does not break this test.
    two.frames = {keyframe(75.9, 3700, std::nullopt, ScreenDisplay{7, 1, true}),
                  keyframe(80, 90, std::nullopt, ScreenDisplay{9, 2, false})};
    const std::vector<std::string> titles = ScreenTextPanel::titles(two);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "1:15\u201361:40 \u00b7 " + *two.displayLabel(two.frames[0]));
    EXPECT_EQ(titles[1], "1:20\u20131:30 \u00b7 " + *two.displayLabel(two.frames[1]));
}

TEST(ScreenTextPanel, ShowsLinesProgressAndCandidatesOfTheChosenFrame) {
    apptests::testApplication();
    ScreenContextRecord record{"S"};
    // Three frames with equal times: one with text, one with an empty list, one with no list.
    // Their titles cannot tell them apart, and two of the three count as recognised.
    record.frames = {keyframe(0, 5, std::vector<std::string>{"Quarterly budget", "Roadmap owners"}),
                     keyframe(0, 5, std::vector<std::string>{}), keyframe(0, 5)};
    ScreenTextPanel panel(record, std::vector<std::string>{"budget"}, nullptr, nullptr);
    ASSERT_EQ(panel.frames()->count(), 3) << "equal keyframes keep separate items";
    EXPECT_EQ(panel.windowTitle().toStdString(), "Screen Text \u2014 On-Device OCR");
    const std::string first = panel.text()->toPlainText().toStdString();
    // Searched for as one string, so the order of the two sections and the blank lines between
    // them are checked too.
    EXPECT_NE(first.find("Recognized lines\n\nQuarterly budget\nRoadmap owners\n\n"
                         "Candidates not in the word list (unverified)\n\n"),
              std::string::npos)
        << first;
    // The word occurs once among the frame's lines, so a first and a last occurrence at different
    // places mean that it is listed again as a candidate.
    EXPECT_NE(first.find("Quarterly"), first.rfind("Quarterly")) << "a candidate is listed: " << first;
    EXPECT_EQ(panel.progress()->text().toStdString(),
              "2 of 3 snapshots recognized; unfinished frames stay available for another batch.")
        << "a frame with an empty line list counts as recognised";
    EXPECT_TRUE(panel.recognizeButton()->isEnabled());

    panel.frames()->setCurrentIndex(2);
    // `setCurrentIndex` does not emit `activated`, the combo box's signal for a user's choice, so
    // the test asks for the frame itself.
    panel.showFrame(false);
    EXPECT_NE(panel.text()->toPlainText().indexOf(QStringLiteral("OCR is not available for this frame.")), -1);

    // With the unrecognised frame gone a batch has nothing to do, hence the disabled button below.
    // The missing word list takes away the candidates but not the recognised lines.
    record.frames.pop_back();
    ScreenTextPanel unreadable(record, std::nullopt, nullptr, nullptr);
    EXPECT_NE(unreadable.text()->toPlainText().indexOf(QStringLiteral(
                  "Candidates unavailable: the word list could not be read. Saved OCR is unaffected.")),
              -1);
    EXPECT_FALSE(unreadable.recognizeButton()->isEnabled()) << "every frame is recognised";
}

TEST(ScreenTextPanel, WithoutScreenContextTheWindowSaysSoAndShowsNoPanel) {
    ScreenRig rig;
    rig.open();
    // The cause is told by the window and not by an empty panel, and the button must be usable
    // again for another try.
    EXPECT_EQ(rig.window->problem(), "No screen snapshots were saved for this meeting.");
    EXPECT_EQ(rig.panel(), nullptr);
    EXPECT_TRUE(rig.screenButton()->isEnabled());

    // A damaged record is a read failure.
    fs::create_directories(ScreenContextStore::directory(rig.folder()));
    testsupport::writeFile(ScreenContextStore::directory(rig.folder()) / "context.json", "{not json");
    rig.open();
    // A damaged record gets a message of its own, so it cannot be mistaken for a meeting without
    // snapshots.
    EXPECT_EQ(rig.window->problem(), "Saved screen text could not be read.");
    EXPECT_EQ(rig.panel(), nullptr);
}

TEST(ScreenTextPanel, OpensOnceWithTheProgressAndSurvivesAnUnreadableWordList) {
    ScreenRig rig;
    // Stands for a word list that cannot be read. The panel must open all the same, with progress
    // and button as usual and just the candidates replaced by a notice.
    rig.terms = []() -> std::vector<std::string> { throw std::runtime_error("damaged"); };
    rig.store(rig.twelveWithThreeRecognised());
    rig.open();
    ScreenTextPanel* panel = rig.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->progress()->text().toStdString(),
              "3 of 12 snapshots recognized; unfinished frames stay available for another batch.");
    EXPECT_TRUE(panel->recognizeButton()->isEnabled());
    EXPECT_NE(panel->text()->toPlainText().indexOf(QStringLiteral("Candidates unavailable")), -1);

    // There is no result to wait for here, so pending work and events are drained and the panels
    // counted; a second one would show up as a child of the window.
    rig.screenButton()->click();
    rig.settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.window->surface().window()->findChildren<ScreenTextPanel*>().size(), 1)
        << "a second click while the panel shows does nothing";
}

TEST(ScreenTextPanel, ChoosingASnapshotSeeksOnlyAReadyPlayerAndKeepsItsPlayingState) {
    ScreenRig rig;
    ScreenContextRecord record{rig.id()};
    record.frames = {keyframe(10, 20), keyframe(42, 50)};
    rig.store(record);
    rig.open();
    ScreenTextPanel* panel = rig.panel();
    ASSERT_NE(panel, nullptr);
    // Acts as a user's pick: setting the index from code emits no `activated`, so the signal is
    // sent by hand. Settling afterwards lets the player's calls reach the recorded list.
    const auto choose = [&](int index) {
        panel->frames()->setCurrentIndex(index);
        Q_EMIT panel->frames()->activated(index);
        rig.settle();
    };
    ASSERT_TRUE(rig.playerReady());
    choose(1);
    // The target is the start of the chosen snapshot, which runs from 42 to 50.
    EXPECT_EQ(rig.engines.calls.back(), "seek 42");
    EXPECT_FALSE(rig.window->player().isPlaying()) << "a paused player stays paused";

    rig.window->player().play(0);
    rig.settle();
    ASSERT_TRUE(rig.window->player().isPlaying());
    choose(0);
    // Looked for in the complete list and not just at its end, because a player that plays on may
    // make further calls after the seek.
    EXPECT_NE(std::find(rig.engines.calls.begin(), rig.engines.calls.end(), "seek 10"), rig.engines.calls.end());
    EXPECT_TRUE(rig.window->player().isPlaying()) << "a playing player plays on from the snapshot";

    rig.window->player().invalidate();
    rig.settle();
    ASSERT_NE(rig.window->player().state(), ReviewPlayer::State::ready());
    // Taken after the invalidation has settled, so that calls it causes are not blamed on the
    // choice that follows.
    const std::size_t before = rig.engines.calls.size();
    choose(1);
    EXPECT_EQ(rig.engines.calls.size(), before) << "nothing moves while the player is not ready";
}

TEST(ScreenTextPanel, ABatchWhileRecordingOrWhileTheLeaseIsHeldCannotContinueAndChangesNothing) {
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "while recording" : "while the lease is held");
        ScreenRig rig;
        const ScreenContextRecord stored = rig.twelveWithThreeRecognised();
        rig.store(stored);
        rig.open();
        ScreenTextPanel* panel = rig.panel();
        ASSERT_NE(panel, nullptr);
        // Both variables live until the end of the loop body, so whichever is filled blocks the
        // meeting until after the stored record has been compared.
        std::shared_ptr<ProcessingLease> lease;
        UniqueFD writer;
        // One obstacle per round: the archive's lock stands for a running recording, the
        // processing lease for other work on the same meeting. Both must lead to the same message.
        if (recording) {
            writer = SessionArchive::acquireLock(rig.folder(), testsupport::testEnv());
        } else {
            lease = SessionArchive::acquireProcessingLease(rig.folder(), std::chrono::seconds(1),
                                                           testsupport::testEnv());
        }
        panel->recognizeButton()->click();
        // Checked before events are pumped, so the click itself has to disable the button and
        // change the text.
        EXPECT_FALSE(panel->recognizeButton()->isEnabled());
        EXPECT_EQ(panel->progress()->text().toStdString(), "Recognizing a bounded batch on this computer\u2026");
        ASSERT_TRUE(rig.pumpUntil(
            [&] { return panel->progress()->text() == QString::fromUtf8(ReviewScreenText::couldNotContinue); }));
        EXPECT_TRUE(panel->recognizeButton()->isEnabled());
        // Compares the complete record with the one stored at the start, so a partial result
        // written by the batch would be noticed.
        EXPECT_EQ(ScreenContextStore::read(rig.folder(), rig.id(), testsupport::testEnv()), stored);
        if (lease) lease->release();
    }
}

// White JPEG slides of one line of text each, made with ImageMagick.
std::string slide(const testsupport::TemporaryFolder& scratch, const std::string& text) {
    // The text doubles as the file name, so it must be valid as one.
    const fs::path path = scratch / (text + ".jpg");
    const std::vector<std::string> arguments{"-size", "900x300", "xc:white", "-font", "DejaVu-Sans", "-pointsize",
                                             "48", "-fill", "black", "-annotate", "+40+150", text, path.string()};
    // A failed conversion ends the test with an exception, so it is not taken for a failure of the
    // recognition.
    if (testsupport::ChildProcess::run("/usr/bin/convert", arguments) != 0) throw std::runtime_error("convert failed");
    return testsupport::readFile(path);
}

TEST(ScreenTextPanel, ARealBatchRecognisesEightMoreSnapshots) {
    ScreenRig rig;
    testsupport::TemporaryFolder scratch;
    // The image is made once and copied twelve times, so each snapshot holds the same text.
    std::vector<std::string> images(12, slide(scratch, "Quarterly budget review"));
    testsupport::storeScreenKeyframes(rig.folder(), rig.id(), images);
    ScreenContextRecord record = ScreenContextStore::read(rig.folder(), rig.id(), testsupport::testEnv()).value();
    record.captureID.reset();
    // Empty lists mark the first three frames as recognised without running the engine. These 3
    // and a batch of 8 give the 11 of 12 awaited below.
    for (int i = 0; i < 3; ++i) record.frames[static_cast<std::size_t>(i)].lines = std::vector<ScreenTextLine>{};
    rig.store(record);
    rig.open();
    ScreenTextPanel* panel = rig.panel();
    ASSERT_NE(panel, nullptr);
    // Frame 5 has no lines yet, so the text found at the end must come from the batch. The panel
    // has to refresh the frame on show without moving the choice.
    panel->frames()->setCurrentIndex(5);
    panel->recognizeButton()->click();
    // Eight real recognitions, under the sanitizers: they take far longer
    // than the rig's guard when every core is busy.
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::minutes(3), [&] {
        rig.settle();
        QCoreApplication::processEvents();
        return panel->progress()->text().startsWith(QStringLiteral("11 of 12"));
    })) << panel->progress()->text().toStdString();
    EXPECT_TRUE(panel->recognizeButton()->isEnabled());
    EXPECT_EQ(panel->frames()->currentIndex(), 5) << "the selection is kept";
    EXPECT_NE(panel->text()->toPlainText().indexOf(QStringLiteral("Quarterly")), -1)
        << panel->text()->toPlainText().toStdString();
}

TEST(ScreenTextPanel, ClosingThePanelDuringABatchCancelsIt) {
    ScreenRig rig;
    rig.store(rig.twelveWithThreeRecognised());
    rig.open();
    ScreenTextPanel* panel = rig.panel();
    ASSERT_NE(panel, nullptr);
    // The lease held keeps the batch waiting for it.
    const auto lease = SessionArchive::acquireProcessingLease(rig.folder(), std::chrono::seconds(1),
                                                              testsupport::testEnv());
    panel->recognizeButton()->click();
    // A QPointer becomes null when its object is destroyed, so the wait below ends with the
    // panel's deletion and not merely with its hiding.
    QPointer<ScreenTextPanel> closing(panel);
    panel->reject();
    ASSERT_TRUE(rig.pumpUntil([&] { return closing.isNull(); }));
    // Given back after the panel is gone, so a batch still waiting for the lease would now be free
    // to go on.
    lease->release();

    rig.open();
    ScreenTextPanel* next = rig.panel();
    ASSERT_NE(next, nullptr);
    // A late result of the first batch does not reach the new panel.
    for (int i = 0; i < 20; ++i) {
        // Something that must not happen cannot be waited for, so twenty rounds of events give a
        // late result its chance to arrive.
        rig.settle();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(next->progress()->text().toStdString(),
              "3 of 12 snapshots recognized; unfinished frames stay available for another batch.");
    EXPECT_TRUE(next->recognizeButton()->isEnabled());
}

}  // namespace ScreenTextPanelTests
}  // namespace auren
