/*
 * Follows readings from their source to a finished file, a failure or a stop, and checks the entry
 * against what is on disk. The voice decides the route: espeak-ng and flite voices are spoken in
 * the process, "pocket:" voices go through the fake tool, whose recorded calls show whether it
 * ran. Tests with one reading at a time use madeFrom; the folder test adds its two by hand,
 * because one must hang while the settings change. The last test uses a plain Controller whose
 * making is scripted, so that it can return without a result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ReadingMakingHarness.hpp"

namespace auren {
namespace ReadingMakingTests {

using namespace ReadingMakingHarness;
using State = ReadingEntry::State;

TEST(ReadingMaking, aMarkdownFileBecomesAnAudioBookWithItsChaptersInTheMusicFolder) {
    Making making;
    const std::filesystem::path text = threeChapters(making.reading);
    const ReadingEntry made = making.madeFrom(ReadingSource::file(text.string()), Making::espeakEnglish());
    // Fatal, because the lines below dereference the output; the entry's message tells why the
    // making went wrong.
    ASSERT_EQ(made.state, State::done) << made.message.value_or("");
    ASSERT_TRUE(made.output);
    EXPECT_EQ(std::filesystem::path(*made.output).parent_path(), making.readings());
    EXPECT_EQ(std::filesystem::path(*made.output).extension(), ".m4a");
    // Title and file name must agree; what the name is stays open here.
    EXPECT_EQ(made.title, std::filesystem::path(*made.output).stem().string());
    EXPECT_EQ(chapterCount(*made.output), 3);
    // The stored hash must be that of the finished bytes, so nothing may touch the file once it
    // has been taken.
    EXPECT_EQ(made.outputSHA256, fileSHA256(*made.output));
    EXPECT_EQ(made.chapters, 3);
    // A done entry has no current part but keeps the number of parts it was made from.
    EXPECT_EQ(made.part, std::nullopt);
    ASSERT_TRUE(made.parts);
    EXPECT_FALSE(made.message);
    EXPECT_EQ(made.voiceIdentifier, Making::espeakEnglish());
    // A system voice never starts the tool.
    EXPECT_FALSE(making.tool.has("calls"));

    // Rendering moves the entry's part; joining leaves it.
    ASSERT_FALSE(making.progress.empty());
    const auto& last = making.progress.back();
    // With two parts, the last report is joining(2) while the entry still says part 2 of 2.
    EXPECT_EQ(last.activity, ReadingController::Activity::joining(*made.parts));
    EXPECT_EQ(last.part, *made.parts);
    EXPECT_EQ(last.parts, *made.parts);
    // Stops short of the last report, the joining one. In the earlier ones the activity must carry
    // the same numbers as the entry, so the two have to change together.
    for (std::size_t index = 0; index + 1 < making.progress.size(); ++index) {
        const auto& seen = making.progress[index];
        EXPECT_EQ(seen.activity, ReadingController::Activity::rendering(*seen.part, *seen.parts));
    }
}

// A reading's speed is how much faster than at its own pace its voice
// reads: the same text made at 0.8x and at 1.4x lasts its length at 1.0x
// divided by the speed, within 3 % (the finished files' lengths as ffprobe
// reads them), with each system voice.
TEST(ReadingMaking, aReadingLastsItsLengthAtNormalSpeedDividedByItsSpeed) {
    Making making;
    const std::filesystem::path text = making.reading.home.path / "River.txt";
    std::ofstream(text) << "The quick brown fox jumps over the lazy dog, while the river runs past the old mill. The "
                           "children play in the field until the evening comes, and then they walk home together.\n";
    for (const std::string& voice : {std::string("flite:slt"), Making::espeakEnglish()}) {
        double normal = 0;
        // 1.0 has to come first: its length is what the other two are measured against.
        for (const double speed : {1.0, 0.8, 1.4}) {
            const ReadingEntry made = making.madeFrom(ReadingSource::file(text.string()), voice, std::nullopt, speed);
            ASSERT_EQ(made.state, State::done) << voice << " at " << speed << ": " << made.message.value_or("");
            EXPECT_DOUBLE_EQ(made.speed, speed);
            const double length = fileDuration(*made.output);
            // A failed probe counts as 0 seconds and stops the test here, before it becomes a
            // divisor.
            ASSERT_GT(length, 1.0) << voice << " at " << speed;
            if (speed == 1.0) {
                normal = length;
                continue;
            }
            // If the text lasts 10 s at 1.0, it should last about 12.5 s at 0.8, since 10 / 12.5 =
            // 0.8. The tolerance grows with the speed: 0.024 at 0.8 and 0.042 at 1.4.
            EXPECT_NEAR(normal / length, speed, 0.03 * speed) << voice << " at " << speed;
        }
    }
}

// Stands in for loading the page: it ignores the address and gives a document without a title, so
// the name has to come from the source.
Task<ReadableDocument> untitledPage(std::string) {
    co_return ReadableDocument(std::nullopt, std::nullopt, "en", {{std::nullopt, 0, {"A short page to read."}}});
}

TEST(ReadingMaking, aPageWithoutAUsableTitleIsNamedByItsSource) {
    Making making(&untitledPage);
    const ReadingEntry made = making.madeFrom(ReadingSource::web("https://example.org/page"), Making::espeakEnglish());
    ASSERT_EQ(made.state, State::done) << made.message.value_or("");
    // Taken from the source itself, so the test fixes where the name comes from and not how a
    // label is worded.
    const std::string label = ReadingSource::web("https://example.org/page").label();
    EXPECT_EQ(made.title, label);
    EXPECT_EQ(std::filesystem::path(*made.output).filename().string(), label + ".m4a");
}

TEST(ReadingMaking, aNaturalVoiceIsRenderedByTheToolsHelper) {
    Making making;
    making.tool.writesAudio(24000, 24000);
    ReadableDocument document("Helper", std::nullopt, "en", {{std::nullopt, 0, {"Spoken by the helper."}}});
    // The document is passed along because a selection has no file or page to read the text from.
    const ReadingEntry made = making.madeFrom(ReadingSource::selection("Editor"), "pocket:en:alba", document);
    ASSERT_EQ(made.state, State::done) << made.message.value_or("");
    const std::vector<std::string> calls = making.tool.calls();
    // Fatal, because the third item is read below. The record starts with the subcommand, and the
    // voice is its third item.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "say");
    EXPECT_EQ(calls[2], "pocket:en:alba");
    EXPECT_EQ(made.voiceIdentifier, "pocket:en:alba");
    EXPECT_TRUE(std::filesystem::exists(*made.output));
}

TEST(ReadingMaking, aReadingIsMadeInTheFolderItWasAddedWithEvenWhenSettingsChangeMeanwhile) {
    Making making;
    making.tool.writesAudio(24000, 24000);
    // Keeps the first reading inside the tool until the hold is cleared, so the settings change
    // falls in the middle of its making.
    making.tool.set("hold");
    ReadableDocument first("First", std::nullopt, "en", {{std::nullopt, 0, {"Spoken by the helper."}}});
    // Added directly, since madeFrom would wait for an ending that the hold prevents.
    const UUID held =
        making.reading.loop.run(making.reading.controller->add(ReadingSource::selection("Editor"), "pocket:en:alba", 1.0,
                                                               first))
            .get();
    // The pid shows that the tool has really started; without this wait the folder could change
    // before the first making began.
    ASSERT_TRUE(making.reading.loop.pumpUntil([&] { return making.tool.has("pid"); }));
    ReadableDocument second("Second", std::nullopt, "en", {{std::nullopt, 0, {"Waiting for its turn."}}});
    const UUID waiting = making.reading.loop
                             .run(making.reading.controller->add(ReadingSource::selection("Editor"),
                                                                 Making::espeakEnglish(), 1.0, second))
                             .get();
    const std::filesystem::path elsewhere = making.reading.home.path / "Elsewhere";
    std::filesystem::create_directories(elsewhere);
    // Writes through a second preferences object over the same config folder, as a change from
    // outside the controller would.
    ReadingPreferences(ReadingPreferences::Request{
                           .defaults = UserDefaults(making.reading.home.path / "config", testsupport::testEnv()),
                           .home = making.reading.home.path.string(),
                           .musicFolder = [] { return std::optional<std::string>(); },
                       })
        .setFolder(elsewhere.string());
    // Shows that the controller sees the new folder. Otherwise the checks at the end would pass
    // even if the change had never reached it.
    EXPECT_EQ(making.reading.controller->preferences().folder(), elsewhere.string());
    making.tool.clear("hold");
    ASSERT_TRUE(making.reading.loop.pumpUntil([&] { return making.ended.size() == 2; }));
    making.reading.settle();
    // One reading was running and the other still queued when the folder changed; both must land
    // in the folder that was set when they were added.
    for (const UUID& id : {held, waiting}) {
        const ReadingEntry made = *making.reading.controller->entry(id);
        ASSERT_EQ(made.state, State::done) << made.message.value_or("");
        EXPECT_EQ(std::filesystem::path(*made.output).parent_path(), making.readings()) << made.title;
    }
}

TEST(ReadingMaking, aReadingThatCannotBeMadeFailsWithItsReason) {
    Making making;
    // Only English counts as installed in this fixture, so a French voice cannot be rendered.
    ReadableDocument document("French", std::nullopt, "fr", {{std::nullopt, 0, {"Bonjour."}}});
    const ReadingEntry made = making.madeFrom(ReadingSource::selection("Editor"), "pocket:fr:estelle", document);
    EXPECT_EQ(made.state, State::failed);
    EXPECT_EQ(made.message,
              "The French natural voices are not installed. Download them in Settings › Reading, then choose Resume.");
    // The missing pack is noticed before the tool is started.
    EXPECT_FALSE(making.tool.has("calls"));
}

TEST(ReadingMaking, aMakingThatReturnsWithoutFinishingLeavesTheReadingStopped) {
    Controller reading;
    reading.launch();
    std::vector<UUID> ended;
    reading.controller->onEnded = [&](const UUID& id) { ended.push_back(id); };
    const UUID id = reading.add("Editor");
    // The scripted run starts on the loop; finish() needs it to be there.
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return reading.making->runs.contains(id); }));
    EXPECT_EQ(reading.controller->entry(id)->state, State::rendering);
    // Taken once rendering has begun, so a higher count at the end can only come from what
    // followed.
    const int changes = reading.changes;
    // The run returns normally but has delivered no finished file, so the reading may count
    // neither as done nor as failed.
    reading.making->finish(id);
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return !ended.empty(); }));
    reading.settle();
    EXPECT_EQ(reading.controller->entry(id)->state, State::stopped);
    // The state must reach the stored list too, not just the entry in memory. This test adds a
    // single reading, so it is the front one.
    EXPECT_EQ(reading.stored().front().state, State::stopped);
    EXPECT_GT(reading.changes, changes);
}

}  // namespace ReadingMakingTests
}  // namespace auren
