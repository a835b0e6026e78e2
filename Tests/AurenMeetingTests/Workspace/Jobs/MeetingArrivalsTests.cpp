#include "AurenMeeting/Workspace/Jobs/MeetingArrivals.hpp"

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {
namespace MeetingArrivalsTests {

using Row = MeetingArrivals::Row;
using IDs = std::vector<std::string>;

const Date start = dateFromUnixSeconds(1'800'000'000) + std::chrono::milliseconds(400);

Row finished(const std::string& id, Date createdAt = start - std::chrono::hours(1)) {
    return Row{.sessionID = id, .createdAt = createdAt, .finished = true};
}
Row inProgress(const std::string& id) {
    return Row{.sessionID = id, .createdAt = start - std::chrono::hours(1), .inProgress = true};
}
Row stopped(const std::string& id) { return Row{.sessionID = id, .createdAt = start - std::chrono::hours(1)}; }

// A row's state from the catalog: finished with its audio, in progress, or
// neither.
TEST(MeetingArrivals, ARowIsFinishedOrInProgressByItsCatalogState) {
    struct Case {
        SessionState state;
        bool audioDeleted;
        bool finished;
        bool inProgress;
    };
    for (const Case& c : std::vector<Case>{{SessionState::complete, false, true, false},
                                           {SessionState::recovered, false, true, false},
                                           {SessionState::complete, true, false, false},
                                           {SessionState::recording, false, false, true},
                                           {SessionState::processing, false, false, true},
                                           {SessionState::interrupted, false, false, false},
                                           {SessionState::damaged, false, false, false}}) {
        SessionSummary summary;
        summary.id = "m";
        summary.state = c.state;
        summary.audioDeleted = c.audioDeleted;
        summary.createdAt = start;
        const Row row = Row::of(summary);
        EXPECT_EQ(row, (Row{.sessionID = "m", .createdAt = start, .finished = c.finished, .inProgress = c.inProgress}))
            << static_cast<int>(c.state);
    }
}

// The first listing names only what was made from the start's second on;
// later listings name what is new and finished, or what they followed and
// is finished now.
TEST(MeetingArrivals, ListingsNameTheMeetingsThatBecameFinishedSinceTheLastOne) {
    MeetingArrivals arrivals(start);
    EXPECT_FALSE(arrivals.started());
    const Row sameSecond = finished("same-second", std::chrono::floor<std::chrono::seconds>(start));
    const Row secondBefore = finished("second-before", std::chrono::floor<std::chrono::seconds>(start) -
                                                           std::chrono::seconds(1));
    EXPECT_EQ(arrivals.listed({finished("old"), inProgress("recording"), secondBefore, sameSecond}),
              IDs{"same-second"});
    EXPECT_TRUE(arrivals.started());
    EXPECT_EQ(arrivals.inProgress(), std::set<std::string>{"recording"});

    // Nothing new: nothing named, nothing named twice.
    EXPECT_EQ(arrivals.listed({finished("old"), inProgress("recording"), secondBefore, sameSecond}), IDs{});
    // New ones: one finished, one in progress, one stopped unfinished.
    EXPECT_EQ(arrivals.listed({finished("old"), inProgress("recording"), finished("copied"), inProgress("import"),
                               stopped("interrupted")}),
              IDs{"copied"});
    EXPECT_EQ(arrivals.inProgress(), (std::set<std::string>{"import", "recording"}));
    // A known finished meeting at work again (a final transcript of its own)
    // is not followed; the followed ones that finish are named.
    EXPECT_EQ(arrivals.listed({inProgress("old"), finished("recording"), finished("copied"), finished("import")}),
              (IDs{"recording", "import"}));
    EXPECT_TRUE(arrivals.inProgress().empty());
    EXPECT_EQ(arrivals.listed({finished("old"), finished("recording"), finished("copied"), finished("import")}), IDs{});
    // A meeting that went and came back counts as new.
    EXPECT_EQ(arrivals.listed({finished("old"), finished("recording"), finished("import")}), IDs{});
    EXPECT_EQ(arrivals.listed({finished("old"), finished("recording"), finished("import"), finished("copied")}),
              IDs{"copied"});
}

// Reading the meetings in progress again: finished ones are named, one that
// stopped unfinished or is gone is no longer followed, the others still are.
TEST(MeetingArrivals, ReadingTheMeetingsInProgressAgainNamesThoseThatFinished) {
    MeetingArrivals arrivals(start);
    arrivals.listed({inProgress("a"), inProgress("b"), inProgress("c"), inProgress("d"), finished("old")});
    EXPECT_EQ(arrivals.readAgain({inProgress("a"), finished("b"), stopped("c"), finished("old")}), IDs{"b"});
    EXPECT_EQ(arrivals.inProgress(), std::set<std::string>{"a"});
    // The one gone comes back finished: new.
    EXPECT_EQ(arrivals.listed({inProgress("a"), finished("b"), stopped("c"), finished("d"), finished("old")}),
              IDs{"d"});
    EXPECT_EQ(arrivals.readAgain({finished("a")}), IDs{"a"});
    EXPECT_TRUE(arrivals.inProgress().empty());
}

}  // namespace MeetingArrivalsTests
}  // namespace auren
