#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenMeeting/Finishing/PostProcessing/Echo/ChunkEchoAudio.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoDelayWindowCache.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "EchoCallRecording.hpp"

namespace auren {
namespace EchoDelayWindowCacheTests {

namespace fs = std::filesystem;
using testsupport::CallStretch;
using testsupport::RecordedCall;

constexpr std::int64_t rate = 16000;

// The starts (in seconds) of the windows `cache` gives for the session's
// tracks as `manifest` lists them.
std::vector<double> reusedStarts(const EchoDelayWindowCache& cache, const fs::path& session,
                                 const ChunkEchoAudio& microphone, const ChunkEchoAudio& system) {
    const auto known = cache.known(session, microphone, system);
    std::vector<double> starts;
    for (const std::int64_t start : EchoAnalysis::delayWindowStarts(microphone.sampleCount())) {
        if (known->find(start)) starts.push_back(static_cast<double>(start) / rate);
    }
    return starts;
}

// Windows searched while the call records give the search at the end what it
// finds without them, whatever grid the final length picks; each is taken
// once the chunks it reads (and the next second) are saved, the windows of
// the chunk still open at the stop are searched at the end (or by a follow
// once the recording has ended), and a gap between chunks is read as
// silence either way.
TEST(EchoDelayWindowCache, WindowsSearchedWhileRecordingGiveTheSearchAtTheEnd) {
    struct Case {
        std::string name;
        std::vector<CallStretch> stretches;
        std::function<bool(double written)> follows;  // after which write the saved audio is followed
        bool ended;                                   // and once more when the recording has ended
        std::vector<double> reused;                   // the windows the search at the end takes
    };
    const auto always = [](double) { return true; };
    std::vector<double> longGrid;
    for (double t = 0; t <= 300; t += 30) longGrid.push_back(t);
    const std::vector<Case> cases{
        {"shorter than five minutes, its last chunk open", {{0, 95}}, always, false, {0, 10, 20, 30, 40, 50, 60, 70}},
        {"shorter than five minutes, followed after its end", {{0, 95}}, always, true,
         {0, 10, 20, 30, 40, 50, 60, 70, 80}},
        {"followed once, with one chunk saved", {{0, 95}}, [](double written) { return written == 50; }, false, {0, 10}},
        {"longer than five minutes", {{0, 345}}, always, false, longGrid},
        {"a gap longer than the one kept", {{0, 40}, {120, 50}}, always, false,
         {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130}},
        {"a short gap", {{0, 40}, {45, 40}}, always, false, {0, 10, 20, 30, 40, 50, 60}},
    };
    const FixedFreeSpace noSpace(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cache = std::make_shared<EchoDelayWindowCache>();
        RecordedCall call(c.stretches, [&](const fs::path& session, double written) {
            if (c.follows(written)) cache->follow(session, false, {}, testsupport::testEnv());
        });
        if (c.ended) cache->follow(call.session(), true, {}, testsupport::testEnv());
        const ChunkEchoAudio microphone = call.track("mic", call.manifest);
        const ChunkEchoAudio system = call.track("system", call.manifest);
        EXPECT_EQ(reusedStarts(*cache, call.session(), microphone, system), c.reused);
        const auto fresh = EchoAnalysis::delayWindows(microphone, system);
        ASSERT_FALSE(fresh.windows.empty());
        const auto known = cache->known(call.session(), microphone, system);
        const auto taken = EchoAnalysis::delayWindows(microphone, system, known.get(), {});
        EXPECT_EQ(taken.windows, fresh.windows);
        EXPECT_EQ(taken.total, fresh.total);
        // The check from the chunks stores the same result with the windows
        // as without, but for when and how fast it ran.
        const auto stored = [&](std::shared_ptr<const EchoDelayWindowCache> windows) {
            const EchoAnalysisStage::SessionRequest request{.session = call.session(),
                                                            .manifest = call.manifest,
                                                            .freeSpace = noSpace,
                                                            .env = testsupport::testEnv(),
                                                            .windows = std::move(windows)};
            const bool decided = EchoAnalysisStage::decideFromChunks(request).has_value();
            if (!decided) return std::pair(false, nlohmann::json());
            nlohmann::json record = nlohmann::json::parse(testsupport::readFile(EchoMaskStore::recordURL(call.session())));
            record.erase("seconds");
            record.erase("createdAt");
            fs::remove_all(EchoMaskStore::directory(call.session()));
            return std::pair(decided, record);
        };
        const auto without = stored(nullptr);
        EXPECT_TRUE(without.first);
        EXPECT_EQ(stored(cache), without);
    }
}

// A window is taken only while the chunks it read are the ones the search at
// the end reads, as the manifest lists them: a chunk whose audio changed,
// one registered anew or one cut shorter is read again with every window
// that reads it, and another session's folder takes nothing.
TEST(EchoDelayWindowCache, AWindowWhoseChunksChangedIsSearchedAgain) {
    EchoDelayWindowCache cache;
    const RecordedCall call({{0, 95}}, [&](const fs::path& session, double) {
        cache.follow(session, false, {}, testsupport::testEnv());
    });
    const auto chunk = [&](SessionManifest& manifest, const std::string& track, double start) -> AudioChunkRecord& {
        for (AudioChunkRecord& record : manifest.chunks) {
            if (record.track == track && record.start == start) return record;
        }
        throw std::logic_error("no such chunk");
    };
    struct Case {
        std::string name;
        std::function<void(SessionManifest&)> change;
        bool sameSession;
        std::vector<double> reused;
    };
    const std::vector<Case> cases{
        {"nothing changed", [](SessionManifest&) {}, true, {0, 10, 20, 30, 40, 50, 60, 70}},
        {"a microphone chunk's audio changed",
         [&](SessionManifest& m) { chunk(m, "mic", 30).sha256 = std::string(64, '0'); }, true, {0, 10, 70}},
        {"a call chunk registered anew", [&](SessionManifest& m) { chunk(m, "system", 30).id = "another"; }, true,
         {0, 10, 70}},
        {"a microphone chunk cut shorter",
         [&](SessionManifest& m) {
             AudioChunkRecord& cut = chunk(m, "mic", 60);
             cut.frameCount -= rate;
             cut.end -= 1;
         },
         true, {0, 10, 20, 30, 40}},
        {"another session's folder", [](SessionManifest&) {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionManifest manifest = call.manifest;
        c.change(manifest);
        const ChunkEchoAudio microphone = call.track("mic", manifest);
        const ChunkEchoAudio system = call.track("system", manifest);
        const fs::path session = c.sameSession ? call.session() : call.session().parent_path() / "other.auren";
        EXPECT_EQ(reusedStarts(cache, session, microphone, system), c.reused);
    }
}

// Which windows may be searched while recording: those of the grid the saved
// audio picks that end a second before the saved audio of both tracks does.
TEST(EchoDelayWindowCache, OnlyWindowsFollowedByASecondOfSavedAudioOnBothTracksAreSearched) {
    struct Case {
        double microphone;
        double system;
        std::vector<double> starts;
    };
    std::vector<double> shortGrid;
    for (double t = 0; t <= 280; t += 10) shortGrid.push_back(t);
    std::vector<double> longGrid;
    for (double t = 0; t <= 300; t += 30) longGrid.push_back(t);
    const std::vector<Case> cases{
        {10.5, 60, {}},      {11, 60, {0}},         {60, 11, {0}},     {41, 60, {0, 10, 20, 30}},
        {299, 299, shortGrid}, {300, 312, {0, 30, 60, 90, 120, 150, 180, 210, 240, 270}},
        {312, 312, longGrid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.microphone) + " s, " + std::to_string(c.system) + " s");
        std::vector<double> starts;
        for (const std::int64_t start : EchoDelayWindowCache::savedWindows(
                 static_cast<std::int64_t>(c.microphone * rate), static_cast<std::int64_t>(c.system * rate))) {
            starts.push_back(static_cast<double>(start) / rate);
        }
        EXPECT_EQ(starts, c.starts);
    }
}

}  // namespace EchoDelayWindowCacheTests
}  // namespace auren
