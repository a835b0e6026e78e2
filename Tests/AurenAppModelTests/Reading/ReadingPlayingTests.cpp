/*
 * Checks when a reading can be heard before it is finished. The first test drives the part feeds
 * directly: adding a part opens a feed for the reading, and its ending closes that feed with a
 * matching end. The others go through the controller with an offline player, where play() uses the
 * parts of a reading being made if the first one is there and otherwise turns to the finished
 * file. The count of file opens shows which way was tried.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"
#include "AurenContent/ReadingPlayback/ReadPart.hpp"
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "ReadingControllerHarness.hpp"
#include "ReadingPlaybackHarness.hpp"

namespace auren {
namespace ReadingPlayingTests {

using namespace ReadingControllerHarness;
using State = ReadingEntry::State;
using End = ReadingPartFeed::End;

TEST(ReadingPlaying, aFeedEndsAsItsReadingEnded) {
    struct Case {
        std::string name;
        std::optional<State> state;
        std::optional<std::string> message;
        End end;
    };
    // A missing state stands for an entry that no longer exists, which ends the feed like a stop.
    // A failure without a message gets a fixed text, so the listener still has a reason to show.
    const std::vector<Case> cases = {
        {"done", State::done, std::nullopt, End::finished()},
        {"failed with its message", State::failed, "The disk is full.", End::failed("The disk is full.")},
        {"failed without one", State::failed, std::nullopt, End::failed("Making it failed.")},
        {"stopped", State::stopped, std::nullopt, End::stopped()},
        {"deleted meanwhile", std::nullopt, std::nullopt, End::stopped()},
    };
    for (const Case& each : cases) {
        ReadingPartFeeds feeds;
        std::vector<UUID> made;
        feeds.onPartMade = [&](const UUID& id) { made.push_back(id); };
        const UUID id = UUID::random();
        feeds.add(ReadingMadePart{0, 2, "/parts/1.caf", 1.0, 0}, id);
        // Fetched before the ending: ended() drops the feed from `feeds`, but whoever already
        // holds it can still read how it ended.
        const auto feed = feeds.feed(id);
        ASSERT_TRUE(feed);
        std::optional<ReadingEntry> entry;
        if (each.state) {
            entry = entryAt("Reading", 1, *each.state);
            entry->message = each.message;
        }
        feeds.ended(id, entry);
        EXPECT_EQ(feed->end(), each.end) << each.name;
        EXPECT_EQ(feeds.feed(id), nullptr) << each.name;
        // One id for the one part added: the ending itself is not told as a new part.
        EXPECT_EQ(made, std::vector<UUID>{id}) << each.name;
    }
}

// A controller whose readings are made by the script and a player that
// plays parts offline and never opens a finished file.
struct Playing {
    Controller reading;
    std::shared_ptr<ReadingPlayer> player;
    int fileOpens = 0;

    Playing() {
        reading.launch();
        // Counts the attempt before it throws, so a test can tell a refused play from a file that
        // failed to open.
        player = ReadingPlaybackHarness::offlinePlayer(reading.loop, [this](UniqueFD fd) -> OpenedPlayback {
            ++fileOpens;
            return ReadingPlaybackHarness::noFinishedFile(std::move(fd));
        });
    }
    ~Playing() {
        // Unloading comes first, and the loop then runs dry so that work left on it is done while
        // the player and controller still exist.
        player->unload();
        reading.loop.main->runUntilIdle();
    }
    // A reading being made, with the parts `made` (indices) of three.
    UUID rendering(const std::vector<int>& made) { return ReadingPlaybackHarness::beingMade(reading, "Editor", made); }
    bool play(const UUID& id, std::optional<double> from) {
        return reading.loop.run(reading.controller->play(id, from, player)).get();
    }
};

TEST(ReadingPlaying, aReadingBeingMadePlaysFromItsFirstPartOnceItIsMade) {
    Playing playing;
    const UUID id = playing.rendering({0, 1, 2});
    EXPECT_TRUE(playing.reading.controller->canPlay(id));
    // The three parts last one second each, so 120 s lies far beyond them. Playback still starts
    // at part 0: the requested position does not pick the part.
    EXPECT_TRUE(playing.play(id, 120.0));
    EXPECT_TRUE(playing.player->playsParts());
    EXPECT_EQ(playing.player->entryID(), id);
    ASSERT_TRUE(playing.player->position());
    EXPECT_EQ(playing.player->position()->current, 0);
    EXPECT_EQ(playing.fileOpens, 0);
}

TEST(ReadingPlaying, aReadingWithoutItsFirstPartOrNotBeingMadeGoesToItsFinishedFile) {
    for (const State state : {State::rendering, State::queued, State::failed, State::stopped}) {
        Playing playing;
        // Index 1 is the second part. With the first missing, even the reading that stays in
        // rendering cannot be played.
        UUID id = playing.rendering({1});
        auto& runs = playing.reading.making->runs;
        if (state == State::queued) {
            // The first reading occupies the making, so this one stays queued; it is the one
            // checked from here on.
            id = playing.reading.add("Waiting");
        } else if (state == State::failed) {
            runs.at(id).fail(std::make_exception_ptr(AurenError::io("The disk is full.")));
        } else if (state == State::stopped) {
            playing.reading.controller->queue().stop(id);
        }
        // Failing and stopping take effect through the loop, so the state has to be awaited; for
        // rendering it already holds.
        ASSERT_TRUE(playing.reading.loop.pumpUntil([&] { return playing.reading.controller->entry(id)->state == state; }));
        EXPECT_FALSE(playing.reading.controller->canPlay(id));
        // Only a done reading's verified file would open: none here.
        EXPECT_FALSE(playing.play(id, 5.0));
        EXPECT_FALSE(playing.player->playsParts());
        EXPECT_EQ(playing.fileOpens, 0);
    }
}

}  // namespace ReadingPlayingTests
}  // namespace auren
