/*
 * Drives a bulk run from its reservation to its result, on an executor the test pumps itself and
 * against a registry that writes down its calls. Reserving claims the free meetings at once; the
 * run then works through them as the executor is pumped, and the result is read from the finished
 * task. A script sets the answer for each id and can act in the middle of the work, which lets a
 * test cancel or alter a use at an exact point. Throughout, a claimed meeting must be freed
 * exactly once, unless its use was changed or ended during the work.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkPlan.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkRun.hpp"

namespace auren {
namespace MeetingBulkRunTests {

using Result = MeetingBulkRun::Result;
using Failure = MeetingBulkRun::Failure;
using Strings = std::vector<std::string>;

// Reservation and run must be given the same label: it is how the run recognises a hold as its own
// when it comes to free it.
const std::string waiting = "Waiting to move to the Trash\u2026";

// The registry of sessions in use, writing down every call, the thread it
// came on, and ids it refuses by itself.
class RecordingRegistry final : public MeetingUseRegistry {
public:
    // Maps an id to the label of its use; an id that is missing is free. Tests write to it
    // directly to play another holder.
    std::map<std::string, std::string> uses;
    std::set<std::string> refuses;  // refused without a use to show
    // Mutable because the const lookup is written down too. There is no lock on these containers,
    // so calls have to come on one thread, which the last test checks through the set of thread
    // ids.
    mutable Strings calls;
    mutable std::set<std::thread::id> threads;

    // Grants what it can instead of all or nothing. An id listed twice is claimed by its first
    // entry and passed over at the second.
    std::set<std::string> beginUsing(const Strings& ids, const std::string& use) override {
        note("begin " + joined(ids, ",") + " " + use);
        std::set<std::string> granted;
        for (const auto& id : ids) {
            // Skipping before the write leaves the label of another holder as it is.
            if (uses.contains(id) || refuses.contains(id)) continue;
            uses[id] = use;
            granted.insert(id);
        }
        return granted;
    }
    // Erases the use whatever its label says, so the check that a hold is still one's own has to
    // be made before this call.
    void endUsing(const std::string& id) override {
        note("end " + id);
        uses.erase(id);
    }
    // An id in refuses has no label either, so it looks free here and is turned down only when
    // claimed.
    std::optional<std::string> use(const std::string& of) const override {
        note("use " + of);
        const auto found = uses.find(of);
        if (found == uses.end()) return std::nullopt;
        return found->second;
    }

    // Cuts off the four characters of "end ", so "end B" gives "B". Order and repeats are kept, so
    // a meeting freed twice shows up as two entries.
    Strings ended() const {
        Strings ids;
        for (const auto& call : calls) {
            if (call.starts_with("end ")) ids.push_back(call.substr(4));
        }
        return ids;
    }

private:
    void note(std::string call) const {
        calls.push_back(std::move(call));
        threads.insert(std::this_thread::get_id());
    }
};

SessionSummary meeting(const std::string& id) {
    SessionSummary row;
    row.id = id;
    row.name = "Meeting " + id;
    row.state = SessionState::complete;
    row.chunkCount = 1;
    return row;
}

std::vector<SessionSummary> meetings(const Strings& ids) {
    std::vector<SessionSummary> rows;
    for (const auto& id : ids) rows.push_back(meeting(id));
    return rows;
}

// What the work on each meeting does: an answer per id (success when not
// listed), something to do while it works, and the ids in the order worked on.
struct Script {
    std::map<std::string, std::string> failures;
    // Does nothing by default, so the work can call it without checking for an empty function.
    std::function<void(const SessionSummary&)> during = [](const SessionSummary&) {};
    Strings worked;
};

// Script and meeting are taken by value, so the coroutine keeps its own copies and does not depend
// on the caller's variables when it is resumed later.
Task<std::optional<std::string>> work(std::shared_ptr<Script> script, SessionSummary meeting) {
    // Noted before the callback runs, so a meeting whose work cancels the run still counts as
    // worked on.
    script->worked.push_back(meeting.id);
    script->during(meeting);
    const auto failure = script->failures.find(meeting.id);
    // No text means success; a text is the reason shown for the failure.
    if (failure == script->failures.end()) co_return std::nullopt;
    co_return failure->second;
}

MeetingBulkRun::Work eachOf(const std::shared_ptr<Script>& script) {
    return [script](SessionSummary meeting) { return work(script, std::move(meeting)); };
}

// One run on a manual executor, with the registry and the progress calls.
struct Fixture {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<RecordingRegistry> registry = std::make_shared<RecordingRegistry>();
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::vector<int> progress;

    // Starts the run without pumping, which leaves the test room to cancel before the first
    // meeting. The progress callback holds a pointer to the fixture, so the fixture has to outlive
    // the run.
    LaunchedTask<Result> launchRun(const MeetingBulkRun::Reservation& reservation) {
        return launch(main, MeetingBulkRun::run(reservation, waiting, registry,
                                                [this](int done) { progress.push_back(done); }, eachOf(script)));
    }

    // Fits work that stays on this executor, where an idle queue means the run is over. Work on
    // other threads can leave the queue empty halfway and needs the pumping loop of the last test.
    Result runToEnd(const MeetingBulkRun::Reservation& reservation) {
        const auto running = launchRun(reservation);
        main->runUntilIdle();
        EXPECT_TRUE(running.isFinished());
        return running.get();
    }
};

TEST(MeetingBulkRun, ReservationHoldsTheFreeMeetingsAndNamesTheUseOfTheOthers) {
    Fixture f;
    f.registry->uses["B"] = "Exporting\u2026";
    f.registry->refuses.insert("C");
    const auto reservation = MeetingBulkRun::reserve(meetings({"A", "B", "C", "D"}), waiting, *f.registry);

    // The uses are read before the single claim for all ids. Read afterwards, A and D would show
    // the run's own label.
    EXPECT_EQ(f.registry->calls, (Strings{"use A", "use B", "use C", "use D", "begin A,B,C,D " + waiting}));
    Strings reserved;
    for (const auto& row : reservation.reserved) reserved.push_back(row.id);
    EXPECT_EQ(reserved, (Strings{"A", "D"}));
    // B was held with a label, which goes into the brackets; C was refused with no label to show,
    // so its sentence ends without them.
    EXPECT_EQ(reservation.refused,
              (std::vector<Failure>{{"B", "Meeting B", "Murmel is working on it (Exporting\u2026)."},
                                    {"C", "Meeting C", "Murmel is working on it."}}));
    EXPECT_EQ(f.registry->uses,
              (std::map<std::string, std::string>{{"A", waiting}, {"B", "Exporting\u2026"}, {"D", waiting}}));
}

TEST(MeetingBulkRun, EveryMeetingHeldElsewhereRunsNothingAndReportsEachOne) {
    Fixture f;
    f.registry->uses = {{"A", "Labelling speakers\u2026"}, {"B", "Summarising\u2026"}};
    auto rows = meetings({"A", "B"});
    // The failure keeps the line break of the name, and the report turns it into a space.
    rows[1].name = "Board\nreview";
    const auto reservation = MeetingBulkRun::reserve(rows, waiting, *f.registry);
    const Result result = f.runToEnd(reservation);

    EXPECT_TRUE(f.script->worked.empty());
    EXPECT_TRUE(f.progress.empty());
    // The run claimed nothing, so it must end nothing: an end call here would take the meetings
    // from their real holders.
    EXPECT_TRUE(f.registry->ended().empty());
    EXPECT_EQ(result, (Result{{}, reservation.refused, false}));
    const auto plan = MeetingBulkPlan(MeetingBulkAction::deleteMeeting, rows,
                                      [](const SessionSummary&) { return true; },
                                      [](const SessionSummary&) { return false; });
    const auto report = plan.report(result);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->title, "Murmel could not delete the meetings.");
    EXPECT_EQ(report->text, "Not moved to the Trash:\n"
                            "\u201CMeeting A\u201D: Murmel is working on it (Labelling speakers\u2026).\n"
                            "\u201CBoard review\u201D: Murmel is working on it (Summarising\u2026).");
}

TEST(MeetingBulkRun, WorksOnEachMeetingInTurnAndFreesItAfterItsWork) {
    Fixture f;
    f.registry->uses["A"] = "Exporting\u2026";
    f.script->failures["C"] = "The folder could not be moved.";
    // While a meeting is worked on it is still held, under the waiting label.
    Strings heldDuring;
    f.script->during = [&](const SessionSummary& m) {
        // Using at() makes the test fail too if the meeting is no longer held at this point.
        heldDuring.push_back(m.id + "=" + f.registry->uses.at(m.id));
    };
    const auto reservation = MeetingBulkRun::reserve(meetings({"A", "B", "C", "D"}), waiting, *f.registry);
    const Result result = f.runToEnd(reservation);

    EXPECT_EQ(f.script->worked, (Strings{"B", "C", "D"}));
    EXPECT_EQ(heldDuring, (Strings{"B=" + waiting, "C=" + waiting, "D=" + waiting}));
    // Refused meetings count as done.
    EXPECT_EQ(f.progress, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(result.succeeded, (Strings{"B", "D"}));
    // Refused meetings come first, followed by those whose work failed.
    EXPECT_EQ(result.failures,
              (std::vector<Failure>{{"A", "Meeting A", "Murmel is working on it (Exporting\u2026)."},
                                    {"C", "Meeting C", "The folder could not be moved."}}));
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(f.registry->ended(), (Strings{"B", "C", "D"}));
    EXPECT_EQ(f.registry->uses, (std::map<std::string, std::string>{{"A", "Exporting\u2026"}}));
}

TEST(MeetingBulkRun, AUseTheWorkChangedOrEndedIsLeftAlone) {
    Fixture f;
    // A gets another label and B loses its use while being worked on. The run ends a use after the
    // work only if it still carries the waiting label, so C is the one it frees.
    f.script->during = [&](const SessionSummary& m) {
        if (m.id == "A") f.registry->uses["A"] = "Forgetting voice samples\u2026";
        if (m.id == "B") f.registry->uses.erase("B");
    };
    const auto reservation = MeetingBulkRun::reserve(meetings({"A", "B", "C"}), waiting, *f.registry);
    const Result result = f.runToEnd(reservation);

    // What became of the use has no bearing on the outcome of the work.
    EXPECT_EQ(result.succeeded, (Strings{"A", "B", "C"}));
    EXPECT_EQ(f.registry->ended(), (Strings{"C"}));
    EXPECT_EQ(f.registry->uses, (std::map<std::string, std::string>{{"A", "Forgetting voice samples\u2026"}}));
}

TEST(MeetingBulkRun, ACancelBeforeTheFirstMeetingFreesEveryMeetingOnceAndReportsOnlyTheRefused) {
    Fixture f;
    f.registry->uses["A"] = "Exporting\u2026";
    const auto reservation = MeetingBulkRun::reserve(meetings({"A", "B", "C"}), waiting, *f.registry);
    const auto running = f.launchRun(reservation);
    // Nothing has been pumped yet, so the run sees the cancel before its first meeting.
    running.cancel();
    f.main->runUntilIdle();
    ASSERT_TRUE(running.isFinished());
    const Result result = running.get();

    EXPECT_TRUE(f.script->worked.empty());
    EXPECT_TRUE(f.progress.empty());
    // B and C were neither deleted nor failed, so they appear in no list; the cancelled flag alone
    // stands for them.
    EXPECT_EQ(result, (Result{{}, reservation.refused, true}));
    EXPECT_EQ(f.registry->ended(), (Strings{"B", "C"}));
    EXPECT_EQ(f.registry->uses, (std::map<std::string, std::string>{{"A", "Exporting\u2026"}}));

    const auto plan = MeetingBulkPlan(MeetingBulkAction::deleteMeeting, meetings({"A", "B", "C"}),
                                      [](const SessionSummary&) { return true; },
                                      [](const SessionSummary&) { return false; });
    EXPECT_EQ(plan.report(result)->text, "Not moved to the Trash:\n\u201CMeeting A\u201D: Murmel is working on it "
                                         "(Exporting\u2026).");
    // Cancelled with nothing refused: no report at all.
    Fixture g;
    const auto free = g.launchRun(MeetingBulkRun::reserve(meetings({"B"}), waiting, *g.registry));
    free.cancel();
    g.main->runUntilIdle();
    EXPECT_EQ(plan.report(free.get()), std::nullopt);
}

TEST(MeetingBulkRun, ACancelStopsBetweenMeetingsAndOneDuringTheLastIsNotReported) {
    struct Case {
        const char* name;
        std::string cancelDuring;
        Strings worked;
        bool cancelled;
    };
    // A cancel lets the meeting at hand finish and stops before the next one. During C there is no
    // next one, so the run is complete and not marked as cancelled.
    const std::vector<Case> cases{
        {"during the first", "A", {"A"}, true},
        {"during the second", "B", {"A", "B"}, true},
        {"during the last", "C", {"A", "B", "C"}, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        // The callback needs the handle of a task that is launched after it is set up. It is
        // filled before the executor is pumped, so it has a value by the time the work cancels.
        std::optional<LaunchedTask<Result>> running;
        f.script->during = [&](const SessionSummary& m) {
            if (m.id == c.cancelDuring) running->cancel();
        };
        running = f.launchRun(MeetingBulkRun::reserve(meetings({"A", "B", "C"}), waiting, *f.registry));
        f.main->runUntilIdle();
        ASSERT_TRUE(running->isFinished()) << c.name;
        const Result result = running->get();

        EXPECT_EQ(f.script->worked, c.worked) << c.name;
        // The meeting during which the cancel came is a success as well, since its work ran to the
        // end.
        EXPECT_EQ(result.succeeded, c.worked) << c.name;
        EXPECT_EQ(result.cancelled, c.cancelled) << c.name;
        // Every meeting freed exactly once, the ones not worked on too.
        EXPECT_EQ(f.registry->ended(), (Strings{"A", "B", "C"})) << c.name;
        EXPECT_TRUE(f.registry->uses.empty()) << c.name;
    }
}

Task<std::optional<std::string>> refuseWork(SessionSummary) {
    throw std::runtime_error("the work gave up");
    // Never reached, but the co_return makes this a coroutine, so the exception travels through
    // the task instead of being thrown at the call.
    co_return std::nullopt;
}

TEST(MeetingBulkRun, WorkThatThrowsLeavesNoMeetingHeld) {
    Fixture f;
    const auto reservation = MeetingBulkRun::reserve(meetings({"A", "B", "C"}), waiting, *f.registry);
    auto script = f.script;
    MeetingBulkRun::Work each = [script](SessionSummary m) {
        if (m.id == "B") return refuseWork(std::move(m));
        return work(script, std::move(m));
    };
    // The progress callback is left empty, which the run has to accept.
    const auto running = launch(f.main, MeetingBulkRun::run(reservation, waiting, f.registry, {}, each));
    f.main->runUntilIdle();
    ASSERT_TRUE(running.isFinished());
    EXPECT_THROW(running.get(), std::runtime_error);
    EXPECT_EQ(f.script->worked, (Strings{"A"}));
    // A is freed after its work; B, whose work threw, and C, which was never started, are freed
    // before the exception reaches the caller.
    EXPECT_EQ(f.registry->ended(), (Strings{"A", "B", "C"}));
    EXPECT_TRUE(f.registry->uses.empty());
}

TEST(MeetingBulkRun, QuitQuestionForOneAndForSeveralMeetings) {
    const auto one = MeetingBulkRun::quitQuestion(1, MeetingBulkAction::deleteMeeting);
    EXPECT_EQ(one.title, "Murmel is still deleting meetings.");
    EXPECT_EQ(one.text, "1 selected meeting is still to go. Finish Deleting goes on and quits when it is done. Quit "
                        "Now quits once the meeting being deleted now is done, and leaves the others as they are.");
    EXPECT_EQ(one.wait, "Finish Deleting");
    EXPECT_EQ(one.quit, "Quit Now");
    const auto three = MeetingBulkRun::quitQuestion(3, MeetingBulkAction::deleteAudio);
    EXPECT_EQ(three.title, "Murmel is still deleting the audio of meetings.");
    // The first 44 characters cover the count and the plural; the button names are the same for
    // both actions.
    EXPECT_EQ(three.text.substr(0, 44), "3 selected meetings are still to go. Finish ");
    EXPECT_EQ(three.wait, "Finish Deleting");
    EXPECT_EQ(three.quit, "Quit Now");
}

// The work of each meeting on a worker thread, its result taken back on the
// executor; the registry must see every call on the executor's thread.
Task<std::optional<std::string>> offloaded(std::shared_ptr<std::atomic<int>> done, SessionSummary meeting) {
    // The job runs on another thread, so it takes a copy of the id and shares the counter, which
    // is atomic because several workers may add to it.
    auto job = offload([done, id = meeting.id](std::stop_token) -> std::optional<std::string> {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        done->fetch_add(1);
        if (id == "C") return std::string("The folder could not be moved.");
        return std::nullopt;
    });
    co_return co_await std::move(job);
}

TEST(MeetingBulkRun, RunsOnThePumpedExecutorWhileTheWorkGoesToWorkerThreads) {
    // Declared before the executor built on it, so it is destroyed after it.
    WorkerPool workers(4, "bulk-test");
    const auto main = std::make_shared<ManualExecutor>(workers);
    const auto registry = std::make_shared<RecordingRegistry>();
    const auto done = std::make_shared<std::atomic<int>>(0);
    std::vector<int> progress;
    const auto reservation = MeetingBulkRun::reserve(meetings({"A", "B", "C", "D", "E"}), waiting, *registry);
    const auto running = launch(main, MeetingBulkRun::run(
                                          reservation, waiting, registry, [&](int d) { progress.push_back(d); },
                                          [done](SessionSummary m) { return offloaded(done, std::move(m)); }));
    // A run that hangs fails the test after 30 seconds instead of blocking it for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!running.isFinished() && std::chrono::steady_clock::now() < deadline) {
        // An empty queue may just mean that a worker is still busy, so the loop waits a
        // millisecond and looks again.
        if (!main->runOne()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(running.isFinished());
    const Result result = running.get();

    EXPECT_EQ(done->load(), 5);
    EXPECT_EQ(result.succeeded, (Strings{"A", "B", "D", "E"}));
    EXPECT_EQ(result.failures, (std::vector<Failure>{{"C", "Meeting C", "The folder could not be moved."}}));
    // The value is the number done before each meeting, so five meetings give 0 to 4 and never 5.
    EXPECT_EQ(progress, (std::vector<int>{0, 1, 2, 3, 4}));
    // A single entry, the thread of this test, shows that no registry call came from a worker.
    EXPECT_EQ(registry->threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
    EXPECT_TRUE(registry->uses.empty());
}

}  // namespace MeetingBulkRunTests
}  // namespace auren
