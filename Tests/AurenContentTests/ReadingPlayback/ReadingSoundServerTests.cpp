/*
 * Plays tone files through a live output on a PulseAudio server started for the test, and measures
 * what is heard. The feed gets the parts, the playback decodes and queues them on the output, and
 * nothing on the main executor moves unless the test pumps it. One test records the sink's monitor
 * and measures the sound and the quiet in it; the others change the default sink or leave the
 * server out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"
#include "AurenContent/ReadingPlayback/PartQueuePlayback.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "ReadingPlayback/ReadingPartFiles.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace ReadingSoundServerTests {

constexpr double rate = 24000;

std::vector<float> tone(double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t frame = 0; frame < samples.size(); ++frame) {
        samples[frame] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440.0 * static_cast<double>(frame) / rate));
    }
    return samples;
}

std::vector<float> recorded(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The recorder may still be writing, so the file can end inside a float; the division drops
    // those last bytes.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// A live playback on the private sound server, its executor pumped by the
// test until what it waits for has happened.
struct Rig {
    // Members are built from top to bottom and destroyed the other way, so the playback goes
    // before its output, feed and executor, and the folder with the part files goes last.
    testsupport::TemporaryFolder folder;
    LogCapture log;
    WorkerPool workers{4, "auren-rp-live"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<ReadingPartFeed> feed = std::make_shared<ReadingPartFeed>();
    // The false asks for the live output; the player tests pass true and render offline instead.
    std::shared_ptr<EngineSegmentOutput> output = EngineSegmentOutput::make({main, false});
    std::shared_ptr<PartQueuePlayback> playback = PartQueuePlayback::make({main, feed, output, readPart});

    ~Rig() { playback->stop(); }

    ReadingMadePart part(std::int64_t index, std::int64_t total, double seconds, double silence) {
        const auto url = folder / ("part" + std::to_string(index + 1) + ".caf");
        // The silence is not written to the file. It only travels in the returned part, so the
        // playback has to add it.
        ReadingPartFiles::writeSamples(url, tone(seconds), rate);
        return ReadingMadePart{index, total, url, seconds, silence};
    }

    bool pumpUntil(const std::function<bool()>& condition) { return testsupport::pumpUntil(*main, condition); }

    bool logged(const std::string& message) const {
        for (const auto& line : log.messages("reading")) {
            // The whole message must match, so a change of wording in these log lines makes the
            // waiting tests time out.
            if (line == message) return true;
        }
        return false;
    }
};

TEST(ReadingSoundServer, TwoPartsPlayGaplessWithOnlyThePlannedSilenceBetweenThem) {
    testsupport::PrivatePulseServer server;
    Rig rig;
    const auto monitor = rig.folder / "monitor.raw";
    // Counted before the recorder starts, so that its own stream shows as one more. Playing before
    // it is attached would lose the start of the sound.
    const auto recordings = server.listShort("source-outputs").size();
    testsupport::ChildProcess recorder("/usr/bin/parec",
                                       {"--server=" + server.serverAddress(), "--device=speakers.monitor",
                                        "--format=float32le", "--rate=24000", "--channels=1", "--raw",
                                        "--latency-msec=20", monitor.string()});
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.listShort("source-outputs").size() > recordings; }));

    rig.feed->add(rig.part(0, 2, 0.4, 0));
    rig.feed->add(rig.part(1, 2, 0.4, 0.25));
    // Both parts are queued before play, so a slow decoding cannot add quiet between them.
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.logged("Queued part 2 of 2; made in order: 2"); }));
    ASSERT_TRUE(rig.playback->play());
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.logged("All 2 parts heard; waiting for the reading to be finished"); }));
    // 0.4 + 0.25 + 0.4 s: the planned silence is part of the reading's time.
    EXPECT_NEAR(rig.playback->currentTime(), 1.05, 1e-9);

    // The monitor has caught up once a tenth of a second of quiet follows
    // the sound.
    const auto loud = [](float sample) { return std::fabs(sample) > 0.01F; };
    std::vector<float> samples;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        samples = recorded(monitor);
        const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
        // The distance from the back is the number of quiet samples at the end; 2400 of them are
        // 0.1 s at 24000 Hz. With no loud sample at all the wait goes on.
        return last != samples.rend() && std::distance(samples.rbegin(), last) > 2400;
    }));
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    // The base of a reverse iterator points one past the sample it found, so the range includes
    // the last loud one.
    const auto end = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    ASSERT_LT(first, end);
    std::size_t quietest = 0;
    std::size_t quiet = 0;
    std::size_t quietEnd = 0;
    for (auto sample = first; sample != end; ++sample) {
        quiet = std::fabs(*sample) < 0.005F ? quiet + 1 : 0;
        // Must come before the maximum is raised, or the comparison could never hold. The place
        // kept is the last sample of the longest quiet run, counted from the first loud one.
        if (quiet > quietest) quietEnd = static_cast<std::size_t>(sample - first);
        quietest = std::max(quietest, quiet);
    }

    // 0.25 s of planned silence is 6000 frames, and no more quiet anywhere
    // between the first sound and the last.
    EXPECT_NEAR(static_cast<double>(quietest), 6000, 240);
    // The second part is heard to its end before the stream is closed. (The
    // null sink's monitor gives the first part's first 20 ms or so as quiet.)
    EXPECT_NEAR(static_cast<double>(std::distance(first, end)) - static_cast<double>(quietEnd + 1), 0.4 * rate, 240);
    // What lies before the longest quiet run is the first part, 9600 frames. Its tolerance is 720
    // frames (30 ms) instead of 240, for the quiet start described above.
    EXPECT_NEAR(static_cast<double>(quietEnd + 1 - quietest), 0.4 * rate, 720);
}

TEST(ReadingSoundServer, ANewDefaultSinkPausesAtTheStartOfThePartAndPlayGoesOn) {
    testsupport::PrivatePulseServer server;
    Rig rig;
    int interruptions = 0;
    // The handler already installed is kept and called from the counting one; replacing it
    // outright would cut off whoever listens for the interruption.
    const auto installed = rig.output->onInterrupted;
    rig.output->onInterrupted = [&interruptions, installed] {
        ++interruptions;
        installed();
    };
    rig.feed->add(rig.part(0, 1, 3.0, 0));
    ASSERT_TRUE(rig.playback->play());
    // Sound must have been played before the sink changes, or a time of 0 afterwards would not
    // show that the part was set back to its start.
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.output->playedFrames() > 0; }));

    server.loadNullSink("elsewhere");  // a new sink alone changes nothing
    server.setDefaultSink("elsewhere");
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.playback->isPlaying(); }));
    EXPECT_EQ(interruptions, 1);
    EXPECT_EQ(rig.playback->currentTime(), 0.0);

    ASSERT_TRUE(rig.playback->play());
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.output->playedFrames() > 0; }));
    EXPECT_TRUE(rig.playback->isPlaying());
    EXPECT_GT(rig.playback->currentTime(), 0.0);
}

TEST(ReadingSoundServer, WithoutASoundServerTheFirstPartCannotBePlayed) {
    Rig rig;
    const auto socket = rig.folder / "no-server";
    // No such socket exists in the fresh folder. The scope lasts to the end of the test, so it
    // also covers the connection attempt made while pumping.
    const testsupport::EnvironmentScope nowhere("PULSE_SERVER", "unix:" + socket.string());
    std::vector<PartQueuePlayback::End> ends;
    rig.playback->onEnd = [&](const PartQueuePlayback::End& end) { ends.push_back(end); };
    rig.feed->add(rig.part(0, 1, 0.1, 0));
    // Starting still answers true; the missing server shows only later and is reported through
    // onEnd.
    ASSERT_TRUE(rig.playback->play());
    ASSERT_TRUE(rig.pumpUntil([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, (std::vector<PartQueuePlayback::End>{PartQueuePlayback::End::failed(
                        "Part 1 could not be played: The sound server could not be reached to play the reading.")}));
}

}  // namespace ReadingSoundServerTests
}  // namespace auren
