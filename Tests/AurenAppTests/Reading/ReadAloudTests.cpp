/*
 * Checks read-aloud's queue, notices, stored setting and shortcut without a speech engine or a
 * sound device. A fake Reading list holds entries and part feeds that the tests change directly,
 * while a real player renders offline. A press reads the selection and adds a reading; the tests
 * then set its state, add a part and report progress or an end, and read-aloud decides what plays
 * next. Callbacks and player work go through the main loop, so the tests run it before they look
 * at the result.
 */
#include "AurenApp/Reading/ReadAloud.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <exception>
#include <filesystem>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"
#include "AurenContent/ReadingPlayback/ReadPart.hpp"
#include "AurenContent/ReadingPlayback/ReadingPartFeed.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenDesktop/Selection/SelectedTextError.hpp"
#include "AurenAppModelTests/Reading/ReadingListHarness.hpp"
#include "AurenAppModelTests/Reading/ReadingPlaybackHarness.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReadAloudTests {

using namespace ReadingListHarness;
using State = ReadingEntry::State;
using Notice = std::pair<std::string, std::string>;

// The throw happens inside the coroutine, so the refusal arrives through the task, as a failed
// save would, and not out of the call to add.
Task<UUID> aloudAdded(UUID id, std::optional<std::string> refusal) {
    if (refusal) throw AurenError::io(*refusal);
    co_return id;
}
Task<bool> aloudAnswer(bool answer) { co_return answer; }
Task<bool> aloudThrown(std::exception_ptr error) {
    std::rethrow_exception(error);
    // Never reached, but it makes the function a coroutine; without it the error would be thrown
    // straight at the caller instead of being carried by the task.
    co_return false;
}
Task<UniqueFD> aloudNoFile() { co_return UniqueFD(); }

// The Reading list as read-aloud sees it, its entries and their made parts
// set by the test.
struct FakeList final : ReadAloudList {
    // Entries and feeds are filled together under the same id, and lookups in feeds rely on that:
    // at() throws for an id without a feed.
    std::unordered_map<UUID, ReadingEntry> entries;
    std::unordered_map<UUID, std::shared_ptr<ReadingPartFeed>> feeds;
    // Ids in the order they were added; press compares its size before and after to see whether a
    // reading was added.
    std::vector<UUID> added;
    // When set, add stores nothing and its task fails with this message.
    std::optional<std::string> refusal;
    // Makes play answer false even for a reading that canPlay accepts, as when the audio has gone
    // from the disk.
    bool missingFile = false;

    std::optional<ReadingEntry> entry(const UUID& id) const override {
        const auto found = entries.find(id);
        if (found == entries.end()) return std::nullopt;
        return found->second;
    }
    Task<UUID> add(ReadingSource source, std::optional<std::string> voice, double speed,
                   std::optional<ReadableDocument> document) override {
        const UUID id = UUID::random();
        if (!refusal) {
            // The fixed date keeps entries alike from run to run.
            ReadingEntry made = ReadingEntry::make(id, dateFromUnixSeconds(978'307'200), source, voice, speed);
            // The document's own title wins; a document without one, or no document, falls back to
            // the source's label.
            made.title = document && document->title ? *document->title : source.label();
            made.state = State::queued;
            entries.insert_or_assign(id, made);
            feeds.insert_or_assign(id, std::make_shared<ReadingPartFeed>());
            added.push_back(id);
        }
        return aloudAdded(id, refusal);
    }
    // A finished reading can play, and one still rendering can once its feed has a part in order.
    // Queued, failed and stopped readings cannot, nor can an unknown id. The feed is looked up
    // just for the rendering state.
    bool canPlay(const UUID& id) const override {
        const auto found = entries.find(id);
        if (found == entries.end()) return false;
        if (found->second.state == State::done) return true;
        return found->second.state == State::rendering && feeds.at(id)->madeInOrder() > 0;
    }
    // Three outcomes reach read-aloud through the task: false when there is nothing to play, an
    // error when the player throws, and true once the player took the feed. The start position is
    // ignored, and the file opener yields an empty descriptor, so sound has to come from the
    // feed's parts.
    Task<bool> play(UUID id, std::optional<double>, std::shared_ptr<ReadingPlayer> player) override {
        if (missingFile || !entries.contains(id)) return aloudAnswer(false);
        try {
            player->play(id, feeds.at(id), [] { return aloudNoFile(); });
        } catch (...) {
            return aloudThrown(std::current_exception());
        }
        return aloudAnswer(true);
    }
};

// A ReadAloud over the fake list and a real reading player that renders
// offline; the selection and the notices are the test's.
struct Aloud {
    // Members are destroyed in reverse order, so the loop and the scratch folder outlive the
    // player and read-aloud that use them.
    MainLoop loop;
    ScratchHome home;
    std::shared_ptr<FakeList> list = std::make_shared<FakeList>();
    // Stays null until the player makes its output, which is why playToEnd checks it before
    // rendering.
    std::shared_ptr<EngineSegmentOutput> output;
    std::shared_ptr<ReadingPlayer> player;
    std::shared_ptr<ReadAloud> readAloud;
    std::vector<Notice> notices;
    // Looked up at each press, so a test can replace it between presses.
    std::function<SelectedText()> selection = [] { return SelectedText{"Hello from the test.", "Notes"}; };
    int registrations = 0;
    int changes = 0;

    // Every call opens the same stored settings anew, so a test can check what was really written
    // and not just what read-aloud remembers.
    UserDefaults defaults() const { return UserDefaults(home.path / "config", testsupport::testEnv()); }

    Aloud() {
        // This callback and those below capture this, so an Aloud has to stay where it was
        // constructed.
        player = ReadingPlaybackHarness::offlinePlayer(
            loop, ReadingPlaybackHarness::noFinishedFile,
            [this](const std::shared_ptr<EngineSegmentOutput>& made) { output = made; });
        readAloud = ReadAloud::make(ReadAloud::Request{
            .main = loop.main,
            .readings = list,
            .player = player,
            .defaults = defaults(),
            .preferences = ReadingPreferences(ReadingPreferences::Request{
                .defaults = defaults(),
                .home = home.path.string(),
                .musicFolder = [] { return std::optional<std::string>(); },
            }),
            // A chord that is kept but never grabbed.
            .registerChord =
                [this](std::function<void()> onPress) {
                    // Counts attempts to register, which lets tests tell a chord that was kept
                    // from one registered again.
                    ++registrations;
                    return std::make_unique<ChordHotkey>(ChordHotkey::Request{
                        .chord = ChordHotkey::readSelection(),
                        .onPress = std::move(onPress),
                        .executor = loop.main,
                        .env = testsupport::testEnv(),
                        .display = std::string(),
                    });
                },
            .readSelection = [this] { return selection(); },
            .notify = [this](const std::string& title, const std::string& text) { notices.emplace_back(title, text); },
        });
        readAloud->onChange = [this] { ++changes; };
    }
    ~Aloud() {
        // Read-aloud lets go first, then the player unloads, and the work this queued is run while
        // the members it may touch still exist.
        readAloud.reset();
        player->unload();
        loop.main->runUntilIdle();
    }

    // Presses the chord; the reading it added, once added.
    std::optional<UUID> press() {
        // Nothing is returned when the selection could not be read or the list refused it, since
        // the count of added readings is then unchanged.
        const std::size_t before = list->added.size();
        readAloud->pressed();
        loop.main->runUntilIdle();
        if (list->added.size() == before) return std::nullopt;
        return list->added.back();
    }
    // The reading is being made and its first part is made.
    void partMade(const UUID& id) {
        // State and part are both set before read-aloud is told, because canPlay needs the two
        // together; told earlier, it would find nothing to play.
        list->entries.at(id).state = State::rendering;
        const std::string part = ReadingPlaybackHarness::silentPart(home.path, id.uuidString());
        list->feeds.at(id)->add(ReadingMadePart{0, 1, part, 1.0, 0});
        readAloud->readingProgressed(id);
        loop.main->runUntilIdle();
    }
    // The part is made and the reading plays.
    void plays(const UUID& id) {
        // Use this when the player is free. Behind another reading the wait would time out;
        // partMade alone fits there. A failed assertion leaves just this helper, and the calling
        // test goes on.
        partMade(id);
        ASSERT_TRUE(loop.pumpUntil([&] { return player->entryID() == id; }));
    }
    // The loaded reading heard to its end, then its making finished.
    void playToEnd(const UUID& id) {
        ASSERT_EQ(player->entryID(), id);
        // Nothing plays in real time here: each turn of the loop pulls 4800 frames from the
        // output. The feed is still open, so at the end of its last part the player waits for
        // more, and waiting within 0.01 of the duration means all of it was heard.
        ASSERT_TRUE(loop.pumpUntil([&] {
            try {
                if (output) (void)output->renderOffline(4800);
            } catch (const AurenError&) {
                // Nothing scheduled yet.
            }
            const auto position = player->position();
            return player->isWaiting() && position && position->current >= position->duration - 0.01;
        }));
        list->entries.at(id).state = State::done;
        // Closing the feed tells the player that no further part comes, so it can let the reading
        // go instead of waiting.
        list->feeds.at(id)->finish(ReadingPartFeed::End::finished());
        readAloud->readingEnded(id);
        // The id may turn empty or already be that of the next reading; both count as the end of
        // this one. The last run of the loop lets the queue move on.
        ASSERT_TRUE(loop.pumpUntil([&] { return player->entryID() != id; }));
        loop.main->runUntilIdle();
    }
    // Another reading of the list, loaded and playing on the shared player.
    UUID playOther() {
        // Goes straight to the player, so this id is never entered in the list and read-aloud did
        // not ask for it.
        const UUID other = UUID::random();
        auto feed = std::make_shared<ReadingPartFeed>();
        feed->add(ReadingMadePart{0, 1, ReadingPlaybackHarness::silentPart(home.path, "other"), 1.0, 0});
        player->play(other, feed, [] { return aloudNoFile(); });
        // An expectation and not an assertion, since a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(loop.pumpUntil([&] { return player->isPlaying(); }));
        loop.main->runUntilIdle();
        return other;
    }
};

TEST(ReadAloud, APressAddsTheSelectionAndPlaysItOnceItsFirstPartIsMade) {
    Aloud aloud;
    const std::optional<UUID> id = aloud.press();
    ASSERT_TRUE(id);
    // The notice appears at the press, before any audio is made, and its text is the selection
    // itself.
    EXPECT_EQ(aloud.notices, (std::vector<Notice>{{"Making audio\u2026", "Hello from the test."}}));
    const ReadingEntry& entry = aloud.list->entries.at(*id);
    EXPECT_EQ(entry.source, ReadingSource::selection("Notes"));
    EXPECT_EQ(entry.speed, 1.0);
    EXPECT_EQ(aloud.readAloud->waiting(), std::vector<UUID>{*id});
    EXPECT_TRUE(aloud.readAloud->isActive());
    // Queued, nothing made yet: it waits.
    aloud.readAloud->readingProgressed(*id);
    aloud.loop.main->runUntilIdle();
    // canPlay refuses a queued reading, so the progress report leaves the player empty.
    EXPECT_EQ(aloud.player->entryID(), std::nullopt);

    aloud.plays(*id);
    EXPECT_EQ(aloud.player->entryID(), id);
    // The reading is not done yet, so it must play from its parts and not from a finished file.
    EXPECT_TRUE(aloud.player->playsParts());
    EXPECT_EQ(aloud.readAloud->playing(), id);
    EXPECT_TRUE(aloud.readAloud->waiting().empty());
    EXPECT_TRUE(aloud.readAloud->isActive());
    aloud.playToEnd(*id);
    EXPECT_EQ(aloud.readAloud->playing(), std::nullopt);
    EXPECT_FALSE(aloud.readAloud->isActive());
}

// The third case returns text without an error, but it is blank, so it has to end in the same
// notice as an empty selection.
TEST(ReadAloud, WhatCannotBeReadIsToldAndNothingIsAdded) {
    struct Case {
        const char* name;
        std::function<SelectedText()> selection;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"nothing selected in Notes", [] () -> SelectedText { throw SelectedTextError::noSelection("Notes"); },
         "No selected text found in Notes. Select some text, then press the shortcut again; some apps do not share "
         "their selection."},
        {"secure input", [] () -> SelectedText { throw SelectedTextError::secureInput(); },
         "A password field or secure input is active, so the selection is not read."},
        {"no paragraph in the text", [] { return SelectedText{" \n ", "Notes"}; },
         "No selected text found in Notes. Select some text, then press the shortcut again; some apps do not share "
         "their selection."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Aloud aloud;
        aloud.selection = test.selection;
        EXPECT_FALSE(aloud.press());
        // Comparing the whole list also shows that no notice of audio being made came before this
        // one.
        EXPECT_EQ(aloud.notices, (std::vector<Notice>{{"Nothing to read aloud", test.text}}));
        EXPECT_FALSE(aloud.readAloud->isActive());
    }
}

TEST(ReadAloud, ARefusedReadingIsToldAndNothingWaits) {
    Aloud aloud;
    aloud.list->refusal = "The Reading list could not be saved: the disk is full.";
    EXPECT_FALSE(aloud.press());
    // Two notices: the one of the press, given before the list has answered, and then the refusal.
    ASSERT_EQ(aloud.notices.size(), 2u);
    EXPECT_EQ(aloud.notices.back(), (Notice{"The selection could not be read aloud",
                                            "The Reading list could not be saved: the disk is full."}));
    EXPECT_FALSE(aloud.readAloud->isActive());
}

TEST(ReadAloud, ASecondPressPlaysOnlyAfterTheFirstEnded) {
    Aloud aloud;
    const UUID first = *aloud.press();
    aloud.plays(first);
    aloud.selection = [] { return SelectedText{"And the second one.", "Notes"}; };
    const UUID second = *aloud.press();
    // The title differs from that of a first press because a reading is still ahead.
    EXPECT_EQ(aloud.notices.back(), (Notice{"Making audio after the one before\u2026", "And the second one."}));
    // Playable, but the player plays the first.
    aloud.partMade(second);
    EXPECT_EQ(aloud.player->entryID(), first);
    EXPECT_EQ(aloud.readAloud->waiting(), std::vector<UUID>{second});

    aloud.playToEnd(first);
    EXPECT_EQ(aloud.player->entryID(), second);
    EXPECT_EQ(aloud.readAloud->playing(), second);
}

TEST(ReadAloud, AnotherReadingPlayedUnloadsTheReadAloudOneAndHoldsTheQueue) {
    Aloud aloud;
    const UUID first = *aloud.press();
    aloud.plays(first);
    const UUID second = *aloud.press();
    // Rendering without a part: not yet playable when the other reading takes the player.
    aloud.list->entries.at(second).state = State::rendering;

    // The user plays another reading from the list on the shared player.
    const UUID other = aloud.playOther();
    // What read-aloud counts as playing follows the player, so it ends when another reading is
    // loaded.
    EXPECT_EQ(aloud.readAloud->playing(), std::nullopt);
    // A playable reading must not push out one that the user chose; it stays in the queue.
    aloud.partMade(second);
    EXPECT_EQ(aloud.player->entryID(), other);
    EXPECT_EQ(aloud.readAloud->waiting(), std::vector<UUID>{second});
    EXPECT_TRUE(aloud.readAloud->isActive());

    // Once the player is idle, the next event moves the queue on.
    aloud.player->stop();
    aloud.loop.main->runUntilIdle();
    // The second's part was added earlier, so this report alone is enough to start it on the idle
    // player.
    aloud.readAloud->readingProgressed(second);
    ASSERT_TRUE(aloud.loop.pumpUntil([&] { return aloud.player->entryID() == second; }));
    EXPECT_EQ(aloud.readAloud->playing(), second);
}

TEST(ReadAloud, AWaitingReadingThatFailsOrIsStoppedIsDroppedAndTheNextConsidered) {
    struct Case {
        const char* name;
        State state;
        std::optional<std::string> message;
        // Empty when no notice is expected: a reading the user stopped is dropped silently, while
        // a failed one is told.
        std::optional<Notice> told;
    };
    const std::vector<Case> cases = {
        {"failed with its message", State::failed, "The disk is full.",
         Notice{"The selection could not be read aloud", "The disk is full."}},
        {"failed without one", State::failed, std::nullopt,
         Notice{"The selection could not be read aloud", "Making its audio failed."}},
        {"stopped from the list", State::stopped, std::nullopt, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Aloud aloud;
        const UUID first = *aloud.press();
        const UUID second = *aloud.press();
        aloud.list->entries.at(second).state = State::rendering;
        // Added without reporting progress, so the second can start only through the end of the
        // first.
        aloud.list->feeds.at(second)->add(
            ReadingMadePart{0, 1, ReadingPlaybackHarness::silentPart(aloud.home.path, second.uuidString()), 1.0, 0});
        // Leaves out the notices of the two presses; the slice below then holds just what the
        // ending caused.
        const std::size_t notices = aloud.notices.size();

        aloud.list->entries.at(first).state = test.state;
        aloud.list->entries.at(first).message = test.message;
        aloud.readAloud->readingEnded(first);
        ASSERT_TRUE(aloud.loop.pumpUntil([&] { return aloud.player->entryID() == second; }));
        std::vector<Notice> told(aloud.notices.begin() + static_cast<std::ptrdiff_t>(notices), aloud.notices.end());
        EXPECT_EQ(told, test.told ? std::vector<Notice>{*test.told} : std::vector<Notice>{});
        EXPECT_EQ(aloud.readAloud->playing(), second);
    }
}

TEST(ReadAloud, APlayThatCannotStartIsToldAndTheNextConsidered) {
    Aloud aloud;
    const UUID first = *aloud.press();
    // The list says the reading is done, so canPlay accepts it, yet play answers false. This is
    // the path where starting fails after the choice was made.
    aloud.list->missingFile = true;
    aloud.list->entries.at(first).state = State::done;
    aloud.readAloud->readingProgressed(first);
    ASSERT_TRUE(aloud.loop.pumpUntil([&] { return !aloud.readAloud->isActive(); }));
    EXPECT_EQ(aloud.notices.back(),
              (Notice{"The selection could not be played", "Its audio file is not where it was made."}));
    EXPECT_EQ(aloud.readAloud->playing(), std::nullopt);

    // The next one plays.
    aloud.list->missingFile = false;
    const UUID second = *aloud.press();
    // The plain title shows that the failed reading no longer counts as one ahead.
    EXPECT_EQ(aloud.notices.back().first, "Making audio\u2026");
    aloud.plays(second);
    EXPECT_EQ(aloud.player->entryID(), second);
}

TEST(ReadAloud, StopEmptiesTheQueueAndStopsOnlyItsOwnPlayback) {
    struct Case {
        const char* name;
        // True: the first reading plays and a second waits behind it. False: the first waits while
        // another reading holds the player, which stop must leave alone.
        bool readAloudPlays;
    };
    for (const Case test : {Case{"the read-aloud reading plays", true}, Case{"another reading plays", false}}) {
        SCOPED_TRACE(test.name);
        Aloud aloud;
        const UUID first = *aloud.press();
        std::optional<UUID> other;
        if (test.readAloudPlays) {
            aloud.plays(first);
            (void)aloud.press();
        } else {
            other = aloud.playOther();
        }
        ASSERT_TRUE(aloud.readAloud->isActive());

        aloud.readAloud->stop();
        aloud.loop.main->runUntilIdle();
        EXPECT_TRUE(aloud.readAloud->waiting().empty());
        EXPECT_FALSE(aloud.readAloud->isActive());
        // One check serves both cases: other is empty when read-aloud's own reading was playing,
        // so the player must be empty too; otherwise the other reading must still be loaded.
        EXPECT_EQ(aloud.player->entryID(), other);
        // The readings stay in the list.
        EXPECT_EQ(aloud.list->entries.size(), test.readAloudPlays ? 2u : 1u);
    }
}

TEST(ReadAloud, TheSettingCountsAsOnUnlessItIsFalse) {
    struct Case {
        const char* name;
        std::optional<nlohmann::json> stored;
        bool on;
    };
    // Only a stored boolean false turns it off. The number 0 and the text "no" are not booleans,
    // so they count as on, as does a missing value.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, true}, {"true", true, true},   {"false", false, false},
        {"a number", 0, true},          {"a text", "no", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Aloud aloud;
        // Written after read-aloud was made, so isOn has to see the stored value as it is now, not
        // as it was at construction.
        if (test.stored) aloud.defaults().set(ReadAloud::onKey, *test.stored);
        EXPECT_EQ(aloud.readAloud->isOn(), test.on);
        // Start registers the chord only when the setting is on, hence a count of 1 or 0.
        aloud.readAloud->start();
        EXPECT_EQ(aloud.readAloud->hasChord(), test.on);
        EXPECT_EQ(aloud.registrations, test.on ? 1 : 0);
    }
}

TEST(ReadAloud, TurningItOffReleasesTheChordAndLeavesThePlayback) {
    Aloud aloud;
    aloud.readAloud->start();
    // A second start keeps the chord it has; registering again would make the count 2.
    aloud.readAloud->start();
    EXPECT_EQ(aloud.registrations, 1);
    const UUID id = *aloud.press();
    aloud.plays(id);

    aloud.readAloud->setOn(false);
    EXPECT_FALSE(aloud.readAloud->hasChord());
    EXPECT_FALSE(aloud.readAloud->isOn());
    // Read through newly opened settings, so the value was stored and not just kept in memory.
    EXPECT_EQ(aloud.defaults().boolean(ReadAloud::onKey), false);
    // The setting governs the shortcut alone: the reading under way stays loaded and active.
    EXPECT_EQ(aloud.player->entryID(), id);
    EXPECT_TRUE(aloud.readAloud->isActive());

    aloud.readAloud->setOn(true);
    EXPECT_TRUE(aloud.readAloud->hasChord());
    // The chord was released when turned off, so turning it on has to register a new one.
    EXPECT_EQ(aloud.registrations, 2);
}

TEST(ReadAloud, AChordThatCannotBeRegisteredIsTheProblemUntilItIsTurnedOff) {
    Aloud aloud;
    // A second ReadAloud over the same list and player, because the fixture's own chord registers
    // without trouble.
    ReadAloud::Request request{
        .main = aloud.loop.main,
        .readings = aloud.list,
        .player = aloud.player,
        .defaults = aloud.defaults(),
        .preferences = ReadingPreferences(ReadingPreferences::Request{
            .defaults = aloud.defaults(),
            .home = aloud.home.path.string(),
            .musicFolder = [] { return std::optional<std::string>(); },
        }),
        .registerChord = [](std::function<void()>) -> std::unique_ptr<ChordHotkey> {
            // Start must catch this and keep it as the problem text; it must not reach the caller.
            throw ChordHotkeyError::alreadyUsed("Ctrl+Alt+Super+R");
        },
        .readSelection = [] { return SelectedText{"text", std::nullopt}; },
        .notify = {},
    };
    const std::shared_ptr<ReadAloud> refused = ReadAloud::make(std::move(request));
    int changes = 0;
    refused->onChange = [&] { ++changes; };
    refused->start();
    EXPECT_FALSE(refused->hasChord());
    EXPECT_EQ(refused->problem(),
              "Ctrl+Alt+Super+R is already used by another app, so it cannot read the selection aloud.");
    // The failed registration is reported as one change, so that whoever shows the state learns of
    // the problem.
    EXPECT_EQ(changes, 1);
    // With the setting off no chord is wanted, so the problem goes away, and that is the second
    // change.
    refused->setOn(false);
    EXPECT_EQ(refused->problem(), std::nullopt);
    EXPECT_EQ(changes, 2);
}

}  // namespace ReadAloudTests
}  // namespace auren
