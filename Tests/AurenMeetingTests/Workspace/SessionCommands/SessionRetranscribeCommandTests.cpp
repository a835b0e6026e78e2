/*
 * Runs SessionRetranscribeCommand::transcribe on a stored two-track session while fake speech
 * sessions are held up as they finish. One table drives three endings: a finish that is merely
 * slow, one that fails, and a stop by the user. The progress lines go into a shared list, which is
 * copied while the first track is held. The checks compare that copy with the full list, and the
 * returned segments and error with the table.
 */
#include "AurenMeeting/Workspace/SessionCommands/SessionRetranscribeCommand.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "LiveSpeechFakes.hpp"
#include "ReplayTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionRetranscribeCommandTests {

using namespace testsupport;

// The percentages of the lines about `track`, in order.
std::vector<std::string> percentages(const std::vector<std::string>& lines, const std::string& track) {
    // The trailing space leaves out the opening line, which has nothing after the track line. A
    // line made of the track line and " 90 %" gives "90 %".
    const std::string prefix = SessionRetranscribeCommand::trackLine(track) + " ";
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    return found;
}

// The speech of a busy computer: each track's finish takes longer than any
// time limit would allow. The retranscription waits for it, unless the
// speech fails or the user stops it.
TEST(SessionRetranscribeCommand, EachTrackIsDecodedToItsEndHoweverSlowTheSpeechFinishes) {
    struct Case {
        const char* name;
        std::optional<std::string> finishError;  // the first track's speech fails as it finishes
        bool stop = false;                       // the user stops while the first track finishes
        std::vector<std::string> ids;
        std::string error;
    };
    const std::vector<Case> cases{
        {"a slow finish", std::nullopt, false, {"MIC", "SYSTEM"}, ""},
        {"a finish that fails", "The recogniser failed to decode.", false, {}, "The recogniser failed to decode."},
        {"a stop while it finishes", std::nullopt, true, {}, CancellationError().what()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        auto archive = SessionArchive::create(root.path(), {.name = "Standup",
                                                            .source = AudioSource::microphoneAndSystem,
                                                            .locale = "en-US",
                                                            .backend = SpeechBackend::speech,
                                                            .env = testEnv()});
        writeToneChunk(*archive, "mic", "m1", 0, 30, 1000);
        writeToneChunk(*archive, "system", "s1", 0, 30, 1000);
        archive->finish("complete", false);
        FakeSpeechFactory speech;
        // The lambda is not mutable, so its counter sits behind a shared pointer; copies of the
        // function then share one count. The first session made answers as MIC and may carry the
        // error, and a later one answers as SYSTEM.
        speech.configure = [&c, made = std::make_shared<int>(0)](FakeSpeechSession& session) {
            session.finishResult = {segment(*made == 0 ? "MIC" : "SYSTEM", 0.5, 1.5)};
            if (*made == 0) session.finishError = c.finishError;
            ++*made;
        };
        std::mutex mutex;
        std::vector<std::string> lines;
        std::vector<std::string> shownWhileHeld;
        std::stop_source stop;
        std::vector<TranscriptSegment> segments;
        const auto error = withSlowFinishes(
            speech,
            [&] {
                segments = SessionRetranscribeCommand::transcribe({.session = archive->directory(),
                                                                   .tracks = {"mic", "system"},
                                                                   .locale = "en-US",
                                                                   .makeSpeech = speech.function(),
                                                                   .workers = WorkerPool::current(),
                                                                   .env = testEnv(),
                                                                   .report =
                                                                       [&](const std::string& line) {
                                                                           // Both this report and the hold callback below touch
                                                                           // `lines`, so each takes the mutex first.
                                                                           std::lock_guard lock(mutex);
                                                                           lines.push_back(line);
                                                                       }},
                                                                  stop.get_token());
            },
            [&](std::size_t session) {
                std::lock_guard lock(mutex);
                // Copied for the first session alone; a copy at the second hold would replace it
                // with lines that already include mic's 100 %.
                if (session == 0) shownWhileHeld = lines;
                if (c.stop) stop.request_stop();
            });
        // A null error becomes an empty string, which is what the table holds for the run that
        // succeeds.
        EXPECT_EQ(error ? errorDescription(error) : "", c.error);
        EXPECT_EQ(idsOf(segments), c.ids);

        // "Transcribing mic…", its tenths up to 90 % as the audio is fed,
        // 100 % once the speech has finished, then the system track alike.
        ASSERT_FALSE(shownWhileHeld.empty());
        EXPECT_EQ(shownWhileHeld.front(), SessionRetranscribeCommand::trackLine("mic"));
        const auto fed = percentages(shownWhileHeld, "mic");
        // With a single percentage the order check below would prove nothing.
        ASSERT_GT(fed.size(), 1U);
        EXPECT_EQ(fed.back(), "90 %");
        // std::stoi stops at the space, so "90 %" compares as 90. Compared as text, "100 %" would
        // sort before "90 %". Equal neighbours pass.
        EXPECT_TRUE(std::is_sorted(fed.begin(), fed.end(), [](const std::string& a, const std::string& b) {
            return std::stoi(a) < std::stoi(b);
        }));
        const bool finished = c.error.empty();
        // back() needs a line to look at. The assertion on `fed` ensures one, because `lines`
        // still holds what was copied from it.
        EXPECT_EQ(percentages(lines, "mic").back() == "100 %", finished);
        // A failure or stop on the first track ends the whole run, so the system track never shows
        // a percentage and no segments come back, not even those of mic.
        EXPECT_EQ(percentages(lines, "system").empty(), !finished);
        if (finished) EXPECT_EQ(percentages(lines, "system").back(), "100 %");
    }
}

}  // namespace SessionRetranscribeCommandTests
}  // namespace auren
