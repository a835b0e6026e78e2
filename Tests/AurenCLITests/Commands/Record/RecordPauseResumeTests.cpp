// A paused and resumed recording of the real tool on a private sound server.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "RecordingRunSupport.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/FolderChanges.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/RecordedUpTo.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace RecordPauseResumeTests {

using namespace testsupport;
using testsupport::PrivatePulseServer;

// The "at" of the first event of this kind in a session's journal.
std::optional<double> eventAt(const std::filesystem::path& session, const std::string& kind) {
    std::istringstream lines(readFile(session / "events.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        const nlohmann::json event = AurenJSON::parse(line);
        if (event.value("kind", "") != kind) continue;
        return std::stod(event.at("details").at("at").get<std::string>());
    }
    return std::nullopt;
}

struct Stretch {
    double start = 0;
    double end = 0;
};

// The stretches of a track's chunks, in order, with touching chunks joined.
std::vector<Stretch> stretchesOf(const std::filesystem::path& session, const std::string& track) {
    std::vector<Stretch> chunks;
    const nlohmann::json manifest = AurenJSON::parse(readFile(session / "manifest.json"));
    for (const auto& chunk : manifest.at("chunks")) {
        if (chunk.at("track") == track) chunks.push_back({chunk.at("start").get<double>(), chunk.at("end").get<double>()});
    }
    std::sort(chunks.begin(), chunks.end(), [](const Stretch& a, const Stretch& b) { return a.start < b.start; });
    std::vector<Stretch> joined;
    for (const auto& chunk : chunks) {
        if (!joined.empty() && chunk.start <= joined.back().end + 0.05) {
            joined.back().end = std::max(joined.back().end, chunk.end);
        } else {
            joined.push_back(chunk);
        }
    }
    return joined;
}

// The recording's clock as its status.json last told it (elapsedSeconds,
// which runs on while the recording is paused); none before the first one.
std::optional<double> statusElapsed(const std::filesystem::path& session) {
    try {
        return AurenJSON::parse(readFile(session / "status.json")).at("elapsedSeconds").get<double>();
    } catch (const std::exception&) {
        return std::nullopt;  // not written yet
    }
}

// The "at" of the first event of this kind once the journal holds it; none
// when it still does not after a minute.
std::optional<double> awaitedEventAt(const std::filesystem::path& session, const std::string& kind) {
    std::optional<double> at;
    waitForFolderChange(session, std::chrono::minutes(1), [&] {
        try {
            at = eventAt(session, kind);
        } catch (const std::exception&) {
            at.reset();  // a line still being written
        }
        return at.has_value();
    });
    return at;
}

// Waits until every track has recorded up to `seconds` on the recording's
// clock; false when a busy machine has not got there in two minutes.
bool recordedUntil(const std::filesystem::path& session, double seconds) {
    return waitForFolderChange(session, std::chrono::minutes(2), [&] {
        const std::optional<double> recorded = recordedUpTo(session);
        return recorded && *recorded >= seconds;
    });
}

// After a pause and a resume, both the microphone and the system audio
// stop at the pause and come back at the resume: each track's gap is the
// pause, and neither records before the resume. While paused, the recording
// keeps its sources ready; without that, a source nobody reads falls back to
// long blocks (two seconds on the null sinks behind both of this server's
// sources) and a track came back up to a second late.
//
// Both sources start cold on this server, so until the recording's own
// streams run, a reader of each keeps them serving in short blocks as a
// sound card would; the readers go before the pause.
TEST(RecordPauseResume, BothTracksComeBackAtTheResume) {
    PrivatePulseServer pulse;
    const auto player = pulse.play(pulse.writeTone(1000, 120, 0.3, 2));
    std::vector<std::unique_ptr<ChildProcess>> warmers;
    for (const std::string& source : {std::string(PrivatePulseServer::sourceName),
                                     std::string(PrivatePulseServer::sinkName) + ".monitor"}) {
        warmers.push_back(std::make_unique<ChildProcess>(
            "/usr/bin/parec", std::vector<std::string>{"--server=" + pulse.serverAddress(), "--raw",
                                                       "--latency-msec=100", "-d", source, "/dev/null"}));
    }
    RecordingScratch scratch;
    const auto sessions = scratch / "meetings";
    ToolProcess process(murmelPath(),
                        {"record", "start", "--source", "mic+system", "--record-only", "--no-postprocess", "--duration",
                         "90", "--directory", sessions.string()},
                        scratchEnvironment(scratch.path()));
    process.closeInput();
    const std::string hint = "Press Ctrl-C to stop.";
    ASSERT_NE(process.errorUntil(hint).find(hint), std::string::npos) << process.error();
    const std::string id = recordedSessionID(process.error());
    const auto folder = sessions / (id + ".auren");
    // Both tracks recorded; then two seconds more on both before the pause.
    ASSERT_TRUE(
        waitForFolderChange(folder, std::chrono::minutes(1), [&] { return recordedUpTo(folder).has_value(); }));
    warmers.clear();
    ASSERT_TRUE(recordedUntil(folder, *recordedUpTo(folder) + 2.0));

    const std::vector<std::string> where{id, "--directory", sessions.string()};
    auto control = [&](const std::string& command) {
        std::vector<std::string> arguments{"record", command};
        arguments.insert(arguments.end(), where.begin(), where.end());
        return runMurmel(arguments, scratchEnvironment(scratch.path()));
    };
    const ToolRun paused = control("pause");
    ASSERT_EQ(paused.status, 0) << paused.err;
    // Three seconds of the recording's clock paused.
    const auto pausedAt = awaitedEventAt(folder, "paused");
    ASSERT_TRUE(pausedAt);
    ASSERT_TRUE(waitForFolderChange(folder, std::chrono::minutes(1), [&] {
        const std::optional<double> elapsed = statusElapsed(folder);
        return elapsed && *elapsed >= *pausedAt + 3.0;
    }));
    const ToolRun resumed = control("resume");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    // Five seconds recorded on both tracks after the resume.
    const auto resumedAt = awaitedEventAt(folder, "resumed");
    ASSERT_TRUE(resumedAt);
    ASSERT_TRUE(recordedUntil(folder, *resumedAt + 5.0));
    ::kill(process.pid(), SIGINT);
    const int status = process.finish();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << process.error();

    const auto pauseAt = eventAt(folder, "paused");
    const auto resumeAt = eventAt(folder, "resumed");
    ASSERT_TRUE(pauseAt && resumeAt);
    for (const std::string track : {"mic", "system"}) {
        const auto stretches = stretchesOf(folder, track);
        ASSERT_GE(stretches.size(), 2u) << track;
        // The stretch that the pause ended and the one the resume began.
        const auto after = std::find_if(stretches.begin(), stretches.end(),
                                        [&](const Stretch& s) { return s.start > *pauseAt - 0.3; });
        ASSERT_NE(after, stretches.end()) << track;
        ASSERT_NE(after, stretches.begin()) << track;
        const Stretch& before = *(after - 1);
        std::ostringstream story;
        story << track << ": paused at " << *pauseAt << " s, resumed at " << *resumeAt << " s; recorded until "
              << before.end << " s and again from " << after->start << " s";
        // The times of the events are taken when the recorder handles the
        // command; the streams stop and start just after. On two busy cores
        // that hand-over alone has taken up to 0.25 s, and each stream's
        // place on the recording's clock, taken from the server's latency
        // when it starts, has been up to 0.3 s early. With the machine busy
        // building beside the tests, the hand-over has taken longer still, so
        // the bounds leave a second either way: still a third of the pause,
        // which a recording that went on through it would not meet.
        EXPECT_GE(before.end, *pauseAt - 1.0) << story.str();
        EXPECT_LE(before.end, *pauseAt + 1.0) << story.str();
        EXPECT_GE(after->start, *resumeAt - 0.01) << story.str();
        EXPECT_LE(after->start, *resumeAt + 1.0) << story.str();
    }
}

}  // namespace RecordPauseResumeTests
}  // namespace auren
