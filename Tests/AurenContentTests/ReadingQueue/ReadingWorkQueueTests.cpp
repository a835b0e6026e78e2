/*
 * Drives a ReadingWorkQueue on a hand-pumped executor and checks the exact order in which it
 * reports starts, ends and idleness. Each scripted run parks on a resolver kept in the shared
 * Script until a step resolves it, fails it or cancels it. Fixture turns short text steps into
 * queue calls and writes both callbacks and returned calls into one event list, so the list shows
 * whether a callback ran inside a call or after it. Runs and waiters move on only while the
 * executor is pumped, so where a case pumps is part of what it tests.
 */
#include "AurenContent/ReadingQueue/ReadingWorkQueue.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <unordered_map>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"

namespace auren {
namespace ReadingWorkQueueTests {

using Outcome = ReadingWorkQueue::Outcome;

// The readings' work, finished by the test: each run waits until the test
// returns or fails it, and fails at once when cancelled unless told to go
// on regardless.
struct Script {
    // Keyed by reading name, holding the newest run's resolver. A cancelled run leaves its entry
    // behind, since only the return and fail steps erase one.
    std::map<std::string, Resolver<void>> runs;
    // Looked up once, as a run begins, so the step that adds a name has to come before that run is
    // pumped.
    std::set<std::string> ignoresStop;
    std::vector<std::string> started;
};

// Script and name are taken by value because the coroutine frame must own them across its
// suspensions, after the caller's arguments are gone.
Task<void> scriptedReading(std::shared_ptr<Script> script, std::string name) {
    auto [resolver, done] = makePending<void>();
    // When a reading is made afresh, the new resolver must displace the one a cancelled run left
    // here, or a later return step would settle the wrong run.
    script->runs.insert_or_assign(name, resolver);
    script->started.push_back(name);
    const bool honoursStop = !script->ignoresStop.contains(name);
    const std::stop_token token = co_await currentToken();
    // If a stop was already requested, std::stop_callback calls its function right here in the
    // constructor, so the await below finds the run already failed. Otherwise it stays registered
    // while the coroutine is suspended, so it must be a local that lives past that await.
    std::stop_callback cancelled(token, [weak = resolver.weak(), honoursStop] {
        if (honoursStop) weak.fail(std::make_exception_ptr(CancellationError()));
    });
    // Rethrows the error the resolver was failed with, which is how a cancellation or a scripted
    // failure becomes the outcome of the work.
    co_await std::move(done);
}

// The note is written only if the wait ends normally; an error from the await skips it. The vector
// is held by plain pointer and has to outlive the coroutine.
Task<void> waitAndNote(Task<void> idle, std::vector<std::string>* events, std::string note) {
    co_await std::move(idle);
    events->push_back(note);
}

std::string outcomeText(const Outcome& outcome) {
    switch (outcome.kind) {
        case Outcome::Kind::finished:
            return "finished";
        case Outcome::Kind::stopped:
            return "stopped";
        case Outcome::Kind::failed:
            try {
                // An exception_ptr cannot be read directly, so it is rethrown to reach what(): a
                // scripted failure of a gives "failed: a broke".
                std::rethrow_exception(outcome.error);
            } catch (const std::exception& error) {
                return std::string("failed: ") + error.what();
            }
    }
    return "?";
}

// A queue over the scripted work, its callbacks written down as events.
struct Fixture {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<Script> script = std::make_shared<Script>();
    // No case enqueues x; it has an id only so that a step can name a reading the queue does not
    // know.
    std::map<std::string, UUID> ids;
    std::vector<std::string> events;
    std::shared_ptr<ReadingWorkQueue> queue;
    // Members are destroyed in reverse order, so the waiters, and then the fixture's hold on the
    // queue, go before the events that both write into.
    std::vector<LaunchedTask<void>> waiters;

    Fixture() {
        for (const char* name : {"a", "b", "c", "x"}) ids.emplace(name, UUID::random());
        // The ids must be filled before this, as namesByID copies them when the lambda is created.
        // The lambda owns its names and shares the script, so running work needs nothing from the
        // fixture itself.
        queue = ReadingWorkQueue::make(
            main, [script = script, names = namesByID()](UUID id) { return scriptedReading(script, names.at(id)); });
        // The callbacks capture this, so a Fixture has to stay where it was built; a copy would
        // share a queue that still writes to the first object.
        queue->onStart = [this](const UUID& id) { events.push_back("start " + nameOf(id)); };
        queue->onEnd = [this](const UUID& id, const Outcome& outcome) {
            events.push_back("end " + nameOf(id) + " " + outcomeText(outcome));
        };
        queue->onAbandonedEnd = [this](const UUID& id) { events.push_back("abandoned " + nameOf(id)); };
    }

    std::unordered_map<UUID, std::string> namesByID() const {
        std::unordered_map<UUID, std::string> names;
        for (const auto& [name, id] : ids) names.emplace(id, name);
        return names;
    }
    std::string nameOf(const UUID& id) const {
        for (const auto& [name, known] : ids)
            if (known == id) return name;
        return "?";
    }

    // One step of a case: "enqueue a", "stop a", "shutDown", "reopen",
    // "wait" (a caller of waitUntilIdle), "pump", "return a", "fail a",
    // "a ignores stop".
    void run(const std::string& step) {
        // Splits at the first space only. "stop b" gives verb "stop" and name "b", while "a
        // ignores stop" gives verb "a" and name "ignores stop", which is why the last known branch
        // tests the name and stores the verb. Without a space the whole step is the verb.
        const std::size_t space = step.find(' ');
        const std::string verb = step.substr(0, space);
        const std::string name = space == std::string::npos ? "" : step.substr(space + 1);
        if (verb == "enqueue") {
            queue->enqueue(ids.at(name));
            // Written after the call returns, so "start a" ahead of "enqueued a" proves that the
            // start happened inside enqueue. It is written for a refused reading too, as with c
            // after a shutDown.
            events.push_back("enqueued " + name);
        } else if (verb == "stop") {
            // The answer is kept and logged afterwards, so an end reported from inside stop comes
            // first: "end b stopped", then "stop b: true".
            const bool known = queue->stop(ids.at(name));
            events.push_back("stop " + name + (known ? ": true" : ": false"));
        } else if (verb == "shutDown") {
            queue->shutDown();
        } else if (verb == "reopen") {
            queue->reopen();
        } else if (verb == "wait") {
            // Numbered by the order of the wait steps, so the events show which waiter resumed
            // first.
            const std::string note = "idle " + std::to_string(waiters.size() + 1);
            waiters.push_back(launch(main, waitAndNote(queue->waitUntilIdle(), &events, note)));
        } else if (verb == "pump") {
            main->runUntilIdle();
        } else if (verb == "return" || verb == "fail") {
            // A run registers its resolver only once its body has been pumped; without this,
            // "enqueue a" followed directly by "return a" would find no run.
            main->runUntilIdle();
            // A failed ASSERT leaves only this function; the case goes on with its next step.
            ASSERT_TRUE(script->runs.contains(name)) << name << " never ran";
            const Resolver<void> run = script->runs.at(name);
            // Erased before settling, so a second return of the same name needs a new run and
            // cannot settle the old one again.
            script->runs.erase(name);
            if (verb == "return") {
                run.resolve();
            } else {
                run.fail(std::make_exception_ptr(std::runtime_error(name + " broke")));
            }
            // Lets the end of this run and the start of the next one be logged before the
            // following step.
            main->runUntilIdle();
        } else if (name == "ignores stop") {
            script->ignoresStop.insert(verb);
        } else {
            FAIL() << "unknown step " << step;
        }
    }
};

// Each case lists its steps and the complete event list they must give. With a running and b
// waiting, "return a" logs "end a finished" and then "start b", all before the next step is read.
TEST(ReadingWorkQueue, EventOrders) {
    const struct {
        const char* name;
        std::vector<std::string> steps;
        std::vector<std::string> events;
    } cases[] = {
        {"an idle queue starts a reading before enqueue returns; a known one is not queued twice",
         {"enqueue a", "enqueue a", "pump", "enqueue a", "return a"},
         {"start a", "enqueued a", "enqueued a", "enqueued a", "end a finished"}},
        {"a second reading waits and starts after the first one's end",
         {"enqueue a", "enqueue b", "return a", "return b"},
         {"start a", "enqueued a", "enqueued b", "end a finished", "start b", "end b finished"}},
        {"stopping a waiting reading removes it and ends it at once; an unknown one answers false",
         {"enqueue a", "enqueue b", "stop b", "stop x", "return a", "pump"},
         {"start a", "enqueued a", "enqueued b", "end b stopped", "stop b: true", "stop x: false", "end a finished"}},
        {"stopping the running reading cancels it; it ends as stopped when its work fails",
         {"enqueue a", "enqueue b", "pump", "stop a", "pump", "return b"},
         {"start a", "enqueued a", "enqueued b", "stop a: true", "end a stopped", "start b", "end b finished"}},
        {"stopped before its work began",
         {"enqueue a", "stop a", "pump"},
         {"start a", "enqueued a", "stop a: true", "end a stopped"}},
        {"a running reading whose work returns normally after a stop ends as finished",
         {"a ignores stop", "enqueue a", "pump", "stop a", "return a"},
         {"start a", "enqueued a", "stop a: true", "end a finished"}},
        {"work that fails unasked ends as failed with its own error, and the next reading starts",
         {"enqueue a", "enqueue b", "fail a", "return b"},
         {"start a", "enqueued a", "enqueued b", "end a failed: a broke", "start b", "end b finished"}},
        {"shutDown drops the waiting, cancels the running, refuses new readings; waiters resume at the end",
         {"enqueue a", "enqueue b", "wait", "pump", "shutDown", "enqueue c", "pump"},
         {"start a", "enqueued a", "enqueued b", "enqueued c", "abandoned a", "idle 1"}},
        {"reopened after a shutDown, the queue takes readings again",
         {"enqueue a", "pump", "shutDown", "pump", "enqueue b", "reopen", "enqueue b", "return b"},
         {"start a", "enqueued a", "abandoned a", "enqueued b", "start b", "enqueued b", "end b finished"}},
        {"queued again during its wind-down, a run that returns normally is done and not made twice",
         {"a ignores stop", "enqueue a", "pump", "shutDown", "reopen", "enqueue a", "return a", "pump"},
         {"start a", "enqueued a", "enqueued a", "abandoned a", "end a finished"}},
        {"queued again during its wind-down, a run that fails is made afresh",
         {"enqueue a", "pump", "shutDown", "reopen", "enqueue a", "pump", "return a"},
         {"start a", "enqueued a", "enqueued a", "abandoned a", "start a", "end a finished"}},
        {"stopped after being queued again during its wind-down: stopped when the run fails",
         {"enqueue a", "pump", "shutDown", "reopen", "enqueue a", "stop a", "pump"},
         {"start a", "enqueued a", "enqueued a", "stop a: true", "abandoned a", "end a stopped"}},
        {"stopped after being queued again during its wind-down: finished when the run returns",
         {"a ignores stop", "enqueue a", "pump", "shutDown", "reopen", "enqueue a", "stop a", "return a"},
         {"start a", "enqueued a", "enqueued a", "stop a: true", "abandoned a", "end a finished"}},
        {"stopped, then queued once more during its wind-down: the reading ends once",
         {"a ignores stop", "enqueue a", "pump", "shutDown", "reopen", "enqueue a", "stop a", "enqueue a",
          "return a", "pump"},
         {"start a", "enqueued a", "enqueued a", "stop a: true", "enqueued a", "abandoned a", "end a finished"}},
        {"a run that fails after being stopped and queued once more is made afresh, ending once",
         {"enqueue a", "pump", "shutDown", "reopen", "enqueue a", "stop a", "enqueue a", "pump", "return a"},
         {"start a", "enqueued a", "enqueued a", "stop a: true", "enqueued a", "abandoned a", "start a",
          "end a finished"}},
        {"waiting on an idle queue ends at once; several waiters resume together, oldest first",
         {"wait", "pump", "enqueue a", "wait", "wait", "enqueue b", "return a", "return b"},
         {"idle 1", "start a", "enqueued a", "enqueued b", "end a finished", "start b", "end b finished", "idle 2",
          "idle 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        for (const std::string& step : c.steps) fixture.run(step);
        // Drains what the steps left queued, so an event reported late or twice shows up in the
        // comparison.
        fixture.main->runUntilIdle();
        EXPECT_EQ(fixture.events, c.events);
        EXPECT_TRUE(fixture.queue->isIdle());
    }
}

// Checks the queue's own account of its state. A reading counts as running as soon as enqueue
// returns, before any pump, and is then no longer among the pending.
TEST(ReadingWorkQueue, WhatItHoldsWhileWorking) {
    Fixture fixture;
    const UUID a = fixture.ids.at("a");
    const UUID b = fixture.ids.at("b");
    fixture.run("enqueue a");
    fixture.run("enqueue b");
    EXPECT_EQ(fixture.queue->running(), a);
    EXPECT_EQ(fixture.queue->pending(), std::deque<UUID>{b});
    EXPECT_TRUE(fixture.queue->contains(a));
    EXPECT_FALSE(fixture.queue->isIdle());

    fixture.run("pump");
    fixture.run("shutDown");
    EXPECT_TRUE(fixture.queue->pending().empty());
    // The abandoned run still runs, but the queue no longer counts it.
    EXPECT_EQ(fixture.queue->running(), a);
    EXPECT_FALSE(fixture.queue->contains(a));
    EXPECT_FALSE(fixture.queue->isIdle());
    // The cancelled run fails during this pump; only then does the queue become idle.
    fixture.run("pump");
    EXPECT_TRUE(fixture.queue->isIdle());
}

// Calls back into the queue while enqueue is still on the stack. The end must still come after
// "enqueued a", once the executor is pumped, and not from inside the callback.
TEST(ReadingWorkQueue, StopOrShutDownFromInsideOnStartCancelsTheWork) {
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "shutDown" : "stop");
        Fixture fixture;
        // Replaces the fixture's own callback, so the start is logged without a name.
        fixture.queue->onStart = [&fixture, quit](const UUID& id) {
            fixture.events.push_back("start");
            if (quit) {
                fixture.queue->shutDown();
            } else {
                fixture.queue->stop(id);
            }
        };
        fixture.run("enqueue a");
        // No step returns a, so its work can end only by being cancelled; a lost stop would leave
        // the queue busy.
        fixture.run("pump");
        EXPECT_EQ(fixture.events, (std::vector<std::string>{"start", "enqueued a",
                                                            quit ? "abandoned a" : "end a stopped"}));
        EXPECT_TRUE(fixture.queue->isIdle());
    }
}

TEST(ReadingWorkQueue, AReleasedQueueReportsNothingOfItsRunningWork) {
    Fixture fixture;
    fixture.run("enqueue a");
    fixture.run("pump");
    // Kept outside the fixture's waiters so that its result can be examined below.
    const LaunchedTask<void> waiter = launch(fixture.main, waitAndNote(fixture.queue->waitUntilIdle(), &fixture.events, "idle"));
    // Brings the waiter to its suspension inside waitUntilIdle before the queue is released.
    fixture.main->runUntilIdle();
    fixture.queue.reset();
    // The resolver is still in the script because nothing has erased it; the work ends here with
    // no queue left to report to.
    fixture.script->runs.at("a").resolve();
    fixture.main->runUntilIdle();
    EXPECT_EQ(fixture.events, (std::vector<std::string>{"start a", "enqueued a"}));
    // Its waiter is not left suspended.
    ASSERT_TRUE(waiter.isFinished());
    // The wait ended with an error instead of returning, which is also why no "idle" appears among
    // the events.
    EXPECT_THROW(waiter.get(), CancellationError);
}

}  // namespace ReadingWorkQueueTests
}  // namespace auren
