/*
 * Drives the pane with clicks, key presses and slider moves, and checks how the reading player and
 * the voice preview share the sound. Each test builds a fresh Section, which puts a partly made
 * reading into the controller and then tells the pane that it is shown. Tests that need a reading
 * in the player first call playMaking, which starts it from the list. What follows is read from
 * the player, from the pane and from the held speakers, which record the rate they were given and
 * how often they were stopped. Results that arrive through the event loop are awaited with until;
 * the others are read at once.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Reading/Section/ReadingList.hpp"
#include "AurenApp/Reading/Section/ReadingPane.hpp"
#include "AurenApp/Reading/VoiceChoice/ReadingVoicePopup.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/Reading/Preview/VoicePreview.hpp"
#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"
#include "AurenContent/ReadingPlayback/ReadPart.hpp"
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"
#include "AurenAppModelTests/Reading/ReadingControllerHarness.hpp"
#include "Reading/ReadingPaneHarness.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReadingPanePlaybackTests {

namespace fs = std::filesystem;
using ReadingControllerHarness::Controller;

// The pane in a window of its own, a reading being made with three parts
// of 20 s each playing offline, and a preview whose system speakers the
// test holds.
struct Section : ReadingPaneHarness::ShownPane {
    UUID making;
    // Bound by reference to the preview's own list, so a speaker made later in a test appears here
    // without being fetched again.
    std::vector<std::shared_ptr<ReadingPaneHarness::HeldSpeaker>>& speakers;

    Section() : ShownPane({.heldPreview = true}), speakers(held->speakers) {
        // The reading has to be in the controller before sectionDidShow, so that the pane finds it
        // when it is shown.
        making = ReadingPlaybackHarness::beingMade(controller, "Editor", {0, 1, 2}, 3, 20);
        pane->sectionDidShow();
    }
    void playMaking() {
        // Space goes to the table and plays the selected reading, so the selection has to come
        // first.
        pane->list().select(making);
        QTest::keyClick(pane->list().table(), Qt::Key_Space);
        ASSERT_TRUE(until([&] { return player->entryID() == making && player->isPlaying(); }));
    }
    std::string previewTitle() const { return pane->previewButton()->text().toStdString(); }
};

TEST(ReadingPanePlayback, PreviewPausesTheReadingAndRestartsAtANewSpeed) {
    Section section;
    section.playMaking();
    section.pane->previewButton()->click();
    EXPECT_FALSE(section.player->isPlaying()) << "the reading pauses for the sample";
    ASSERT_EQ(section.speakers.size(), 1U);
    EXPECT_EQ(section.previewTitle(), ReadingPane::stopTitle);

    // Moving the slider during the sample starts it again at the new speed.
    const std::optional<float> before = section.speakers.back()->spoken->rate;
    // QSlider signals a change only when the value differs, so 13 has to be another value than the
    // one the slider already had.
    section.pane->speedSlider()->setValue(13);
    ASSERT_EQ(section.speakers.size(), 2U);
    // The first speaker is stopped once before the second one counts, so two samples never sound
    // together.
    EXPECT_EQ(section.speakers.front()->stops, 1);
    EXPECT_NE(section.speakers.back()->spoken->rate, before);

    // Stop ends the sample; the reading stays paused.
    section.pane->previewButton()->click();
    // Stops are counted per speaker: the second one has its own single stop, and the first one's
    // is not added to it.
    EXPECT_EQ(section.speakers.back()->stops, 1);
    EXPECT_EQ(section.previewTitle(), ReadingPane::previewTitle);
    EXPECT_FALSE(section.player->isPlaying());
    // Paused is not unloaded: the player still holds the reading, so it can go on from there.
    EXPECT_EQ(section.player->entryID(), section.making);
}

TEST(ReadingPanePlayback, AChangeOfThePreferencesResetsVoiceAndSpeed) {
    Section section;
    // Speed and voice are both moved away from their defaults first. Only the voice is then
    // changed in the preferences, yet the speed falls back to 1.0 as well.
    section.pane->speedSlider()->setValue(8);
    section.pane->voicePopup()->onChoose(std::string("espeak-ng:fr"));
    EXPECT_EQ(section.pane->chosenVoice(), "espeak-ng:fr");
    section.controller.controller->preferences().setVoice(std::string("espeak-ng:de"));
    EXPECT_EQ(section.pane->chosenVoice(), "espeak-ng:de");
    EXPECT_EQ(section.pane->speed(), 1.0);
}

TEST(ReadingPanePlayback, RightArrowSkipsOnInTheLoadedReading) {
    Section section;
    section.playMaking();
    QTest::keyClick(section.pane->list().table(), Qt::Key_Right);
    // The parts' playback tells its new place once it has moved there.
    EXPECT_TRUE(section.until([&] { return section.player->position()->current >= 15.0; }));
    // One step back from just past 15 s lands below 15 s. A second step would go below zero and is
    // held at 0, and playback goes on through all three skips.
    QTest::keyClick(section.pane->list().table(), Qt::Key_Left);
    EXPECT_TRUE(section.until([&] { return section.player->position()->current < 15.0; }));
    QTest::keyClick(section.pane->list().table(), Qt::Key_Left);
    EXPECT_TRUE(section.until([&] { return section.player->position()->current == 0; })) << "before the start is the start";
    EXPECT_TRUE(section.player->isPlaying());
}

TEST(ReadingPanePlayback, ClosingTheMainWindowStopsPlaybackUnlessItPlaysWithout) {
    for (const bool playsWithout : {false, true}) {
        SCOPED_TRACE(playsWithout ? "read aloud" : "from the list");
        Section section;
        // Set before the window closes, because the answer decides whether the player lets go of
        // its reading.
        section.pane->playsWithoutWindow = [playsWithout](const UUID&) { return playsWithout; };
        section.playMaking();
        section.window.close();
        // Lets work posted by the close run before the player is asked what it still holds.
        QApplication::processEvents();
        EXPECT_EQ(section.player->entryID().has_value(), playsWithout);
    }
}

}  // namespace ReadingPanePlaybackTests
}  // namespace auren
