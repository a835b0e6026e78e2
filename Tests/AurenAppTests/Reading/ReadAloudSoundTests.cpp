/*
 * Runs read-aloud from a press to audible sound, with the real reading controller, speech voice
 * and player, and a private PulseAudio server to take the audio. The test connects the parts by
 * hand: the controller's callbacks for a made part and for an ended reading are passed on to
 * read-aloud, which starts the player. It then pumps the loop until the playback position moves,
 * stops, and puts the callbacks back.
 */
#include <stdlib.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AurenApp/Reading/ReadAloud.hpp"
#include "AurenContent/ReadingMedia/OpenAudio.hpp"
#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"
#include "AurenContent/ReadingPlayback/ReadPart.hpp"
#include "AurenAppModelTests/Reading/ReadingMakingHarness.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/TestEnv.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReadAloudSoundTests {

using ReadingMakingHarness::Making;
using testsupport::PrivatePulseServer;
using Notice = std::pair<std::string, std::string>;

// One sound server for the whole program: the first connection of the
// process keeps the server it reached.
PrivatePulseServer& aloudSoundServer() {
    // Set up by the first call and kept until the process ends, since nothing deletes it. The
    // media backend is chosen before the server is made, and the final 0 lets a value already in
    // the environment win.
    static PrivatePulseServer* server = [] {
        ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
        return &PrivatePulseServer::forTheProgram();
    }();
    return *server;
}

TEST(ReadAloudSound, TheSelectionIsHeardWhileItIsStillBeingMade) {
    // The application and the sound server come before the controller and the player, so that
    // nothing connects to another server first.
    apptests::testApplication();
    (void)aloudSoundServer();
    Making making;
    ReadingController& controller = *making.reading.controller;
    controller.preferences().setVoice(Making::espeakEnglish());
    const std::shared_ptr<Executor> main = making.reading.loop.main;
    const std::shared_ptr<ReadingPlayer> player = ReadingPlayer::make({
        .main = main,
        .timer = making.reading.loop.workers.timer(),
        .open = openAudio,
        .makeOutput = [main] { return EngineSegmentOutput::make({main, false}); },
        .read = readPart,
    });
    // Declared before the ReadAloud whose callbacks refer to it, so it is destroyed later; the
    // same holds for the selected text.
    std::vector<Notice> notices;
    const std::string selected =
        "Hello from the test. This selection is read aloud by the test, one sentence after another, while the "
        "rest of it is still being made. It goes on for a while so that it is heard before it is finished.";
    // No chord is given because the test calls pressed itself and never start.
    const std::shared_ptr<ReadAloud> readAloud = ReadAloud::make(ReadAloud::Request{
        .main = main,
        .readings = ReadAloudList::over(making.reading.controller),
        .player = player,
        .defaults = UserDefaults(making.reading.home.path / "config", testsupport::testEnv()),
        .preferences = controller.preferences(),
        .registerChord = {},
        .readSelection = [&] { return SelectedText{selected, "Notes"}; },
        .notify = [&](const std::string& title, const std::string& text) { notices.emplace_back(title, text); },
    });
    // The controller's own handler is kept and still called first, so read-aloud hears of the end
    // after the controller's work for it is done.
    const std::function<void(const UUID&)> recorded = controller.onEnded;
    // The weak pointer keeps the controller from holding read-aloud alive; once it is gone, this
    // part of the callback does nothing.
    controller.onEnded = [recorded, weak = std::weak_ptr<ReadAloud>(readAloud)](const UUID& id) {
        recorded(id);
        if (const auto shared = weak.lock()) shared->readingEnded(id);
    };
    // This is what lets playback begin early: each made part gives read-aloud a chance to start
    // the waiting reading.
    controller.feeds().onPartMade = [weak = std::weak_ptr<ReadAloud>(readAloud)](const UUID& id) {
        if (const auto shared = weak.lock()) shared->readingProgressed(id);
    };

    readAloud->pressed();
    ASSERT_TRUE(making.reading.loop.pumpUntil([&] { return player->entryID().has_value(); }));
    const UUID id = *player->entryID();
    EXPECT_EQ(readAloud->playing(), id);
    ASSERT_TRUE(controller.entry(id));
    // Added as the selection of Notes, titled from its text once it is read.
    EXPECT_EQ(controller.entry(id)->source, ReadingSource::selection("Notes"));
    EXPECT_TRUE(controller.entry(id)->title.starts_with("Hello from the test.")) << controller.entry(id)->title;
    EXPECT_EQ(controller.entry(id)->voiceIdentifier, Making::espeakEnglish());
    // The notice of the press comes first; its title shows that no reading was ahead of this one.
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.front().first, "Making audio\u2026");
    // The sound server takes the audio: the position moves on.
    ASSERT_TRUE(making.reading.loop.pumpUntil([&] {
        // The position may be absent until sound is scheduled, so it is tested before it is read.
        // Passing 0.3 shows that the output really consumes audio.
        const auto position = player->position();
        return player->entryID() == id && position && position->current > 0.3;
    }));
    EXPECT_TRUE(player->isPlaying());

    readAloud->stop();
    making.reading.loop.main->runUntilIdle();
    EXPECT_FALSE(player->entryID().has_value());
    EXPECT_FALSE(readAloud->isActive());
    // The controller gets its own handler back and the part callback is emptied, so neither refers
    // to this test's read-aloud any longer.
    controller.onEnded = recorded;
    controller.feeds().onPartMade = {};
}

}  // namespace ReadAloudSoundTests
}  // namespace auren
