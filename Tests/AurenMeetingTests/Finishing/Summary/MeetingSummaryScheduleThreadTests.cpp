#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AurenMeeting/Finishing/Summary/MeetingSummarySchedule.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingSummaryScheduleThreadTests {

namespace fs = std::filesystem;
using namespace MeetingSummarySchedule;

// Two scans of the same sessions folder at once share the key cache: each
// finds every meeting with the same key as a scan on its own.
TEST(MeetingSummaryScheduleThreads, TwoScansAtOnceAgree) {
    testsupport::TemporaryFolder root;
    std::vector<fs::path> sessions;
    for (int n = 0; n < 4; ++n) {
        const std::shared_ptr<SessionArchive> archive =
            SessionArchive::create(root.path(), {.name = "Standup",
                                                 .source = AudioSource::microphoneAndSystem,
                                                 .locale = "en-US",
                                                 .backend = SpeechBackend::speech,
                                                 .env = testsupport::testEnv()});
        archive->saveTranscript(testsupport::threeSegmentTranscript(testsupport::labelledSessionMade), false);
        testsupport::writeHeadRun(testsupport::threeTurnRun(archive->id(), testsupport::labelledSessionMade,
                                                            {"S1", "S2", "S1"}),
                                  archive->directory(), testsupport::labelledSessionMade);
        sessions.push_back(archive->directory());
        archive->finish("complete", false);
    }
    ScanRequest request{.env = testsupport::testEnv()};
    request.root = root.path();
    request.profileNames = {{"p1", "Bob"}};
    request.selfName = "Ann";

    // The keys as found on this thread alone, before the scans start. This
    // also sets up ICU's shared normalisation and break data, which ICU does
    // once behind its own (uninstrumented) flag that ThreadSanitizer cannot
    // see; the scans' own key cache starts empty all the same.
    std::map<std::string, std::string> expected;
    for (const fs::path& session : sessions) {
        expected[session.string()] = MeetingSummaryKey::loadChecked(session, request.profileNames, true, "Ann",
                                                                    testsupport::testEnv()).text();
    }

    std::vector<std::vector<Candidate>> results(2);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&request, &result] {
            for (int round = 0; round < 4; ++round) result = scan(request);
        });
    }
    for (auto& thread : threads) thread.join();
    const std::vector<Candidate> alone = scan(request);
    ASSERT_EQ(alone.size(), sessions.size());
    for (const Candidate& candidate : alone) {
        EXPECT_EQ(candidate.key, expected[candidate.path]);
    }
    EXPECT_EQ(results[0], alone);
    EXPECT_EQ(results[1], alone);
}

}  // namespace MeetingSummaryScheduleThreadTests
}  // namespace auren
