/*
 * Checks what a live track writes to its journal and what happens when the journal cannot take an
 * event. Final segments pass through a queue of limited size to the archive, and a fake door and a
 * closable archive let the tests stop that path at a chosen point. Text that is lost leaves a
 * hole, which is written later as a transcriptionBehind event with its start and reason. The
 * journal is read after finish, once the waiting events have been written.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "LiveTrackTestSupport.hpp"

namespace auren {
namespace LiveTrackJournalTests {

using namespace auren::testsupport;

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(LiveTrackJournal, FinalsAreJournaledInOrderWithTheirWordsAndShownAsPhrases) {
    LiveTrackFixture fixture;
    // The callback holds references to the mutex and the list, so both are declared before the
    // track and outlive it.
    std::mutex mutex;
    std::vector<std::string> phrases;
    auto parameters = fixture.parameters();
    parameters.showPhrases = true;
    parameters.reporter.onPhrase = [&](const TranscriptSegment& s, const std::string& track) {
        std::lock_guard lock(mutex);
        phrases.push_back(s.id + "/" + track);
    };
    auto track = LiveTrack::make(parameters, WorkerPool::current());
    track->push(silence(100, 0.5), 0);
    ASSERT_TRUE(waitUntil([&] { return fixture.factory.session(0) && !fixture.factory.session(0)->appended().empty(); }));

    auto a = segment("A", 0, 1.5, "hello there");
    // Word times are relative to the session like those of the segment: 0 to 0.5 s is journaled as
    // 100.0 to 100.5.
    a.words = {TimedWord{"hello", 0, 0.5, 0, 5, 0.9}};
    // 250 user-perceived characters of two code points each.
    const auto b = segment("B", 2, 2.5, repeated("e\xCC\x81", 250));
    fixture.factory.session(0)->say(a, true);
    fixture.factory.session(0)->say(b, true);
    EXPECT_EQ(track->lastFinalized(), 102.5);
    // The phrase is cut to 200 characters as a reader sees them, so an "e" stays together with its
    // accent. The journal still gets all 250.
    EXPECT_EQ(track->lastPhrase(), repeated("e\xCC\x81", 200));
    track->finish();

    const std::vector<std::pair<std::string, Details>> expected{
        {"transcriptFinalized",
         {{"track", "mic"},
          {"text", "hello there"},
          {"start", "100.0"},
          {"end", "101.5"},
          {"segmentID", "A"},
          {"words", R"([{"confidence":0.9,"end":100.5,"start":100.0,"text":"hello","utf16Length":5,"utf16Offset":0}])"}}},
        {"transcriptFinalized",
         {{"track", "mic"},
          {"text", b.text},
          {"start", "102.0"},
          {"end", "102.5"},
          {"segmentID", "B"},
          {"words", "[]"}}},
    };
    EXPECT_EQ(fixture.journal(), expected);
    std::lock_guard lock(mutex);
    EXPECT_EQ(phrases, (std::vector<std::string>{"A/mic", "B/mic"}));
}

TEST(LiveTrackJournal, HolesAreWrittenEarliestFirstOnceTheArchiveTakesEventsAgain) {
    LiveTrackFixture fixture;
    auto parameters = fixture.parameters();
    // With room for one waiting event, a single held write and one more segment are enough to fill
    // the queue.
    parameters.journalCapacity = 1;
    auto track = LiveTrack::make(parameters, WorkerPool::current());
    track->push(silence(0, 0.5), 0);
    ASSERT_TRUE(waitUntil([&] { return fixture.factory.session(0) != nullptr; }));
    const auto session = fixture.factory.session(0);

    fixture.eventDoor.close();
    session->say(segment("A", 0, 1), true);  // written, then held
    // A must have left the queue before B is said, or B would find no room and be refused in place
    // of C.
    ASSERT_TRUE(waitUntil([&] { return fixture.eventDoor.holding(); }));
    session->say(segment("B", 5, 6), true);    // waits in the full queue
    session->say(segment("C", 10, 11), true);  // refused: a journalFull hole from 10.0
    session->say(segment("D", 3, 4), true);    // refused: the hole moves to 3.0
    // The archive is closed before the door opens, so A, already written, is kept while the write
    // of B fails.
    fixture.closeArchive();
    fixture.eventDoor.open();
    // B's write fails (a journalWriteFailed hole from 5.0); the flush that
    // follows fails for both holes.
    ASSERT_TRUE(waitUntil([&] { return fixture.attempts() == 4; }));
    // The four attempts are A, B and one for each of the two holes. Reopening sooner could let one
    // of these writes succeed; reopening after finish would leave the holes unwritten.
    fixture.reopenArchive();
    track->finish();

    // Three writes failed, but the user is told only once.
    EXPECT_EQ(fixture.messages.all(),
              std::vector<std::string>{"Could not persist live text: Archive writer is closed."});
    const std::vector<std::pair<std::string, Details>> expected{
        {"transcriptFinalized",
         {{"track", "mic"}, {"text", "words"}, {"start", "0.0"}, {"end", "1.0"}, {"segmentID", "A"}, {"words", "[]"}}},
        {"transcriptionBehind", {{"track", "mic"}, {"from", "3.0"}, {"reason", "journalFull"}}},
        {"transcriptionBehind", {{"track", "mic"}, {"from", "5.0"}, {"reason", "journalWriteFailed"}}},
    };
    // There is one hole for each reason, and each keeps its earliest start: C and D share the
    // journalFull hole, which moves from 10.0 to 3.0. It is written before the hole at 5.0.
    EXPECT_EQ(fixture.journal(), expected);
}

TEST(LiveTrackJournal, ABehindMarkerIsTakenByAFullJournal) {
    LiveTrackFixture fixture;
    // Session 1 cannot be created, which gives the track a reason to be behind that has nothing to
    // do with the journal.
    fixture.factory.failures[1] = "Speech assets are missing.";
    auto parameters = fixture.parameters();
    parameters.journalCapacity = 1;
    auto track = LiveTrack::make(parameters, WorkerPool::current());
    track->push(silence(0, 0.5), 0);
    ASSERT_TRUE(waitUntil([&] { return fixture.factory.session(0) != nullptr; }));

    fixture.eventDoor.close();
    fixture.factory.session(0)->say(segment("A", 0, 1), true);
    ASSERT_TRUE(waitUntil([&] { return fixture.eventDoor.holding(); }));
    // B takes the only place in the queue while A is held at the door.
    fixture.factory.session(0)->say(segment("B", 1, 2), true);
    track->prepareSession(1, 8);  // cannot be made: behind while the journal is full
    fixture.eventDoor.open();
    track->finish();

    EXPECT_EQ(fixture.journaledIDs(), (std::vector<std::string>{"A", "B"}));
    // The marker starts at 8.0, the time given to prepareSession. It got in although the queue was
    // full, and B was not pushed out to make room for it.
    EXPECT_EQ(fixture.behind(), (std::vector<std::pair<std::string, std::string>>{{"8.0", "sessionUnavailable"}}));
}

}  // namespace LiveTrackJournalTests
}  // namespace auren
