/*
 * Drives the history service through its two stages: a change shows in its records at once, a
 * queue then does the file work, and the outcome is applied on the main executor. That executor is
 * run by hand here, so a test can stop between the stages and look at what is shown before and
 * after a write reports back. A second store on the same folder plays another program and gives
 * the file's true contents to compare with. Clock and daily wait are supplied by the test, so no
 * result depends on the time of day or on real waiting.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <chrono>
#include <future>
#include <mutex>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/UserStores/DictationHistoryService.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace DictationHistoryServiceTests {

using nlohmann::json;

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using FlushResult = DictationHistoryService::FlushResult;

// Record ages and the service's clock both count from this one instant, so an age such as 29 days
// cannot drift over a limit while the tests run.
const Date now = testsupport::historyNow;
using testsupport::daysAgo;
using testsupport::makeRecord;

// A recording that has written its partial file and reports what it was asked.
class FakeRecording final : public DictationAudioRecording {
public:
    // The partial file holds three bytes, which is where the audio totals of 3 and 6 in the tests
    // below come from.
    FakeRecording(fs::path partial, double seconds) : partial_(std::move(partial)), seconds_(seconds) {
        testsupport::writeFile(partial_, "m4a");
    }
    // Hands over the path and leaves the file in place; whoever takes the result has to move or
    // remove it.
    std::optional<DictationHistoryStore::FinishedAudio> finish() override {
        finished = true;
        return DictationHistoryStore::FinishedAudio{partial_, seconds_};
    }
    // Deletes the partial file itself, so after a discard no audio may be left in the folder.
    void discard() override {
        discarded = true;
        fs::remove(partial_);
    }
    bool finished = false;
    bool discarded = false;

private:
    fs::path partial_;
    double seconds_;
};

// The daily clean-up's wait, driven by the test: each wait but the first
// `released` ones lasts until it is stopped. The wait holds the script, as it
// may still be ending on its own thread when the test is over.
class ScriptedSleep {
public:
    // Takes the script by shared pointer and captures it by value, so the mutex and condition
    // outlive the fixture if a wait is still ending.
    static std::function<bool(BootClock::duration, std::stop_token)> function(std::shared_ptr<ScriptedSleep> self) {
        return [self](BootClock::duration, std::stop_token token) {
            std::unique_lock lock(self->mutex_);
            // Each wait keeps its own number. With released_ at 1, call 1 returns true at once
            // while call 2 blocks; when the stop token fires, the wait gives the value of the
            // condition, 2 <= 1, so false tells the caller that it was stopped.
            const int call = ++self->calls_;
            self->changed_.notify_all();
            return self->changed_.wait(lock, token, [&] { return call <= self->released_; });
        };
    }
    // Raises a count instead of sending a bare signal, so a release made before the wait begins is
    // not lost.
    void release() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    // Returns at once if that many waits have already begun; otherwise it blocks with no time
    // limit.
    void waitForCalls(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return calls_ >= count; });
    }

private:
    std::mutex mutex_;
    // The plain condition variable has no wait that takes a stop token, so this type is needed.
    std::condition_variable_any changed_;
    int calls_ = 0;
    int released_ = 0;
};

// Gives each test a fresh folder, store, settings and hand-run executor, and gathers what the
// service reports through its callbacks.
class DictationHistoryServiceTest : public ::testing::Test {
protected:
    // Declared first because the store and the settings build their paths from it, and so it is
    // also destroyed after them.
    TemporaryFolder temp;
    DictationHistoryStore store{temp / "History", testsupport::testEnv()};
    UserDefaults defaults{temp / "config", testsupport::testEnv()};
    // Nothing posted here runs until a test calls runOne or runUntilIdle, which makes the state
    // between a write and its report observable.
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ScriptedSleep> sleep = std::make_shared<ScriptedSleep>();
    std::vector<std::string> failures;
    int changes = 0;

    // Call this after setting up the store, whose present value is passed on. The callbacks
    // capture the fixture and count or collect each report.
    std::shared_ptr<DictationHistoryService> makeService() {
        DictationHistoryServiceDependencies dependencies;
        dependencies.now = [] { return now; };
        dependencies.sleep = ScriptedSleep::function(sleep);
        auto service = DictationHistoryService::make(store, defaults, main, dependencies);
        service->onChange = [this] { ++changes; };
        service->onFailure = [this](const std::string& message) { failures.push_back(message); };
        return service;
    }

    // Lets the queue and the main executor run until neither has work left.
    void settle(DictationHistoryService& service) {
        // One pass is not enough: a task run on the main executor may queue more work, such as the
        // reload after a failed write. The loop ends after a pass in which the executor had
        // nothing to run. A flush that reports a failed write is accepted here; only a time-out
        // ends the helper.
        do {
            ASSERT_NE(service.flush(600), FlushResult::timedOut);
        } while (main->runUntilIdle() > 0);
    }

    // Reads the file through the fixture's store, past the service, so it shows what was really
    // written.
    std::vector<std::string> fileTexts() const {
        std::vector<std::string> texts;
        for (const auto& record : store.load().records) texts.push_back(record.text);
        return texts;
    }
    static std::vector<std::string> textsOf(const std::vector<DictationRecord>& records) {
        std::vector<std::string> texts;
        for (const auto& record : records) texts.push_back(record.text);
        return texts;
    }
};

TEST_F(DictationHistoryServiceTest, AChangeMadeWhileAReadIsInFlightStaysVisible) {
    const auto a = makeRecord(daysAgo(2), "a");
    const auto b = makeRecord(daysAgo(1), "b");
    struct Case {
        const char* name;
        std::function<void(DictationHistoryService&)> change;
        std::vector<std::string> expected;
    };
    // Expected texts are those of the file once the change is in it. The same list must already be
    // shown while only the older read has been applied.
    const std::vector<Case> cases{
        {"add", [&](DictationHistoryService& s) { s.add(b, nullptr); }, {"a", "b"}},
        {"delete", [&](DictationHistoryService& s) { s.remove(a.id); }, {}},
        {"update",
         [&](DictationHistoryService& s) {
             auto changed = a;
             changed.text = "a changed";
             s.update(changed);
         },
         {"a changed"}},
        {"clear", [&](DictationHistoryService& s) { s.clear(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        // Each case needs its own folder, and the store must be replaced before makeService passes
        // it on.
        store = DictationHistoryStore(folder / "History", testsupport::testEnv());
        store.append(a);
        auto service = makeService();

        service->reload();  // the read is queued first and sees only "a"
        c.change(*service);
        // The read is applied before the change reports back.
        ASSERT_EQ(service->flush(600), FlushResult::written);
        // Runs exactly one task, the read's result, while the change's report still waits. Taking
        // that result as it is would hide "b" in the add case and bring "a" back in the delete
        // case.
        ASSERT_TRUE(main->runOne());
        EXPECT_EQ(textsOf(service->records()), c.expected);
        settle(*service);
        EXPECT_EQ(textsOf(service->records()), c.expected);
        EXPECT_EQ(fileTexts(), c.expected);
        EXPECT_TRUE(failures.empty());
    }
}

TEST_F(DictationHistoryServiceTest, FlushReportsAFailedWriteOnceThenWritten) {
    // Runs before the fault plan is attached, so the steps of making the folder are not counted
    // and step 0 belongs to the add.
    store.prepareAudioFolder();
    FaultPlan plan(std::set<int>{0});  // the first durability step of the queue's work fails
    const SystemEnv env = testsupport::envWithHooks({.faultPlan = &plan});
    store.env = env;  // the service's store, which its queue works with
    auto service = makeService();

    const auto lost = makeRecord(daysAgo(1), "lost");
    service->add(lost, nullptr);
    EXPECT_EQ(textsOf(service->records()), std::vector<std::string>{"lost"});  // shown at once
    // A flush hands a failure over once. Nothing is pending by the second call, so it reports
    // written although the dictation was lost.
    EXPECT_EQ(service->flush(600), FlushResult::failed);
    EXPECT_EQ(service->flush(600), FlushResult::written);

    settle(*service);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].starts_with("This dictation could not be saved in History. ")) << failures[0];
    // The same text goes to the callback and stays readable as the problem until a later change
    // succeeds.
    EXPECT_EQ(service->problem(), failures[0]);
    EXPECT_TRUE(service->records().empty());  // the reload after the failure shows the file
    EXPECT_TRUE(fileTexts().empty());

    // The next successful change removes the problem.
    service->add(makeRecord(daysAgo(1), "kept"), nullptr);
    EXPECT_EQ(service->flush(600), FlushResult::written);
    settle(*service);
    EXPECT_EQ(service->problem(), std::nullopt);
    EXPECT_EQ(textsOf(service->records()), std::vector<std::string>{"kept"});
}

TEST_F(DictationHistoryServiceTest, SettingsReadTheSharedDefaults) {
    auto service = makeService();
    struct RetentionCase {
        std::optional<json> stored;
        HistoryRetention expected;
    };
    // Only the exact stored strings count. A missing value, other capitals ("Forever") or a number
    // instead of a string (7) all give 30 days.
    const std::vector<RetentionCase> retentions{
        {std::nullopt, HistoryRetention::days30}, {json("off"), HistoryRetention::off},
        {json("7"), HistoryRetention::days7},     {json("30"), HistoryRetention::days30},
        {json("forever"), HistoryRetention::forever}, {json("Forever"), HistoryRetention::days30},
        {json(7), HistoryRetention::days30},
    };
    for (const auto& c : retentions) {
        SCOPED_TRACE(c.stored ? c.stored->dump() : "missing");
        if (c.stored) {
            defaults.set("historyRetention", *c.stored);
        } else {
            defaults.remove("historyRetention");
        }
        EXPECT_EQ(service->retention(), c.expected);
    }

    struct AudioCase {
        std::optional<json> stored;
        bool keeps;
    };
    // Only the JSON boolean false turns audio off; the string "false" and the number 0 leave it
    // on, as a missing value does.
    for (const auto& c : std::vector<AudioCase>{{std::nullopt, true}, {json(false), false}, {json(true), true},
                                                {json("false"), true}, {json(0), true}}) {
        SCOPED_TRACE(c.stored ? c.stored->dump() : "missing");
        if (c.stored) {
            defaults.set("historyKeepAudio", *c.stored);
        } else {
            defaults.remove("historyKeepAudio");
        }
        EXPECT_EQ(service->keepsAudio(), c.keeps);
    }

    service->setRetention(HistoryRetention::off);
    service->setKeepsAudio(true);
    EXPECT_EQ(defaults.value("historyRetention"), json("off"));
    EXPECT_EQ(defaults.value("historyKeepAudio"), json(true));
    // Keeping audio is on, but with retention off no dictation is stored, so there is nothing a
    // recording could belong to. Both settings must allow it, as the change to 7 days shows.
    EXPECT_FALSE(service->recordsAudio());
    service->setRetention(HistoryRetention::days7);
    EXPECT_TRUE(service->recordsAudio());
}

TEST_F(DictationHistoryServiceTest, AMissingRetentionSweepsDictationsOlderThanThirtyDays) {
    store.append(makeRecord(daysAgo(31), "old"));
    store.append(makeRecord(daysAgo(29), "recent"));
    auto service = makeService();
    // Makes sure that the 30 days come from the default and not from a stored value.
    ASSERT_EQ(defaults.value("historyRetention"), std::nullopt);

    // The default limit lies between the two ages: 31 days goes, 29 days stays.
    service->sweep(now, std::nullopt);
    settle(*service);
    EXPECT_EQ(textsOf(service->records()), std::vector<std::string>{"recent"});
    EXPECT_EQ(fileTexts(), std::vector<std::string>{"recent"});
}

TEST_F(DictationHistoryServiceTest, AddedAudioIsLinkedWhenTheWriteReportsBack) {
    store.prepareAudioFolder();
    auto service = makeService();
    const auto record = makeRecord(now, "with audio");
    auto recording = std::make_shared<FakeRecording>(store.partialAudioURL(record.id), 2.5);

    service->add(record, recording);
    ASSERT_EQ(service->records().size(), 1u);
    // The record is shown before its recording is finished, so it has no link yet; the link comes
    // with the report of the write.
    EXPECT_EQ(service->records()[0].audio, std::nullopt);
    settle(*service);

    EXPECT_TRUE(recording->finished);
    ASSERT_EQ(service->records().size(), 1u);
    EXPECT_EQ(service->records()[0].audio, DictationRecord::Audio(record.id.uuidString() + ".m4a", 2.5));
    EXPECT_EQ(service->audioBytes(), 3);
    // What is shown must equal what a fresh load gives, link included.
    EXPECT_EQ(store.load().records, service->records());
}

TEST_F(DictationHistoryServiceTest, TheAudioUsageFollowsEveryWriteAndEachReadListsTheFolder) {
    store.prepareAudioFolder();
    auto service = makeService();
    // Starts from a known total of 0, read from the empty folder, before the writes adjust it.
    service->reload();
    settle(*service);
    EXPECT_EQ(service->audioBytes(), 0);

    // Compares the total that the service keeps with a fresh listing of the folder, after all its
    // work has settled.
    const auto expectListed = [&](const char* step) {
        settle(*service);
        EXPECT_EQ(service->audioBytes(), store.audioBytes()) << step;
    };
    const auto first = makeRecord(daysAgo(2), "first");
    const auto second = makeRecord(daysAgo(1), "second");
    service->add(first, std::make_shared<FakeRecording>(store.partialAudioURL(first.id), 1));
    service->add(second, std::make_shared<FakeRecording>(store.partialAudioURL(second.id), 1));
    expectListed("two adds with audio");
    // Two recordings of three bytes each.
    EXPECT_EQ(service->audioBytes(), 6);

    // A recording of no length is not kept: its partial file goes.
    const auto silent = makeRecord(now, "silent");
    service->add(silent, std::make_shared<FakeRecording>(store.partialAudioURL(silent.id), 0));
    expectListed("an add whose recording is not kept");
    service->remove(first.id);
    expectListed("a delete");
    // Of the 6 bytes the deleted dictation's 3 go; the silent recording added none.
    EXPECT_EQ(service->audioBytes(), 3);

    // Another program's file shows at the next read, not at a write.
    const UUID elsewhere = UUID::random();
    testsupport::writeFile(store.audioURL(elsewhere), "1234567890");
    // The update carries no audio link and the total still stays at 3. It does not pick up the ten
    // foreign bytes, so settle is used here instead of expectListed, whose comparison would not
    // hold yet.
    service->update(second);
    settle(*service);
    EXPECT_EQ(service->audioBytes(), 3);
    service->reload();
    expectListed("a read");
    // The read lists the folder anew: 3 bytes of its own plus the 10 written above.
    EXPECT_EQ(service->audioBytes(), 13);

    service->removeAllAudio();
    expectListed("removing all audio");
    // An add straight after the removal shows that the total goes on from the emptied folder and
    // not from the old sum.
    const auto third = makeRecord(now, "third");
    service->add(third, std::make_shared<FakeRecording>(store.partialAudioURL(third.id), 1));
    expectListed("an add after removing all audio");
    service->clear();
    expectListed("a clear");
    EXPECT_EQ(service->audioBytes(), 0);
}

TEST_F(DictationHistoryServiceTest, OnlyAChangeOfWhatIsShownCallsOnChange) {
    const auto kept = makeRecord(daysAgo(1), "kept");
    store.append(kept);
    auto service = makeService();
    service->reload();
    settle(*service);

    struct Case {
        const char* name;
        std::function<void(DictationHistoryService&)> change;
        int calls;
    };
    auto edited = kept;
    edited.text = "edited";
    // The cases share one service and run in order. The second compares with "kept" as loaded, so
    // the edit has to come after it.
    const std::vector<Case> cases{
        {"a delete of an unknown id", [](DictationHistoryService& s) { s.remove(UUID::random()); }, 0},
        {"an update to the same contents", [&](DictationHistoryService& s) { s.update(kept); }, 0},
        {"an update to other contents", [&](DictationHistoryService& s) { s.update(edited); }, 1},
        {"a sweep that finds nothing old", [](DictationHistoryService& s) { s.sweep(now, now); }, 0},
    };
    for (const auto& testCase : cases) {
        // Reset for each case, so that calls made while the previous one settled are not counted.
        changes = 0;
        testCase.change(*service);
        // Checked before settling: the call has to come with the change itself, not with the later
        // write.
        EXPECT_EQ(changes, testCase.calls) << testCase.name << ", when made";
        settle(*service);
    }
    EXPECT_EQ(textsOf(service->records()), std::vector<std::string>{"edited"});
}

TEST_F(DictationHistoryServiceTest, SettingsDecideWhatAnAddKeeps) {
    store.prepareAudioFolder();
    auto service = makeService();

    // Set after the service was made, so the setting has to be read at the time of the add.
    defaults.set("historyKeepAudio", false);
    const auto textOnly = makeRecord(now, "text only");
    auto discarded = std::make_shared<FakeRecording>(store.partialAudioURL(textOnly.id), 1);
    service->add(textOnly, discarded);
    settle(*service);
    EXPECT_TRUE(discarded->discarded);
    // A recording that will not be kept is discarded without being finished first; the text is
    // stored all the same.
    EXPECT_FALSE(discarded->finished);
    EXPECT_EQ(fileTexts(), std::vector<std::string>{"text only"});
    EXPECT_EQ(service->records()[0].audio, std::nullopt);

    defaults.set("historyRetention", "off");
    const auto dropped = makeRecord(now, "dropped");
    auto recording = std::make_shared<FakeRecording>(store.partialAudioURL(dropped.id), 1);
    service->add(dropped, recording);
    settle(*service);
    EXPECT_TRUE(recording->discarded);
    // With retention off neither the record nor its audio is stored, but the add does not remove
    // the dictation already there.
    EXPECT_EQ(fileTexts(), std::vector<std::string>{"text only"});
    EXPECT_EQ(textsOf(service->records()), std::vector<std::string>{"text only"});
    EXPECT_TRUE(store.audioFiles().empty());
}

TEST_F(DictationHistoryServiceTest, UpdateOfADictationRemovedElsewhereTakesItOut) {
    const auto record = makeRecord(daysAgo(1), "there");
    store.append(record);
    auto service = makeService();
    service->reload();
    settle(*service);
    ASSERT_EQ(service->records().size(), 1u);

    ASSERT_TRUE(store.remove(record.id));  // another program
    auto changed = record;
    changed.text = "changed";
    service->update(changed);
    // The service cannot know yet that the record is gone, so the new text is shown until the
    // write finds no such id.
    EXPECT_EQ(textsOf(service->records()), std::vector<std::string>{"changed"});
    settle(*service);
    EXPECT_TRUE(service->records().empty());
    // A dictation missing from the file is an ordinary outcome, so it is taken out of the list
    // without a failure message.
    EXPECT_TRUE(failures.empty());
}

TEST_F(DictationHistoryServiceTest, AFailedReadIsAProblemUntilAClearIsWritten) {
    fs::create_directories(store.directory);
    testsupport::writeFile(temp / "elsewhere.jsonl", "");
    // The link points to an empty file that could be read, so it is the link that causes the
    // refusal.
    fs::create_symlink(temp / "elsewhere.jsonl", store.fileURL());  // a read refuses it
    auto service = makeService();

    service->reload();
    service->reload();
    settle(*service);
    // Both reads fail, yet the callback is called once because the same problem is already
    // standing.
    ASSERT_EQ(failures.size(), 1u);  // heard of once while it stands
    EXPECT_TRUE(failures[0].starts_with("History could not be read ("));
    EXPECT_TRUE(failures[0].ends_with("); dictations may still be kept on this computer. Clear History deletes them."));
    EXPECT_TRUE(service->unreadable());

    // A read failing while a clear is under way raises nothing new; the clear removes the problem.
    failures.clear();
    // Queued ahead of the clear, this read fails again; no second message may reach the user who
    // has just asked for the remedy.
    service->reload();
    service->clear();
    settle(*service);
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(service->unreadable());
    EXPECT_EQ(service->problem(), std::nullopt);
}

TEST_F(DictationHistoryServiceTest, WhenLoadedWaitsForEveryReadInFlight) {
    auto service = makeService();
    int ran = 0;
    service->whenLoaded([&] { ++ran; });
    // With no read in flight the callback runs inside the call, without the executor.
    EXPECT_EQ(ran, 1);  // none in flight

    service->reload();
    service->reload();
    service->whenLoaded([&] { ++ran; });
    ASSERT_EQ(service->flush(600), FlushResult::written);
    // Each of the two reads posts its own task. The callback has to wait for the second, so the
    // count stays at 1 after the first.
    ASSERT_TRUE(main->runOne());
    EXPECT_EQ(ran, 1);  // one read still to be applied
    ASSERT_TRUE(main->runOne());
    EXPECT_EQ(ran, 2);
}

TEST_F(DictationHistoryServiceTest, TheDailyCleanUpSweepsUntilStopped) {
    store.prepareAudioFolder();
    const UUID stale = UUID::random();
    testsupport::writeFile(store.partialAudioURL(stale), "left by a crash");
    // Access and modification time are set explicitly, because a file just written would carry the
    // real clock's time instead of one before the fixed instant.
    const timeval modified[2] = {{1'749'000'000, 0}, {1'749'000'000, 0}};  // before `now`
    ASSERT_EQ(::utimes(store.partialAudioURL(stale).c_str(), modified), 0);
    auto service = makeService();

    service->start();  // removes every partial recording older than now at once
    settle(*service);
    EXPECT_TRUE(store.audioFiles().empty());

    store.append(makeRecord(daysAgo(40), "grown old"));  // another program
    // Once the first wait has begun, the sweep at the start is over and the 40-day-old record can
    // only go by the daily one.
    sleep->waitForCalls(1);
    // Lets the first wait end and no other, so exactly one daily sweep runs before the second wait
    // blocks.
    sleep->release();
    sleep->waitForCalls(2);  // the first day's sweep has been posted
    settle(*service);
    EXPECT_TRUE(fileTexts().empty());
    EXPECT_TRUE(service->records().empty());

    service->stop();  // ends the second wait
}

}  // namespace DictationHistoryServiceTests
}  // namespace auren
