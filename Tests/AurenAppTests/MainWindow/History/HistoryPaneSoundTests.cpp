/*
 * Checks how the history pane plays a dictation's sound, with a real audio file and player behind
 * it. The rig keeps two dictations in a history folder, gives the owner the path of the one
 * recording and pushes both records into a shown pane. The tests then select rows, press Space or
 * the play button, and compare the player's state with the time and button texts of the detail
 * view.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/History/HistoryAudioPlayer.hpp"
#include "AurenApp/MainWindow/History/HistoryDetailView.hpp"
#include "AurenApp/MainWindow/History/HistoryPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "MainWindow/History/HistoryAudioFixture.hpp"
#include "MainWindow/History/HistoryPaneHarness.hpp"

namespace auren {
namespace HistoryPaneSoundTests {

using apptests::dictation;
using apptests::eventsUntil;
using apptests::historyDate;
using apptests::KeptHistory;
using apptests::ShownPane;

// A pane over a real history folder: a 75 s dictation with its audio and,
// newer, one kept without audio.
struct PaneWithAudio {
    // Must stay the first member: the application and the sound server are set up before the
    // history and the pane are built.
    bool soundReady = (apptests::testApplication(), apptests::historySoundServer(), true);
    KeptHistory history;
    DictationRecord spoken;
    DictationRecord silent;
    ShownPane shown;

    PaneWithAudio() {
        spoken = history.keep(dictation("With audio", "Notes", std::nullopt, historyDate(2026, 3, 5, 10, 0)), 75);
        silent = history.keepText(dictation("Without audio", "Notes", std::nullopt, historyDate(2026, 3, 5, 11, 0)));
        shown.owner.audio[spoken.id] = *history.audioURL(spoken);
        // Read back after both dictations are kept, so the pane lists what the folder holds.
        shown.records = history.records();
        shown.push();
    }

    std::string position() const { return shown.pane->detail()->audioTime()->text().toStdString(); }
};

TEST(HistoryPaneSound, ShowsTheLengthPlaysAndStopsWhenAnotherIsSelected) {
    PaneWithAudio rig;
    ASSERT_TRUE(rig.spoken.audio.has_value());
    EXPECT_NEAR(rig.spoken.audio->seconds, 75, 0.1);

    // Space on a dictation without audio is left to the table.
    rig.shown.select("Without audio");
    EXPECT_TRUE(rig.shown.pane->detail()->audioRow()->isHidden());
    QTest::keyClick(rig.shown.pane->table(), Qt::Key_Space);
    EXPECT_FALSE(rig.shown.pane->player().hasSound());

    rig.shown.select("With audio");
    EXPECT_EQ(rig.position(), "0:00 / 1:15");
    EXPECT_EQ(rig.shown.pane->detail()->playButton()->text().toStdString(), "Play");
    {
        // The inner scope ends the guard with the key press that starts playback; the checks after
        // it run without it.
        const apptests::MediaOpenLeaks ignored;
        QTest::keyClick(rig.shown.pane->table(), Qt::Key_Space);
    }
    EXPECT_TRUE(rig.shown.pane->player().isPlaying());
    EXPECT_EQ(rig.shown.pane->detail()->playButton()->text().toStdString(), "Pause");
    // `rfind` from position 0 is a "starts with" test. Waiting on the elapsed part alone lets the
    // next line check that the total is still 1:15, the 75 s of the recording.
    ASSERT_TRUE(eventsUntil([&] { return rig.position().rfind("0:01 / ", 0) == 0; })) << rig.position();
    EXPECT_EQ(rig.position(), "0:01 / 1:15");

    rig.shown.select("Without audio");
    EXPECT_FALSE(rig.shown.pane->player().hasSound());
    // Coming back shows the start again: playback does not resume at the second it had reached.
    rig.shown.select("With audio");
    EXPECT_EQ(rig.position(), "0:00 / 1:15");
    {
        const apptests::MediaOpenLeaks ignored;
        QTest::mouseClick(rig.shown.pane->detail()->playButton(), Qt::LeftButton);
    }
    EXPECT_TRUE(rig.shown.pane->player().isPlaying());
    // Leaving the section stops the sound.
    rig.shown.pane->sectionDidHide();
    EXPECT_FALSE(rig.shown.pane->player().hasSound());
    EXPECT_EQ(rig.position(), "0:00 / 1:15");
    EXPECT_EQ(rig.shown.pane->detail()->playButton()->text().toStdString(), "Play");
}

TEST(HistoryPaneSound, AudioDeletedBehindTheListIsNoLongerOnThisComputer) {
    PaneWithAudio rig;
    std::filesystem::remove(*rig.history.audioURL(rig.spoken));
    // The record still says it has audio, but the owner now finds no path for it. The newer
    // dictation was selected at the push, so selecting this one makes the pane ask after the
    // deletion.
    rig.shown.owner.audio.clear();
    rig.shown.select("With audio");
    EXPECT_EQ(rig.position(), "The audio is no longer on this computer.");
    EXPECT_TRUE(rig.shown.pane->detail()->playButton()->isHidden());
    EXPECT_FALSE(rig.shown.pane->togglePlay());
    rig.shown.pane->runAgain();
    EXPECT_TRUE(rig.shown.owner.reruns.empty());
}

}  // namespace HistoryPaneSoundTests
}  // namespace auren
