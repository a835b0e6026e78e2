// PulseSourceStandby against a private sound server.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AurenAudio/Capture/PulseConnection.hpp"
#include "AurenAudio/Capture/PulseRecordStream.hpp"
#include "AurenAudio/Capture/PulseSourceStandby.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace PulseSourceStandbyTests {

using testsupport::PrivatePulseServer;

const std::string microphoneSource = PrivatePulseServer::sourceName;
const std::string speakersMonitor = std::string(PrivatePulseServer::sinkName) + ".monitor";

struct StandbyStream {
    // The source's name, not the server's index, so expected values can be written without knowing
    // the numbering.
    std::string source;
    bool corked = false;
    // Compares both fields, so a stream on the right source that is not corked still fails a
    // comparison.
    bool operator==(const StandbyStream&) const = default;
};

// The standby's streams as the server sees them, by source name.
std::vector<StandbyStream> standbyStreams(const PrivatePulseServer& server) {
    // The long listing names a source by index only, so this map turns it into a name: a row with
    // "3" and "blocks" makes "Source: 3" read as blocks.
    std::map<std::string, std::string> sourceNames;
    for (const auto& row : server.listShort("sources")) {
        if (row.size() >= 2) sourceNames[row[0]] = row[1];
    }
    std::vector<StandbyStream> streams;
    std::istringstream lines(server.pactl({"list", "source-outputs"}));
    StandbyStream current;
    bool ours = false;
    // Ends the entry being read and keeps it if it was marked as the standby's. Before the first
    // header nothing is marked, so that first call adds nothing.
    auto close = [&] {
        if (ours) streams.push_back(current);
        current = {};
        ours = false;
    };
    for (std::string line; std::getline(lines, line);) {
        // A blank line has no first character to find, and substr would throw on npos; the minimum
        // turns that into the line's length and so an empty text.
        const auto text = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
        if (text.rfind("Source Output #", 0) == 0) close();
        if (text.rfind("Source: ", 0) == 0) current.source = sourceNames[text.substr(8)];
        if (text.rfind("Corked: ", 0) == 0) current.corked = text.substr(8) == "yes";
        // The media name is what tells the standby's streams from other record streams. It only
        // sets a mark, so it does not matter where in the entry it stands.
        if (text == "media.name = \"Paused recording\"") ours = true;
    }
    // The last entry has no header after it to end it.
    close();
    // Sorted by source so that the order of the server's listing does not matter to the
    // comparisons.
    std::sort(streams.begin(), streams.end(), [](const auto& a, const auto& b) { return a.source < b.source; });
    return streams;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// One corked stream a source, however often it is held, each gone with its
// release, the rest with releaseAll() or the standby itself.
TEST(PulseSourceStandby, HoldsEachSourceOnceCorkedUntilItIsReleased) {
    PrivatePulseServer server;
    {
        PulseSourceStandby standby;
        standby.hold({microphoneSource, 48000, 1, 4800});
        standby.hold({speakersMonitor, 48000, 2, 4800});
        // A repeat of the first hold: three calls, but two streams expected on the server.
        standby.hold({microphoneSource, 48000, 1, 4800});
        EXPECT_EQ(standbyStreams(server),
                  (std::vector<StandbyStream>{{microphoneSource, true}, {speakersMonitor, true}}));
        EXPECT_EQ(sorted(standby.heldSources()), (std::vector<std::string>{microphoneSource, speakersMonitor}));

        standby.release(microphoneSource);
        // Releasing a source that is not held does nothing; the monitor's hold below must be
        // untouched.
        standby.release("never-held");
        EXPECT_EQ(standbyStreams(server), (std::vector<StandbyStream>{{speakersMonitor, true}}));
        standby.releaseAll();
        EXPECT_TRUE(standbyStreams(server).empty());

        // Held again after releaseAll(), which shows the standby is still usable, and left held so
        // that its destructor has something to let go.
        standby.hold({speakersMonitor, 48000, 2, 4800});
        EXPECT_EQ(standby.heldSources(), std::vector<std::string>{speakersMonitor});
    }
    // The server may take a moment to drop the streams of a client that has gone, so this waits
    // instead of looking once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return standbyStreams(server).empty(); }))
        << "a hold outlived its standby";
}

// What cannot be held is left alone, quietly: holding is a help, never a
// reason for a capture to fail.
TEST(PulseSourceStandby, HoldsNothingItCannotHold) {
    PrivatePulseServer server;
    const std::vector<PulseSourceStandby::Source> cases{
        {"no-such-source", 48000, 1, 4800},
        {"", 48000, 1, 4800},
        {microphoneSource, 48000, 0, 4800},
        {microphoneSource, 48000, 99, 4800},
    };
    // One standby goes through all the cases, so each failed hold must also leave it fit for the
    // next. 99 channels is beyond libpulse's limit of 32.
    PulseSourceStandby standby;
    for (const auto& source : cases) {
        EXPECT_NO_THROW(standby.hold(source)) << "'" << source.name << "' × " << source.channels;
        EXPECT_TRUE(standby.heldSources().empty()) << "'" << source.name << "' × " << source.channels;
    }
    EXPECT_TRUE(standbyStreams(server).empty());

    // PULSE_SERVER now names a socket path without a listener. The new standby has no server to
    // reach, and hold() must keep that failure to itself.
    testsupport::EnvironmentScope noServer("PULSE_SERVER", "unix:" + (server.folder() / "nobody-listens").string());
    PulseSourceStandby alone;
    EXPECT_NO_THROW(alone.hold({microphoneSource, 48000, 1, 4800}));
    EXPECT_TRUE(alone.heldSources().empty());
}

// A stream asks to hold its source before it stops, and the next stream
// that starts on that source takes the hold's place.
TEST(PulseSourceStandby, AStreamThatStartsOnAHeldSourceTakesItsPlace) {
    PrivatePulseServer server;
    const auto standby = std::make_shared<PulseSourceStandby>();
    PulseConnection connection("standby-test", "standby-test");
    PulseRecordStream::Options options;
    options.name = "microphone";
    options.device = microphoneSource;
    // Both streams get the same standby through these options, which is how the second can find
    // the hold the first one left.
    options.standby = standby;
    // Atomic because the stream's loop thread counts while the test thread reads.
    std::atomic<int> buffers{0};
    auto count = [&](PulseRecordStream::Buffer) { ++buffers; };

    PulseRecordStream first(connection, options, count, nullptr);
    first.start();
    EXPECT_TRUE(standby->heldSources().empty());
    // Asked for before stop(), so the source is not left without a stream in between.
    first.holdSource();
    first.stop();
    EXPECT_EQ(standbyStreams(server), (std::vector<StandbyStream>{{microphoneSource, true}}));

    PulseRecordStream second(connection, options, count, nullptr);
    second.start();
    // Checked straight after start(), without waiting: the hold must be gone by the time start()
    // returns.
    EXPECT_TRUE(standby->heldSources().empty());
    EXPECT_TRUE(standbyStreams(server).empty());
    // The count still includes the first stream's buffers, so only a rise above this value shows
    // that the second one gets audio.
    const int before = buffers.load();
    EXPECT_TRUE(testsupport::waitUntil([&] { return buffers.load() > before; })) << "the second stream got no audio";
    second.stop();

    // Without a standby, a stream holds nothing.
    PulseRecordStream::Options alone = options;
    // Clears the pointer in this copy of the options only; the standby itself lives on.
    alone.standby.reset();
    PulseRecordStream third(connection, alone, count, nullptr);
    third.start();
    third.holdSource();
    third.stop();
    EXPECT_TRUE(standbyStreams(server).empty());
}

// The right to record is asked until it is granted once, then remembered.
TEST(PulseSourceStandby, AsksForTheRightToRecordUntilItIsGranted) {
    struct Case {
        std::vector<bool> answers;  // what each ask answers, in turn
        std::vector<bool> results;  // what each call returns
        int asks;
    };
    // In the second case two refusals are asked again, the third ask is granted, and the fourth
    // call returns true without asking: four results from three asks.
    const std::vector<Case> cases{
        {{true}, {true, true, true}, 1},
        {{false, false, true}, {false, false, true, true}, 3},
        {{false}, {false}, 1},
    };
    for (const auto& c : cases) {
        PulseSourceStandby standby;
        int asks = 0;
        std::vector<bool> results;
        for (std::size_t call = 0; call < c.results.size(); ++call) {
            // An ask beyond the listed answers makes at() throw, so asking again after a grant
            // fails the test at once.
            results.push_back(standby.microphoneAccess([&] { return c.answers.at(static_cast<std::size_t>(asks++)); }));
        }
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(asks, c.asks);
    }
}

}  // namespace PulseSourceStandbyTests
}  // namespace auren
