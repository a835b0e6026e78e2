/*
 * Makes complete readings from a file, a web page and given documents, then compares the finished
 * entry with the audio file on disk and with the progress reported on the way. A controller, its
 * renderer and a fake speech tool are joined in one fixture, whose callbacks record progress and
 * endings while its loop is pumped by the test. Adding a reading only starts the work, so a test
 * waits for the ended callback before it looks at the entry. The last test goes without that
 * fixture and ends a held making by hand, to see what state the reading is left in.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenApp/Reading/NaturalVoices/HelperNaturalRenderer.hpp"
#include "AurenContent/ReadingPipeline/NativeReadingAudioRenderer.hpp"
#include "AurenContent/ReadingPipeline/RoutingSpeechRenderer.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "NaturalVoices/NaturalVoicesHarness.hpp"
#include "ReadingControllerHarness.hpp"
#include "Support/ChildProcess.hpp"

namespace auren {
namespace ReadingMakingTests {

using namespace ReadingControllerHarness;
using State = ReadingEntry::State;

// A controller that makes its readings with espeak-ng and flite in the
// process and natural voices through a fake tool, English installed.
struct Making {
    // Declared first because the launcher is built on this controller's loop, and because members
    // are destroyed in reverse order, which keeps the loop alive until the others are gone.
    Controller reading;
    NaturalVoicesHarness::Scratch scratch;
    // Takes its path from `scratch`, so it has to stay declared after it.
    NaturalVoicesHarness::FakeTool tool{scratch.path / "tool"};
    std::shared_ptr<MaintenanceLauncher> launcher;
    std::shared_ptr<NaturalVoiceHelperGate> gate = NaturalVoiceHelperGate::make();
    // The renderer's request holds this member's address, and the callbacks capture `this`, so a
    // Making must stay where it was built.
    NaturalVoiceHelpers helpers{SystemEnv::system()};
    std::vector<UUID> ended;
    // Each progress as (activity kind, activity part, entry part, entry parts).
    struct Seen {
        ReadingController::Activity activity;
        std::optional<std::int64_t> part;
        std::optional<std::int64_t> parts;
    };
    std::vector<Seen> progress;

    explicit Making(std::function<Task<ReadableDocument>(std::string url)> webPage = {}) {
        // Set before launch(). Tests that bring their own document or a file leave it empty.
        reading.webPage = std::move(webPage);
        tool.write();
        launcher = MaintenanceLauncher::make(tool.path(), reading.loop.main, reading.loop.workers.timer());
        HelperNaturalRenderer::Request natural{.launcher = launcher};
        // English alone counts as installed. A `pocket:fr:` voice therefore fails on its missing
        // pack, while a `pocket:en:` voice reaches the tool. The controller is given the same set
        // further down, and the two have to agree.
        natural.installedPacks = [] { return std::set<NaturalVoicePack>{NaturalVoicePack::english}; };
        natural.gate = gate;
        natural.helpers = &helpers;
        natural.bestSystemVoice = [](std::string_view) { return std::nullopt; };
        natural.environment = scratch.environment();
        auto system = std::make_shared<const NativeSpeechRenderer>(
            NativeSpeechRenderer::Pronunciations{}, NativeSpeechRenderer::Services::system(testsupport::testEnv()));
        // One renderer serves both kinds of voice and chooses by the voice's identifier: an
        // `espeak-ng:` voice is rendered in the process, a `pocket:` voice by the launched tool.
        reading.renderer = std::make_shared<RoutingSpeechRenderer>(
            std::make_shared<NativeReadingAudioRenderer>(system), std::make_shared<HelperNaturalRenderer>(natural));
        reading.installedNaturalVoices = [] { return std::set<NaturalVoicePack>{NaturalVoicePack::english}; };
        reading.launch();
        reading.controller->onEnded = [this](const UUID& id) { ended.push_back(id); };
        reading.controller->onProgress = [this](const UUID& id) {
            const auto entry = reading.controller->entry(id);
            // The activity and the entry's own part are taken at the same moment, so a test can
            // tell whether they agree. `at` throws for a reading without an activity, so this
            // relies on one being there whenever progress is reported.
            progress.push_back({reading.controller->activity().at(id), entry->part, entry->parts});
        };
    }
    ~Making() {
        // The hold is cleared first so that a waiting tool can go on. The loop is then pumped
        // until the launcher counts no running process, before the members and the scratch folder
        // go away.
        tool.clear("hold");
        reading.loop.pumpUntil([&] { return launcher->runningPIDs().empty(); });
    }

    // espeak-ng's first English voice.
    static std::string espeakEnglish() {
        // Asks a renderer of its own, so it works without a Making. Tests call it twice and
        // compare the results, which relies on voices() keeping its order.
        const NativeSpeechRenderer system({}, NativeSpeechRenderer::Services::system(testsupport::testEnv()));
        for (const VoiceDescriptor& voice : system.voices()) {
            if (voice.id.starts_with("espeak-ng:") && voice.language.starts_with("en")) return voice.id;
        }
        return "espeak-ng:en";
    }

    // Adds the reading at speed 1.0, pumps until its id is among the ended ones, and returns a
    // copy of the entry. It waits for this id and not just for an ending, so one Making can make
    // several readings in turn. A failed reading ends too, so the caller has to check the state.
    ReadingEntry madeFrom(const ReadingSource& source, const std::optional<std::string>& voice,
                          std::optional<ReadableDocument> document = std::nullopt) {
        const UUID id = reading.loop.run(reading.controller->add(source, voice, 1.0, std::move(document))).get();
        EXPECT_TRUE(reading.loop.pumpUntil([&] { return std::find(ended.begin(), ended.end(), id) != ended.end(); }));
        reading.settle();
        return *reading.controller->entry(id);
    }
    std::filesystem::path readings() const { return reading.home.path / "Music" / "Murmel" / "Readings"; }
};

// Reads the whole file into memory. A file that cannot be opened gives the hash of empty data, not
// an error.
std::string fileSHA256(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return SHA256::hex(std::string(std::istreambuf_iterator<char>(file), {}));
}

// Has ffprobe print one compact line per chapter and counts the `id=` fields, so three chapters
// give 3. The search also finds `id=` inside a title, so the headings used in a test must not
// contain it.
int chapterCount(const std::filesystem::path& file) {
    testsupport::ChildProcess probe("/usr/bin/ffprobe",
                                    {"-v", "error", "-show_chapters", "-of", "compact=p=0", file.string()});
    probe.closeInput();
    const std::string listed = probe.readAll();
    int chapters = 0;
    // Goes on one character after the last hit; from the hit itself, `find` would return the same
    // place for ever.
    for (std::size_t at = listed.find("id="); at != std::string::npos; at = listed.find("id=", at + 1)) ++chapters;
    return chapters;
}

TEST(ReadingMaking, aMarkdownFileBecomesAnAudioBookWithItsChaptersInTheMusicFolder) {
    Making making;
    const std::filesystem::path text = making.reading.home.path / "Notes.md";
    std::ofstream(text) << "# Trip notes\n\nWe left early.\n\n# Arrival\n\nThe town was quiet.\n\n# Home\n\nWe came "
                           "back late.\n";
    const ReadingEntry made = making.madeFrom(ReadingSource::file(text.string()), Making::espeakEnglish());
    // Asserted, not expected, because the lines below dereference the output.
    ASSERT_EQ(made.state, State::done) << made.message.value_or("");
    ASSERT_TRUE(made.output);
    EXPECT_EQ(std::filesystem::path(*made.output).parent_path(), making.readings());
    EXPECT_EQ(std::filesystem::path(*made.output).extension(), ".m4a");
    // The title and the file's name without its extension have to stay the same text.
    EXPECT_EQ(made.title, std::filesystem::path(*made.output).stem().string());
    EXPECT_EQ(chapterCount(*made.output), 3);
    EXPECT_EQ(made.outputSHA256, fileSHA256(*made.output));
    EXPECT_EQ(made.chapters, 3);
    // A finished reading drops its current part but keeps the number of parts.
    EXPECT_EQ(made.part, std::nullopt);
    ASSERT_TRUE(made.parts);
    EXPECT_FALSE(made.message);
    EXPECT_EQ(made.voiceIdentifier, Making::espeakEnglish());
    // A system voice never starts the tool.
    EXPECT_FALSE(making.tool.has("calls"));

    // Rendering moves the entry's part; joining leaves it.
    ASSERT_FALSE(making.progress.empty());
    const auto& last = making.progress.back();
    EXPECT_EQ(last.activity, ReadingController::Activity::joining(*made.parts));
    EXPECT_EQ(last.part, *made.parts);
    EXPECT_EQ(last.parts, *made.parts);
    // Leaves out the last report, the joining one checked above. Comparing `index + 1` with the
    // size avoids a subtraction that would wrap round on an empty list.
    for (std::size_t index = 0; index + 1 < making.progress.size(); ++index) {
        const auto& seen = making.progress[index];
        EXPECT_EQ(seen.activity, ReadingController::Activity::rendering(*seen.part, *seen.parts));
    }
}

Task<ReadableDocument> untitledPage(std::string) {
    // The first argument, the title, is missing, which leaves the source's label as the only name
    // for the reading.
    co_return ReadableDocument(std::nullopt, std::nullopt, "en", {{std::nullopt, 0, {"A short page to read."}}});
}

TEST(ReadingMaking, aPageWithoutAUsableTitleIsNamedByItsSource) {
    Making making(&untitledPage);
    const ReadingEntry made = making.madeFrom(ReadingSource::web("https://example.org/page"), Making::espeakEnglish());
    ASSERT_EQ(made.state, State::done) << made.message.value_or("");
    // The label is computed, not spelled out, so the test fixes where the name comes from and not
    // how a label is written.
    const std::string label = ReadingSource::web("https://example.org/page").label();
    EXPECT_EQ(made.title, label);
    EXPECT_EQ(std::filesystem::path(*made.output).filename().string(), label + ".m4a");
}

TEST(ReadingMaking, aNaturalVoiceIsRenderedByTheToolsHelper) {
    Making making;
    making.tool.writesAudio(24000, 24000);
    ReadableDocument document("Helper", std::nullopt, "en", {{std::nullopt, 0, {"Spoken by the helper."}}});
    const ReadingEntry made = making.madeFrom(ReadingSource::selection("Editor"), "pocket:en:alba", document);
    ASSERT_EQ(made.state, State::done) << made.message.value_or("");
    const std::vector<std::string> calls = making.tool.calls();
    // Asserted because the checks below read the recorded words by index, the highest being 2.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "say");
    EXPECT_EQ(calls[2], "pocket:en:alba");
    EXPECT_EQ(made.voiceIdentifier, "pocket:en:alba");
    EXPECT_TRUE(std::filesystem::exists(*made.output));
}

TEST(ReadingMaking, aReadingThatCannotBeMadeFailsWithItsReason) {
    Making making;
    ReadableDocument document("French", std::nullopt, "fr", {{std::nullopt, 0, {"Bonjour."}}});
    const ReadingEntry made = making.madeFrom(ReadingSource::selection("Editor"), "pocket:fr:estelle", document);
    EXPECT_EQ(made.state, State::failed);
    EXPECT_EQ(made.message,
              "The French natural voices are not installed. Download them in Settings › Reading, then choose Resume.");
    // The missing pack is noticed before the tool is started, so no call is recorded.
    EXPECT_FALSE(making.tool.has("calls"));
}

TEST(ReadingMaking, aMakingThatReturnsWithoutFinishingLeavesTheReadingStopped) {
    Controller reading;
    reading.launch();
    std::vector<UUID> ended;
    reading.controller->onEnded = [&](const UUID& id) { ended.push_back(id); };
    const UUID id = reading.add("Editor");
    // The making has to be under way before finish() can end it.
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return reading.making->runs.contains(id); }));
    EXPECT_EQ(reading.controller->entry(id)->state, State::rendering);
    // Counted before the making ends, so that the last check proves the stop was announced as a
    // change.
    const int changes = reading.changes;
    reading.making->finish(id);
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return !ended.empty(); }));
    reading.settle();
    EXPECT_EQ(reading.controller->entry(id)->state, State::stopped);
    // The stored copy has to say stopped as well, not just the entry in memory.
    EXPECT_EQ(reading.stored().front().state, State::stopped);
    EXPECT_GT(reading.changes, changes);
}

}  // namespace ReadingMakingTests
}  // namespace auren
