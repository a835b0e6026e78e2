/*
 * Checks the cache of turn embeddings by itself, without an extractor or session files. A pass
 * opens with begin, which returns an epoch; store and finish take effect only while that epoch is
 * current. The tests keep two questions apart: covers tells whether a turn was asked for in the
 * cached run, embeddings returns what was found for it. Both match a turn by its ID and its times,
 * and both answer only for the run the cache holds, which moveRun can rename.
 */
#include "AurenMeeting/Workspace/Review/Voices/MeetingVoiceCache.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace auren {
namespace MeetingVoiceCacheTests {

namespace fs = std::filesystem;

// Used only as a path to compare; no folder is created there.
const fs::path meeting = "/meetings/standup";

// The first value identifies an embedding, so valuesOf can show which of several stored ones was
// kept.
TurnEmbedding voice(const std::string& turnID, float value) { return TurnEmbedding{turnID, 1.5, FloatVector{{value, 0}}}; }

// Turn ID to the first value of each embedding.
std::map<std::string, float> valuesOf(const std::map<std::string, TurnEmbedding>& embeddings) {
    std::map<std::string, float> values;
    for (const auto& [id, embedding] : embeddings) values[id] = embedding.vector.values.at(0);
    return values;
}

// Times whose neighbours one microsecond away are exactly a microsecond away
// in binary as well.
const TurnRef turnA{"a", 0.0, 4.0};
const TurnRef turnB{"b", 4.0, 8.0};

// A pass that was replaced may still deliver its results late. Its epoch is then out of date, so
// its store adds nothing and its finish must not end the pass that took its place.
TEST(MeetingVoiceCacheTests, aStoreOrFinishOfAReplacedPassChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(MeetingVoiceCache&)> replace;
        bool computingAfter;
    };
    const std::vector<Case> cases = {
        {"a new pass", [](MeetingVoiceCache& cache) { cache.begin(meeting, "R1"); }, true},
        {"a clear", [](MeetingVoiceCache& cache) { cache.clear(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingVoiceCache cache;
        const std::int64_t old = cache.begin(meeting, "R1");
        c.replace(cache);
        cache.store({voice("a", 1)}, {turnA}, "mic", old);
        cache.finish(old);
        EXPECT_EQ(cache.coveredTurns(), 0);
        EXPECT_FALSE(cache.covers("R1", turnA));
        EXPECT_TRUE(cache.embeddings("R1", {turnA}).empty());
        // After a new pass this must still be true, since only the old epoch was finished; after a
        // clear no pass is left.
        EXPECT_EQ(cache.isComputing(), c.computingAfter);
    }
}

// A clear takes an epoch too: if the first pass has epoch n, the clear makes it n + 1 and the
// second pass gets n + 2. An epoch handed out before a clear therefore cannot equal that of a
// later pass.
TEST(MeetingVoiceCacheTests, epochsRiseWithEveryPassAndClear) {
    MeetingVoiceCache cache;
    const std::int64_t first = cache.begin(meeting, "R1");
    cache.clear();
    const std::int64_t second = cache.begin(meeting, "R1");
    EXPECT_EQ(second, first + 2);
    cache.store({voice("a", 1)}, {turnA}, "mic", second);
    cache.finish(second);
    EXPECT_FALSE(cache.isComputing());
    EXPECT_TRUE(cache.covers("R1", turnA));
}

// Coverage follows the list of turns asked for, not the embeddings. b is covered with nothing to
// return, so a caller can tell "computed, but none" from "not computed".
TEST(MeetingVoiceCacheTests, aTurnAskedForWithoutAnEmbeddingIsCoveredButHasNone) {
    MeetingVoiceCache cache;
    const std::int64_t epoch = cache.begin(meeting, "R1");
    // "c" was not asked for: dropped.
    cache.store({voice("a", 1), voice("c", 3)}, {turnA, turnB}, "mic", epoch);
    EXPECT_TRUE(cache.covers("R1", turnA));
    EXPECT_TRUE(cache.covers("R1", turnB));
    EXPECT_FALSE(cache.covers("R1", TurnRef{"c", 0, 4}));
    EXPECT_EQ(cache.coveredTurns(), 2);
    EXPECT_EQ(valuesOf(cache.embeddings("R1", {turnA, turnB, TurnRef{"c", 0, 4}})), (std::map<std::string, float>{{"a", 1}}));
}

// Within one store the first embedding of a turn wins, so a keeps 1 and not 2. A later store
// replaces the entry with 5, and the count stays at one even though the track changed.
TEST(MeetingVoiceCacheTests, theFirstOfTwoEmbeddingsOfOneTurnIsKeptAndALaterStoreReplacesTheEntry) {
    MeetingVoiceCache cache;
    const std::int64_t epoch = cache.begin(meeting, "R1");
    cache.store({voice("a", 1), voice("a", 2)}, {turnA}, "mic", epoch);
    EXPECT_EQ(valuesOf(cache.embeddings("R1", {turnA})), (std::map<std::string, float>{{"a", 1}}));
    cache.store({voice("a", 5)}, {turnA}, "system", epoch);
    EXPECT_EQ(valuesOf(cache.embeddings("R1", {turnA})), (std::map<std::string, float>{{"a", 5}}));
    EXPECT_EQ(cache.coveredTurns(), 1);
}

// Both times must differ by less than a microsecond: 1e-7 still matches, exactly 1e-6 does not.
// The same rule is checked in covers, embeddings and moveRun, so that they cannot disagree about a
// turn.
TEST(MeetingVoiceCacheTests, aTurnMatchesOnlyWithinAMicrosecondOfBothTimes) {
    struct Case {
        double startShift;
        double endShift;
        bool matches;
    };
    const std::vector<Case> cases = {
        {0, 0, true},        {1e-7, 0, true},     {-1e-7, 1e-7, true}, {0, -1e-7, true},
        {1e-6, 0, false},    {-1e-6, 0, false},   {0, 1e-6, false},    {0, -1e-6, false},
        {2e-6, 0, false},    {0, 0.5, false},
    };
    MeetingVoiceCache cache;
    const std::int64_t epoch = cache.begin(meeting, "R1");
    cache.store({voice("a", 1)}, {turnA}, "mic", epoch);
    cache.finish(epoch);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.startShift << ", end " << c.endShift);
        // The ID stays "a", so only the times decide; the last case, for example, asks for 0.0 to
        // 4.5 against the stored 0.0 to 4.0.
        const TurnRef moved{"a", turnA.start + c.startShift, turnA.end + c.endShift};
        EXPECT_EQ(cache.covers("R1", moved), c.matches);
        EXPECT_EQ(cache.embeddings("R1", {moved}).size(), c.matches ? 1U : 0U);
        // moveRun changes the cache and drops turns that do not match, so each case moves a fresh
        // one.
        MeetingVoiceCache kept;
        const std::int64_t keptEpoch = kept.begin(meeting, "R1");
        kept.store({voice("a", 1)}, {turnA}, "mic", keptEpoch);
        // True even when no turn stays: the result says that the run was the cached one, not that
        // turns were kept.
        EXPECT_TRUE(kept.moveRun("R1", "R2", {moved}));
        EXPECT_EQ(kept.coveredTurns(), c.matches ? 1 : 0);
    }
}

// The list passed to moveRun holds the turns that remain. A cached turn missing from it, or listed
// with other times, is dropped.
TEST(MeetingVoiceCacheTests, moveRunRenamesOnlyTheCachedRunAndKeepsTheTurnsThatStay) {
    MeetingVoiceCache cache;
    const std::int64_t epoch = cache.begin(meeting, "R1");
    cache.store({voice("a", 1), voice("b", 2)}, {turnA, turnB}, "mic", epoch);

    // R9 is not the cached run, so the call is refused before anything changes; the empty list
    // would otherwise have dropped both turns.
    EXPECT_FALSE(cache.moveRun("R9", "R2", {}));
    EXPECT_EQ(cache.coveredTurns(), 2);
    EXPECT_TRUE(cache.covers("R1", turnA));
    EXPECT_TRUE(cache.isComputing());

    // The first ref of a repeated ID decides; "b" is not kept.
    EXPECT_TRUE(cache.moveRun("R1", "R2", {turnA, TurnRef{"a", 9, 10}}));
    EXPECT_EQ(cache.coveredTurns(), 1);
    EXPECT_FALSE(cache.covers("R1", turnA));
    EXPECT_TRUE(cache.covers("R2", turnA));
    EXPECT_FALSE(cache.covers("R2", turnB));
    // Renaming neither ends the pass nor changes its epoch, which is why the store below still
    // counts.
    EXPECT_TRUE(cache.isComputing());
    // The pass goes on storing into the renamed run.
    cache.store({voice("b", 2)}, {turnB}, "system", epoch);
    EXPECT_TRUE(cache.covers("R2", turnB));

    // An empty list drops every turn, but the cache still belongs to a run, now R3. That is why
    // the next move from R2 fails and the one from R3 succeeds.
    EXPECT_TRUE(cache.moveRun("R2", "R3", {}));
    EXPECT_EQ(cache.coveredTurns(), 0);
    EXPECT_FALSE(cache.moveRun("R2", "R4", {}));
    EXPECT_TRUE(cache.moveRun("R3", "R4", {}));

    MeetingVoiceCache empty;
    EXPECT_FALSE(empty.moveRun("R1", "R2", {}));
}

TEST(MeetingVoiceCacheTests, anotherRunHasNoEmbeddingsAndCoversNothing) {
    MeetingVoiceCache cache;
    const std::int64_t epoch = cache.begin(meeting, "R1");
    cache.store({voice("a", 1)}, {turnA}, "mic", epoch);
    EXPECT_TRUE(cache.embeddings("R2", {turnA}).empty());
    EXPECT_FALSE(cache.covers("R2", turnA));
    cache.clear();
    EXPECT_TRUE(cache.embeddings("R1", {turnA}).empty());
    EXPECT_EQ(cache.coveredTurns(), 0);
}

// Everything runs on one thread, so a wait that did block would have no one to end it. The cases
// are a cache without a pass, a finished pass, and a running pass with a token already stopped.
TEST(MeetingVoiceCacheTests, waitingForAPassWhileIdleOrStoppedReturnsAtOnce) {
    MeetingVoiceCache cache;
    cache.waitForPass();
    const std::int64_t epoch = cache.begin(meeting, "R1");
    cache.finish(epoch);
    cache.waitForPass();
    cache.begin(meeting, "R1");
    std::stop_source stopped;
    stopped.request_stop();
    // The stop makes the wait return without an exception and leaves the pass computing.
    cache.waitForPass(stopped.get_token());
    EXPECT_EQ(cache.waiting(), 0);
    EXPECT_TRUE(cache.isComputing());
}

// Dots, doubled and trailing slashes are removed and a relative path is resolved against the
// current folder, while the root keeps its slash.
TEST(MeetingVoiceCacheTests, sessionFoldersAreComparedInTheirStandardForm) {
    const fs::path cwd = fs::current_path();
    struct Case {
        fs::path given;
        fs::path standard;
    };
    const std::vector<Case> cases = {
        {"/meetings/standup", "/meetings/standup"},
        {"/meetings/standup/", "/meetings/standup"},
        {"/meetings/./old/../standup//", "/meetings/standup"},
        {"standup", cwd / "standup"},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Compares the stored text, because comparing paths element by element would treat a
        // doubled separator as equal to a single one.
        EXPECT_EQ(MeetingVoiceCache::standardized(c.given).native(), c.standard.native());
    }
}

}  // namespace MeetingVoiceCacheTests
}  // namespace auren
