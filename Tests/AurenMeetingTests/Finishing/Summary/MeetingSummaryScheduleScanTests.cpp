/*
 * Runs the schedule's scan over real session folders and checks the candidates it returns. One
 * fixture prepares a closed, labelled meeting and writes its summary; the other builds the scan
 * request and counts how often a key is loaded, which is how the tests see whether a cached key
 * was used. Both use the same names, recognition setting and own name, so a summary written with
 * the fixture's key is found current. The tests then vary one thing at a time: the summary, the
 * clock, the locks, file versions or the key's inputs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryKey.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryRecord.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarySchedule.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WallClockEnv.hpp"

namespace auren {
namespace MeetingSummaryScheduleScanTests {

namespace fs = std::filesystem;
using namespace MeetingSummarySchedule;

// Names the one profile linked in the finished meeting. It is the default for both the expected
// key and the scan request; if the two used different names, the digests would differ and the
// summary would not be current.
const std::map<std::string, std::string> people{{"p1", "Bob"}};

// A labelled meeting, finished and closed, alone in its sessions folder.
struct FinishedMeeting {
    testsupport::LabelledSession meeting;

    // Closing comes last: labels and the link to p1 are written first, and a session left open
    // would be reported as not idle.
    FinishedMeeting() {
        meeting.label({"S1", "S1", "S1"});
        meeting.journal({SpeakerEditAction{SpeakerEditAction::LinkProfile{"S1", "p1"}}});
        meeting.close();
    }
    // The scan takes the folder that holds the sessions, so a test can put further folders beside
    // this one.
    fs::path root() const { return meeting.session().parent_path(); }
    // Loaded from disk at each call, so it follows edits made since. Its arguments must stay the
    // same as those in the scan request below.
    MeetingSummaryKey key() const {
        return MeetingSummaryKey::loadChecked(meeting.session(), people, true, "Ann", testsupport::testEnv());
    }

    // Writes summary.json for transcript TR1 made from `digest`.
    void summarise(std::optional<std::string> digest, bool exportsPending = false,
                   std::optional<std::string> answersRequest = std::nullopt) const {
        // The creation time is fixed, because the clock test places its own times an hour after it
        // and two days before it.
        MeetingSummaryRecord record = MeetingSummaryRecord::made({.sessionID = meeting.id(),
                                                                  .transcriptID = "TR1",
                                                                  .title = "Standup",
                                                                  .summary = "We met.",
                                                                  .model = "llama",
                                                                  .createdAt = testsupport::labelledSessionMade});
        // An empty digest leaves the record without one, which the scan must treat as not current
        // even though the transcript id matches.
        record.namesDigest = std::move(digest);
        // Set only when asked for; otherwise the field stays as the new record has it.
        if (exportsPending) record.exportsPending = true;
        record.answersRequest = std::move(answersRequest);
        testsupport::writeFile(SessionPaths::summary(meeting.session()), AurenJSON::encode(record, true));
    }
};

// A scan request over `root` whose key loader counts its calls and fails
// with `failure` while one is set.
struct CountingScan {
    // Counts every attempt, including those that end in an error.
    int calls = 0;
    std::optional<AurenError> failure;

    ScanRequest over(const fs::path& root, std::map<std::string, std::string> names = people) {
        ScanRequest request{.env = testsupport::testEnv()};
        request.root = root;
        request.profileNames = std::move(names);
        request.recognition = true;
        request.selfName = "Ann";
        // The loader captures this object, so the object must outlive the request and every scan
        // made with it.
        request.loadKey = [this](const fs::path& session, const std::map<std::string, std::string>& profileNames,
                                 bool applyRecognition, const std::string& selfName) {
            // Counted before the failure is thrown; the caching test relies on this to see that a
            // failed key is tried again.
            ++calls;
            if (failure) throw *failure;
            return MeetingSummaryKey::loadChecked(session, profileNames, applyRecognition, selfName,
                                                  testsupport::testEnv());
        };
        return request;
    }
};

// Three folders lie side by side: a good session, one whose manifest is cut off after its first
// brace, and a plain folder with no manifest. Only the first may give a candidate, and the other
// two must not stop the scan.
TEST(MeetingSummaryScheduleScan, ReadsEachSessionFolder) {
    FinishedMeeting finished;
    finished.summarise(finished.key().namesDigest, false, "REQ-1");
    const fs::path broken = finished.root() / "broken.auren";
    fs::create_directories(broken);
    testsupport::writeFile(broken / "manifest.json", "{");
    fs::create_directories(finished.root() / "notes");

    CountingScan counting;
    const std::vector<Candidate> candidates = scan(counting.over(finished.root()));
    ASSERT_EQ(candidates.size(), 1u) << "an unreadable manifest gives no candidate";
    const Candidate& c = candidates[0];
    EXPECT_EQ(c.sessionID, finished.meeting.id());
    EXPECT_EQ(c.path, finished.meeting.session().string());
    EXPECT_EQ(c.transcriptID, "TR1");
    EXPECT_EQ(c.summaryTranscriptID, "TR1");
    EXPECT_EQ(c.summaryAnswersRequest, "REQ-1");
    EXPECT_TRUE(c.idle);
    EXPECT_TRUE(c.finished);
    EXPECT_FALSE(c.exportsPending);
    EXPECT_TRUE(c.summaryCurrent);
    // The candidate carries the key's full text, transcript id and names digest, not the id alone,
    // so a renamed speaker also counts as a change.
    EXPECT_EQ(c.key, finished.key().text());
    EXPECT_FALSE(c.summaryFromNewerVersion);
    // The request is answered because the summary names REQ-1, is current and has no exports
    // pending.
    EXPECT_EQ(satisfied({{c.sessionID, "REQ-1"}}, candidates), std::set<std::string>{c.sessionID});

    // Overwrites the summary with one for the same transcript but without a digest, so the
    // matching id alone must not make it current.
    finished.summarise(std::nullopt);
    const std::vector<Candidate> noDigest = scan(counting.over(finished.root()));
    ASSERT_EQ(noDigest.size(), 1u);
    EXPECT_FALSE(noDigest[0].summaryCurrent) << "a summary without a names digest is not current";
}

// The request gives no time, so the scan takes it from the environment. With the clock 48 hours
// before the summary's creation time, the summary appears to come from the future and its
// transcript id is left out; the session itself still gives a candidate.
TEST(MeetingSummaryScheduleScan, WithoutATimeTheSummaryIsJudgedByTheEnvironmentsClock) {
    FinishedMeeting finished;
    finished.summarise(finished.key().namesDigest);
    CountingScan counting;
    const struct {
        const char* name;
        Date clock;
        std::optional<std::string> summaryTranscriptID;
    } cases[] = {
        {"an hour after the summary", testsupport::labelledSessionMade + std::chrono::hours(1), "TR1"},
        {"two days before it: the summary's time is damaged", testsupport::labelledSessionMade - std::chrono::hours(48),
         std::nullopt},
    };
    for (const auto& c : cases) {
        const SystemEnv env = testsupport::wallClockAt(c.clock);
        ScanRequest request = counting.over(finished.root());
        // Replaces the environment the request was built with. The key loader keeps the usual test
        // environment, so the clock affects only the scan.
        request.env = env;
        const std::vector<Candidate> candidates = scan(request);
        ASSERT_EQ(candidates.size(), 1u) << c.name;
        EXPECT_EQ(candidates[0].summaryTranscriptID, c.summaryTranscriptID) << c.name;
    }
}

TEST(MeetingSummaryScheduleScan, SessionsInUseAreNotIdle) {
    // Not closed, so the recorder still holds its lock while the folder is scanned.
    testsupport::LabelledSession recording;
    CountingScan counting;
    std::vector<Candidate> candidates = scan(counting.over(recording.session().parent_path()));
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_FALSE(candidates[0].idle) << "the recorder's writer lock is held";
    EXPECT_FALSE(candidates[0].finished);

    FinishedMeeting finished;
    // Held by a named variable so that the lock lasts until the test ends. The meeting stays
    // finished while it is in use, which shows that the two flags are found separately.
    const testsupport::LockHolderProcess lease(finished.meeting.session() / ".processing.lock");
    candidates = scan(counting.over(finished.root()));
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_FALSE(candidates[0].idle) << "another process holds the processing lease";
    EXPECT_TRUE(candidates[0].finished);
}

// A candidate is marked as newer when a file that matters to it has a later schema. An exports
// record matters only while exports are pending, and a key that fails to load counts only if the
// error is of the unavailable kind, not a plain read error.
TEST(MeetingSummaryScheduleScan, FilesOfANewerVersionLeaveTheMeetingAlone) {
    struct Case {
        const char* name;
        std::function<void(const FinishedMeeting&, CountingScan&)> prepare;
        bool newer;
    };
    const auto newerSummary = [](const FinishedMeeting& m, CountingScan&) {
        nlohmann::json value = AurenJSON::parse(AurenJSON::encode(MeetingSummaryRecord::made(
            {.sessionID = m.meeting.id(), .transcriptID = "TR1", .title = "T", .summary = "S", .model = "m",
             .createdAt = testsupport::labelledSessionMade}), false));
        // Raised in the parsed JSON after encoding, so the file is otherwise an ordinary summary.
        value["schemaVersion"] = 2;
        testsupport::writeFile(SessionPaths::summary(m.meeting.session()), value.dump());
    };
    const auto newerExportsRecord = [](const FinishedMeeting& m) {
        testsupport::writeFile(SessionPaths::generatedExports(m.meeting.session()), R"({"schemaVersion": 99})");
    };
    const std::vector<Case> cases{
        {"nothing newer", [](const FinishedMeeting& m, CountingScan&) { m.summarise(m.key().namesDigest, true); },
         false},
        {"a newer summary.json", newerSummary, true},
        {"a newer exports record while exports are pending",
         [&](const FinishedMeeting& m, CountingScan&) {
             m.summarise(m.key().namesDigest, true);
             newerExportsRecord(m);
         },
         true},
        {"a newer exports record with the exports written",
         [&](const FinishedMeeting& m, CountingScan&) {
             // The same newer exports record as in the case before, but with no exports left to
             // write, so it must not hold the meeting back.
             m.summarise(m.key().namesDigest, false);
             newerExportsRecord(m);
         },
         false},
        {"a key file of a newer version",
         [](const FinishedMeeting&, CountingScan& counting) {
             counting.failure = AurenError::unavailable("speakers/head.json was written by a newer version.");
         },
         true},
        {"a key that cannot be read",
         [](const FinishedMeeting&, CountingScan& counting) { counting.failure = AurenError::io("Cannot read."); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new meeting and a new scan for each case, so that files and a set failure do not carry
        // over to the next one.
        FinishedMeeting finished;
        CountingScan counting;
        c.prepare(finished, counting);
        const std::vector<Candidate> candidates = scan(counting.over(finished.root()));
        ASSERT_EQ(candidates.size(), 1u);
        EXPECT_EQ(candidates[0].summaryFromNewerVersion, c.newer);
        // The fallback key has no digest part, so it differs from any key that was loaded in full.
        if (counting.failure) {
            EXPECT_FALSE(candidates[0].summaryCurrent);
            EXPECT_EQ(candidates[0].key, "TR1") << "a failed key leaves the transcript id";
        }
    }
}

// Follows the load count through a series of scans. It rises when an edit or a name changes the
// inputs, stays when nothing changed, and rises at each scan while loading fails, since only a
// successful key is kept.
TEST(MeetingSummaryScheduleScan, KeysAreFoundAgainOnlyWhenTheirInputsChange) {
    FinishedMeeting finished;
    CountingScan counting;
    const auto scanned = [&](std::map<std::string, std::string> names = people) {
        const std::vector<Candidate> candidates = scan(counting.over(finished.root(), std::move(names)));
        EXPECT_EQ(candidates.size(), 1u);
        // The size check above does not stop the test, so an empty result must not be indexed; an
        // empty candidate is returned and the later comparisons fail instead.
        return candidates.empty() ? Candidate{} : candidates[0];
    };
    const Candidate first = scanned();
    EXPECT_EQ(counting.calls, 1);
    EXPECT_EQ(scanned(), first);
    EXPECT_EQ(counting.calls, 1) << "unchanged inputs: the cached key";

    // Links S1 to p2, who has no entry in the names map, so both the edits file and the names
    // shown change.
    finished.meeting.journal({SpeakerEditAction{SpeakerEditAction::LinkProfile{"S1", "p2"}}});
    const Candidate edited = scanned();
    EXPECT_EQ(counting.calls, 2) << "edits.jsonl changed";
    EXPECT_NE(edited.key, first.key);
    EXPECT_EQ(scanned(), edited);
    EXPECT_EQ(counting.calls, 2);
    (void)scanned({{"p1", "Bob"}, {"p2", "Cy"}});
    EXPECT_EQ(counting.calls, 3) << "a person named";

    // The names passed next are new to the cache, so both scans reach the failing loader and take
    // the count from 3 to 5.
    counting.failure = AurenError::io("Cannot read.");
    EXPECT_EQ(scanned({{"p1", "Rob"}}).key, "TR1");
    EXPECT_EQ(scanned({{"p1", "Rob"}}).key, "TR1");
    EXPECT_EQ(counting.calls, 5) << "a failed key is not cached";
    counting.failure.reset();
    EXPECT_NE(scanned({{"p1", "Rob"}}).key, "TR1");
    EXPECT_EQ(counting.calls, 6) << "tried again at the next scan";
    // Both scans use the key cached by the successful load just before, so the count stays at 6.
    EXPECT_EQ(scanned({{"p1", "Rob"}}).key, scanned({{"p1", "Rob"}}).key);
    EXPECT_EQ(counting.calls, 6);
}

}  // namespace MeetingSummaryScheduleScanTests
}  // namespace auren
