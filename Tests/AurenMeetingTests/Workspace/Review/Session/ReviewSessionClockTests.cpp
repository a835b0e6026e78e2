#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/ReviewEditActions.hpp"
#include "AurenMeetingTests/Workspace/Review/WordSavingReview.hpp"

namespace auren {
namespace ReviewSessionClockTests {

using Operation = ReviewSession::Operation;
using testsupport::WordSavingReview;

// A review saving through the session's own runner whose services' wall
// clock reads `seconds` (read on the main executor and on the worker pool).
struct Fixture : WordSavingReview {
    std::atomic<std::int64_t> seconds{0};
    SystemEnv env = [this] {
        SystemEnv made;
        made.wallNow = [this] { return dateFromUnixSeconds(seconds.load()); };
        return made;
    }();

    Fixture()
        : WordSavingReview({{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"},
                            {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "five six seven"}}) {
        open(env);
    }
    // Queues the undo of the newest entry of the undo stack.
    std::shared_ptr<Operation> undoNewest() {
        if (session->undoStack().entries().empty()) return nullptr;
        const ReviewUndoEntry newest = session->undoStack().entries().back();  // a copy: undo erases it
        return undo(newest);
    }
};

// A date as its record stores it, to read in a failure; "(none)" for none.
std::string shown(const std::optional<Date>& date) { return date ? ISO8601::format(*date) : "(none)"; }

TEST(ReviewSessionClock, EachSaveIsDatedByTheServicesWallClockAndSoIsWhatAWordChangeWrites) {
    struct Step {
        const char* what;
        std::function<std::shared_ptr<Operation>(Fixture&)> queue;
        bool writesWords;  // publishes a transcript revision and its speaker head
    };
    const std::vector<Step> steps = {
        {"a speaker edit",
         [](Fixture& f) {
             const std::vector<SpeakerEditAction> actions = {testsupport::rename("S1", "Ann")};
             return f.session->queued(Operation::Edit{actions}, actions);
         },
         false},
        {"the undo of its batch", [](Fixture& f) { return f.undoNewest(); }, false},
        {"a word edit", [](Fixture& f) { return f.edit("seg-T1", 1, 2, "deux"); }, true},
        {"the undo of the word edit", [](Fixture& f) { return f.undoNewest(); }, true},
    };

    Fixture fixture;
    std::int64_t seconds = 1'900'000'000;  // in 2030, far from the host's clock
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        seconds += 3600;
        fixture.seconds = seconds;
        const std::string now = shown(dateFromUnixSeconds(seconds));
        const std::string before = fixture.onDisk().transcript.id;

        const auto op = step.queue(fixture);
        ASSERT_TRUE(op);
        ASSERT_TRUE(fixture.settle(op));
        ASSERT_EQ(WordSavingReview::errorOf(*op), std::nullopt);

        EXPECT_EQ(shown(fixture.state().lastSavedAt), now);
        if (!step.writesWords) continue;
        const SpeakerSessionSnapshot onDisk = fixture.onDisk();
        EXPECT_NE(onDisk.transcript.id, before) << "a new revision";
        EXPECT_EQ(shown(onDisk.transcript.createdAt), now) << "the revision's date";
        ASSERT_TRUE(onDisk.run);
        EXPECT_EQ(shown(onDisk.run->createdAt), now) << "the date of the speaker head on it";
    }
}

}  // namespace ReviewSessionClockTests
}  // namespace auren
