// PulseRecordStream against a private sound server.

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AurenAudio/Capture/HostClock.hpp"
#include "AurenAudio/Capture/PulseConnection.hpp"
#include "AurenAudio/Capture/PulseRecordStream.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace PulseRecordStreamTests {

using testsupport::PrivatePulseServer;

struct Delivery {
    std::int64_t sampleTime = 0;
    std::size_t frames = 0;
    double hostSeconds = 0;
    double arrived = 0;
    long timerSlack = 0;  // of the thread that delivered it, in nanoseconds
};

// What a stream delivered, as its loop thread handed it over.
struct DeliveryLog {
    std::mutex mutex;
    std::vector<Delivery> deliveries;

    std::function<void(PulseRecordStream::Buffer)> receiver() {
        return [this](PulseRecordStream::Buffer buffer) {
            std::lock_guard lock(mutex);
            deliveries.push_back({buffer.sampleTime, buffer.frames, buffer.hostSeconds, hostClockSeconds(),
                                  ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)});
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return deliveries.size();
    }
    void clear() {
        std::lock_guard lock(mutex);
        deliveries.clear();
    }
};

// A source may hand over audio in pieces that hold many of our buffers
// (module-sine-source sends blocks of a few tenths of a second). Every buffer
// cut from one piece is stamped from the latency the server reports for the
// piece's first frame, so buffers handed over together lie exactly their
// distance in samples apart, whichever buffer of the piece they are. (A pair
// that straddles two pieces takes two readings of the latency, which the
// server's interpolation need not keep consistent: most pairs must be exact.)
TEST(PulseRecordStream, BuffersHandedOverTogetherAreStampedTheirSampleDistanceApart) {
    PrivatePulseServer server;
    server.loadModule("module-sine-source", {"source_name=blocks", "rate=48000", "frequency=440"});
    PulseConnection connection("record-stream-test", "record-test");
    PulseRecordStream::Options options;
    options.name = "stamps";
    options.device = "blocks";
    options.bufferFrames = 480;
    DeliveryLog log;
    PulseRecordStream stream(connection, options, log.receiver(), [](PulseRecordStream::Event) {});
    stream.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.count() >= 400; })) << "no audio arrived";
    stream.stop();
    const auto& deliveries = log.deliveries;  // no handler runs after stop()

    int together = 0;
    int exact = 0;
    double worst = 0;
    for (std::size_t i = 1; i < deliveries.size(); ++i) {
        const auto& previous = deliveries[i - 1];
        const auto& next = deliveries[i];
        if (next.arrived - previous.arrived > 0.0005) continue;  // not handed over together
        ++together;
        const double apart = static_cast<double>(next.sampleTime - previous.sampleTime) / options.sampleRate;
        const double error = std::fabs((next.hostSeconds - previous.hostSeconds) - apart);
        if (error < 0.0005) ++exact;
        worst = std::max(worst, error);
    }
    ASSERT_GT(together, 50) << "the server handed over no pieces holding several buffers";
    EXPECT_GE(exact, together * 9 / 10) << exact << " of " << together << " pairs exact; worst error " << worst
                                          << " s";
}

// A stream with a steady size delivers its first buffer at the quick size
// and every later full one at the steady size, with no frame lost or
// repeated between them; a new start begins at the quick size again. Once
// settled, the loop's timers may run a steady buffer late (to fall in with
// the next one's arrival); until then, and after a new start, they keep
// time.
TEST(PulseRecordStream, TheFirstBufferOfEachStartIsQuickAndTheRestSteady) {
    PrivatePulseServer server;
    server.loadModule("module-sine-source", {"source_name=steady", "rate=48000", "frequency=440"});
    PulseConnection connection("record-stream-test", "record-test");
    PulseRecordStream::Options options;
    options.name = "steady";
    options.device = "steady";
    options.bufferFrames = 480;
    options.steadyBufferFrames = 960;
    DeliveryLog log;
    PulseRecordStream stream(connection, options, log.receiver(), [](PulseRecordStream::Event) {});
    const long steadySlack = 960L * 1'000'000'000L / 48000;
    for (int start = 0; start < 2; ++start) {
        log.clear();
        stream.start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return log.count() >= 20; })) << "no audio arrived";
        stream.stop();
        const auto& deliveries = log.deliveries;  // no handler runs after stop()
        EXPECT_EQ(deliveries.front().frames, 480U) << "start " << start;
        EXPECT_EQ(deliveries.front().sampleTime, 0) << "start " << start;
        EXPECT_LT(deliveries.front().timerSlack, steadySlack / 10) << "start " << start;
        for (std::size_t i = 1; i < deliveries.size(); ++i) {
            EXPECT_EQ(deliveries[i].frames, 960U) << "start " << start << ", buffer " << i;
            EXPECT_EQ(deliveries[i].timerSlack, steadySlack) << "start " << start << ", buffer " << i;
            EXPECT_EQ(deliveries[i].sampleTime,
                      deliveries[i - 1].sampleTime + static_cast<std::int64_t>(deliveries[i - 1].frames))
                << "start " << start << ", buffer " << i;
        }
    }
}

// The streams of one connection share its loop thread, and with it the
// timer slack: a stream that waits for its first buffer while another has
// settled still has it on time, and the steady slack once it settled too. Each source is held suspended until its turn, so the second
// stream is ready before the first settles and gets its first buffer after.
TEST(PulseRecordStream, AStreamStartingBesideASettledOneHasItsFirstBufferOnTime) {
    PrivatePulseServer server;
    const std::vector<std::string> sources = {"early", "late"};
    for (const auto& source : sources) {
        server.loadModule("module-sine-source", {"source_name=" + source, "rate=48000", "frequency=440"});
        server.pactl({"suspend-source", source, "1"});
    }
    PulseConnection connection("record-stream-test", "record-test");
    DeliveryLog logs[2];
    std::vector<std::unique_ptr<PulseRecordStream>> streams;
    for (std::size_t index = 0; index < sources.size(); ++index) {
        PulseRecordStream::Options options;
        options.name = sources[index];
        options.device = sources[index];
        options.bufferFrames = 480;
        options.steadyBufferFrames = 960;
        streams.push_back(std::make_unique<PulseRecordStream>(connection, options, logs[index].receiver(),
                                                              [](PulseRecordStream::Event) {}));
        streams.back()->start();
    }
    for (std::size_t index = 0; index < sources.size(); ++index) {
        server.pactl({"suspend-source", sources[index], "0"});
        ASSERT_TRUE(testsupport::waitUntil([&] { return logs[index].count() >= 4; }))
            << "no audio arrived from " << sources[index];
    }
    for (const auto& stream : streams) stream->stop();  // no handler runs after stop()
    const long steadySlack = 960L * 1'000'000'000L / 48000;
    const auto& late = logs[1].deliveries;
    EXPECT_EQ(late.front().frames, 480U);
    EXPECT_LT(late.front().timerSlack, steadySlack / 10);
    EXPECT_EQ(late.back().timerSlack, steadySlack);
}

// A monitor runs ahead of what plays: its output renders a block ahead (here
// half a second, the stream's steady size, which it asks of the server). Its
// buffers still go out no earlier than their audio plays, and a stop hands
// over the audio up to the moment of the stop and nothing after it, however
// far into a block the stop falls. Times are taken as a timeline takes them:
// from the first buffer's, by sample count.
TEST(PulseRecordStream, AMonitorsBuffersComeAsTheyPlayAndAStopCutsItAtTheStop) {
    PrivatePulseServer server;
    server.loadModule("module-sine", {"sink=speakers", "frequency=440"});
    PulseConnection connection("record-stream-test", "record-test");
    PulseRecordStream::Options options;
    options.name = "ahead";
    options.device = std::string(PrivatePulseServer::sinkName) + ".monitor";
    options.channels = 2;
    options.bufferFrames = 4800;
    options.steadyBufferFrames = 24000;
    DeliveryLog log;
    PulseRecordStream stream(connection, options, log.receiver(), [](PulseRecordStream::Event) {});
    // The stops fall at different points of the block under way.
    for (const int extra : {0, 170, 340}) {
        log.clear();
        stream.start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return log.count() >= 4; })) << "no audio arrived";
        std::this_thread::sleep_for(std::chrono::milliseconds(extra));
        const double stopAsked = hostClockSeconds();
        stream.drain();
        const double drained = hostClockSeconds();
        stream.stop();
        const auto& deliveries = log.deliveries;  // no handler runs after stop()
        const Delivery& first = deliveries.front();
        std::int64_t position = first.sampleTime;
        for (const auto& buffer : deliveries) {
            EXPECT_EQ(buffer.sampleTime, position) << "after " << extra << " ms";
            position += static_cast<std::int64_t>(buffer.frames);
            const double end = first.hostSeconds + static_cast<double>(position - first.sampleTime) / options.sampleRate;
            EXPECT_LE(end, buffer.arrived + 0.01) << "a buffer ahead of its time, after " << extra << " ms";
        }
        const double end = first.hostSeconds + static_cast<double>(position - first.sampleTime) / options.sampleRate;
        EXPECT_GE(end, stopAsked - 0.01) << "audio before the stop was lost, after " << extra << " ms";
        EXPECT_LE(end, drained + 0.05) << "audio after the stop was kept, after " << extra << " ms";
    }
}

}  // namespace PulseRecordStreamTests
}  // namespace auren
