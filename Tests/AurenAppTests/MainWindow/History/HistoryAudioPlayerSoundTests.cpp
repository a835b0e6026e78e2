/*
 * Plays real recordings through the history player and checks its position, its state and how
 * often it reports a change. KeptHistory writes a tone of a chosen length and gives the path of
 * its file; CountedPlayer owns the player and counts its onChange calls. A first toggle opens and
 * starts a sound, and another toggle with the same id pauses or resumes it. Ticks arrive through
 * the event loop, so the tests wait with functions that keep it running.
 */
#include <QTest>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/History/HistoryAudioPlayer.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "MainWindow/History/HistoryAudioFixture.hpp"
#include "MainWindow/History/HistoryFixtures.hpp"

namespace auren {
namespace HistoryAudioPlayerSoundTests {

using apptests::dictation;
using apptests::eventsUntil;
using apptests::KeptHistory;

// A player on the private sound server, its changes counted.
struct CountedPlayer {
    // Declared before the player so that the application and the sound server exist when it is
    // constructed. Qt's audio stays with the server it reaches first, so a later start would be
    // too late.
    bool ready = (apptests::testApplication(), apptests::historySoundServer(), true);
    HistoryAudioPlayer player;
    int changes = 0;

    CountedPlayer() {
        player.onChange = [this] { ++changes; };
    }
    // Toggles a sound that opens a file.
    void open(const UUID& id, const std::filesystem::path& url) {
        // Lives for this one toggle, so leaks from the rest of the test are still reported.
        const apptests::MediaOpenLeaks ignored;
        player.toggle(id, url);
    }
};

TEST(HistoryAudioPlayerSound, PausesAndResumesAtTheSamePosition) {
    KeptHistory history;
    // Longer than the minute eventsUntil may wait, so the sound does not run out during a single
    // slow wait.
    const DictationRecord record = history.keep(dictation("A long one"), 75);
    CountedPlayer counted;
    counted.open(record.id, *history.audioURL(record));
    EXPECT_EQ(counted.changes, 2) << "a new sound: the stop, then the start";
    EXPECT_TRUE(counted.player.ticking());
    ASSERT_TRUE(eventsUntil([&] { return counted.player.currentTime() > 0.5; }));
    EXPECT_NEAR(counted.player.duration(), 75, 0.5);
    EXPECT_GT(counted.changes, 2) << "no ticks while it played";

    // Starts the count again, so that the 1 expected next is the pause alone, without the ticks
    // before it.
    counted.changes = 0;
    counted.player.toggle(record.id, *history.audioURL(record));
    EXPECT_EQ(counted.changes, 1);
    EXPECT_FALSE(counted.player.isPlaying());
    EXPECT_FALSE(counted.player.ticking());
    const double paused = counted.player.currentTime();
    // Keeps the event loop running, so a ticker still active would get its chance to raise the
    // count.
    QTest::qWait(300);
    EXPECT_EQ(counted.changes, 1) << "a tick reached a paused player";
    EXPECT_NEAR(counted.player.currentTime(), paused, 0.05);

    counted.player.toggle(record.id, *history.audioURL(record));
    EXPECT_TRUE(counted.player.isPlaying());
    EXPECT_GE(counted.player.currentTime(), paused - 0.05);
    ASSERT_TRUE(eventsUntil([&] { return counted.player.currentTime() > paused + 0.3; }));
    // The check above sets only a lower limit; this one catches a jump far ahead, which would pass
    // it too.
    EXPECT_LT(counted.player.currentTime(), paused + 10) << "it did not resume where it paused";
    counted.player.stop();
}

TEST(HistoryAudioPlayerSound, TheEndStopsAtTheStartWithOneMoreChange) {
    KeptHistory history;
    const DictationRecord record = history.keep(dictation("A short one"), 1);
    CountedPlayer counted;
    counted.open(record.id, *history.audioURL(record));
    // The ticker stopping is the sign of the end, as nothing here calls stop() or toggles a pause.
    ASSERT_TRUE(eventsUntil([&] { return !counted.player.ticking(); }));
    const int atEnd = counted.changes;
    EXPECT_FALSE(counted.player.isPlaying());
    EXPECT_EQ(counted.player.currentTime(), 0);
    // Unlike stop(), reaching the end keeps the id and the sound, so the same dictation can be
    // played again.
    EXPECT_EQ(counted.player.id(), record.id);
    EXPECT_TRUE(counted.player.hasSound());
    QTest::qWait(300);
    EXPECT_EQ(counted.changes, atEnd) << "the ticker ran on after the end";
    // Playing again starts from the beginning.
    counted.player.toggle(record.id, *history.audioURL(record));
    EXPECT_TRUE(counted.player.isPlaying());
    counted.player.stop();
}

TEST(HistoryAudioPlayerSound, AnotherDictationStopsTheFirstThenStarts) {
    KeptHistory history;
    const DictationRecord first = history.keep(dictation("First"), 5);
    const DictationRecord second = history.keep(dictation("Second"), 5);
    CountedPlayer counted;
    counted.open(first.id, *history.audioURL(first));
    ASSERT_TRUE(eventsUntil([&] { return counted.player.currentTime() > 0.2; }));
    std::vector<std::optional<UUID>> seen;
    // Takes the place of the counter and notes the id at each report. That shows the order: no id
    // while the first sound is stopped, then the id of the second.
    counted.player.onChange = [&] { seen.push_back(counted.player.id()); };
    counted.open(second.id, *history.audioURL(second));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::nullopt);
    EXPECT_EQ(seen[1], second.id);
    EXPECT_TRUE(counted.player.isPlaying());
    counted.player.stop();
}

TEST(HistoryAudioPlayerSound, StopWhenIdleStillReports) {
    CountedPlayer counted;
    counted.player.stop();
    EXPECT_EQ(counted.changes, 1);
    EXPECT_FALSE(counted.player.id().has_value());
}

TEST(HistoryAudioPlayerSound, AMissingOrDamagedFileFailsWithASentence) {
    testsupport::TemporaryFolder folder;
    CountedPlayer counted;
    const UUID missing = UUID::random();
    // The call has to throw. Reaching the line after it records a failure, and the state checked
    // below must be that of a player that never had a sound.
    try {
        counted.player.toggle(missing, folder.path() / "gone.m4a");
        ADD_FAILURE() << "a missing file played";
    } catch (const AurenError& error) {
        EXPECT_EQ(std::string(error.what()), "The audio file gone.m4a could not be opened.");
    }
    EXPECT_FALSE(counted.player.hasSound());
    EXPECT_FALSE(counted.player.id().has_value());

    const std::filesystem::path damaged = folder.path() / "damaged.m4a";
    // The temporary stream closes at the end of this statement, so all 4096 bytes are written
    // before the player opens the file.
    std::ofstream(damaged) << std::string(4096, 'x');
    try {
        counted.player.toggle(UUID::random(), damaged);
        ADD_FAILURE() << "a damaged file played";
    } catch (const AurenError& error) {
        EXPECT_EQ(std::string(error.what()), "The audio file damaged.m4a is damaged.");
    }
    // This file exists, unlike the first, so the failure comes later, yet it must leave no sound
    // and no running ticker behind.
    EXPECT_FALSE(counted.player.hasSound());
    EXPECT_FALSE(counted.player.ticking());
}

}  // namespace HistoryAudioPlayerSoundTests
}  // namespace auren
