/*
 * Tests a Recorder directly, without the workflow that normally drives it. A test builds one from
 * the fixture's options and dependencies, then runs its tasks on the fixture's loop, and reads the
 * results back from the session folder: meeting.json, status.json and the event journal.
 * Construction already writes the first status, with sequence 1, so fakes that delay or fail
 * writes are switched on after it. Injected clocks, timers and write functions make dates,
 * deadlines and disk errors repeatable.
 */
#include <gtest/gtest.h>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "RecordingTestSupport.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecorderTests {

using namespace testsupport;

TEST(Recorder, ConstructionWritesTheSetupFilesAndTheFirstStatus) {
    // The microphone alone means an in-person meeting, while a source that includes system audio
    // means a call. The vocabulary file is expected just where words are given.
    struct Case {
        AudioSource source;
        std::vector<std::string> vocabulary;
        MeetingMode mode;
        bool vocabularyFile;
    };
    for (const auto& c : {Case{AudioSource::microphone, {}, MeetingMode::inPerson, false},
                          Case{AudioSource::system, {"Kubernetes"}, MeetingMode::call, true},
                          Case{AudioSource::microphoneAndSystem, {}, MeetingMode::call, false}}) {
        RecorderFixture f;
        auto o = f.options(c.source);
        o.vocabulary = c.vocabulary;
        auto recorder = f.make(o, f.dependencies());
        const auto folder = recorder->archive()->directory();
        const auto info = AtomicFile::readJSON<MeetingInfo>(folder / "meeting.json", 1 << 20, testsupport::testEnv());
        EXPECT_EQ(info.mode, c.mode);
        EXPECT_EQ(std::filesystem::exists(folder / "vocabulary.json"), c.vocabularyFile);
        const auto status = statusFile(folder);
        EXPECT_EQ(status.phase, RecorderPhase::starting);
        EXPECT_EQ(status.sequence, 1);
        EXPECT_EQ(status.tracks.size(), recorder->tracks().size());
        for (const auto& track : status.tracks) EXPECT_EQ(track.transcription, TranscriptionState::off);
        // Whether the microphone is the system default is reported when the source includes one;
        // for system audio alone the field is absent.
        EXPECT_EQ(status.microphoneIsSystemDefault.has_value(), c.source != AudioSource::system);
    }
}

TEST(Recorder, WithoutItsOwnWallClockTheRecorderDatesItsFilesOnTheServicesEnvironment) {
    RecorderFixture f;
    SystemEnv env;
    // A fixed time far from the other dates used here, so an exact comparison shows which clock
    // dated the files.
    env.wallNow = [] { return dateFromUnixSeconds(1600000000); };
    auto d = f.dependencies();
    d.services.env = env;
    // Emptied so that the recorder has to fall back to the environment's clock set above.
    d.now = {};
    auto recorder = f.make(f.options(), d);
    const auto folder = recorder->archive()->directory();
    EXPECT_EQ(AtomicFile::readJSON<MeetingInfo>(folder / "meeting.json", 1 << 20, testsupport::testEnv()).createdAt,
              dateFromUnixSeconds(1600000000));
    const auto status = statusFile(folder);
    EXPECT_EQ(status.startedAt, dateFromUnixSeconds(1600000000));
    EXPECT_EQ(status.updatedAt, dateFromUnixSeconds(1600000000));
}

TEST(Recorder, AnExistingMeetingFileFailsConstructionAndStaysUntouched) {
    RecorderFixture f;
    const auto o = f.options();
    auto archive = SessionArchive::create(o.root, {.name = o.name,
                                                   .source = o.source,
                                                   .locale = o.locale,
                                                   .backend = o.backend,
                                                   .env = testsupport::testEnv()});
    // Planted between creating the archive and making the recorder, since the recorder is what
    // writes meeting.json.
    writeFile(archive->directory() / "meeting.json", "keep me");
    EXPECT_THROW(Recorder::make(f.main, archive, o, f.dependencies(), EpochPlan{}), AurenError);
    EXPECT_EQ(readFile(archive->directory() / "meeting.json"), "keep me");
    // The failure has to come before the first status is written, so a refused construction leaves
    // no status behind.
    EXPECT_FALSE(std::filesystem::exists(archive->directory() / "status.json"));
}

TEST(Recorder, AWarningShownTwiceKeepsOneEntryItsFirstSinceAndOneMessage) {
    RecorderFixture f;
    auto d = f.dependencies();
    // Shared and atomic because the recorder's callback reads the time while the test changes it.
    auto wallClock = std::make_shared<std::atomic<Date>>(dateFromUnixSeconds(1700000000));
    d.now = [wallClock] { return wallClock->load(); };
    auto recorder = f.make(f.options(), d);
    const RecorderWarningCode code = RecorderWarningCode::diskLow;
    auto& keeper = recorder->statusKeeper();
    f.await(keeper.warn(RecorderWarning{code, "Free disk space is low.", RecorderMachine::placeholderDate}));
    const auto first = statusFile(recorder->archive()->directory()).warnings;
    // Five seconds later, a warning entered anew would get a different since. The check on
    // updatedAt below confirms that the second write did use the later time.
    wallClock->store(dateFromUnixSeconds(1700000005));  // a later wall-clock second
    f.await(keeper.warn(RecorderWarning{code, "Free disk space is lower.", RecorderMachine::placeholderDate}));
    const auto written = statusFile(recorder->archive()->directory());
    EXPECT_EQ(written.updatedAt, dateFromUnixSeconds(1700000005));
    const auto second = written.warnings;
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].message, "Free disk space is lower.");
    EXPECT_EQ(second[0].since, first[0].since);
    // The second text replaces the one in the status but is not announced: a warning that is
    // already active does not notify again when its wording changes.
    EXPECT_EQ(f.messagesSoFar(), (std::vector<std::string>{"Free disk space is low."}));

    f.await(recorder->statusKeeper().clearWarning(code));
    EXPECT_TRUE(statusFile(recorder->archive()->directory()).warnings.empty());
}

TEST(Recorder, AnswersKeepTheNewest32AndInternalRequestsStayOutOfStatusAndJournal) {
    RecorderFixture f;
    auto recorder = f.make(f.options(), f.dependencies());
    // Forty answers against a limit of 32 drop the oldest eight, so the list runs from REQUEST-9
    // to REQUEST-40. The journal is not trimmed and keeps 40 events.
    for (int i = 1; i <= 40; ++i) {
        ControlAck ack;
        ack.id = "REQUEST-" + std::to_string(i);
        ack.result = ControlResult::ignored;
        ack.message = "Already paused.";
        f.await(recorder->statusKeeper().acknowledge(ack, std::nullopt, std::nullopt));
    }
    const auto request = recorder->internalStopRequest("cli");
    ControlAck own;
    own.id = request.id;
    // Sent last, so if the recorder's own request leaked into the status it would be the final
    // entry instead of REQUEST-40, and the journal would hold 41 events.
    f.await(recorder->statusKeeper().acknowledge(own, RecorderPhase::stopping, std::int64_t{3}));

    const auto status = statusFile(recorder->archive()->directory());
    ASSERT_EQ(status.handledRequests.size(), 32u);
    EXPECT_EQ(status.handledRequests.front().id, "REQUEST-9");
    EXPECT_EQ(status.handledRequests.back().id, "REQUEST-40");
    const auto handled = eventsOf(recorder->archive()->directory(), MeetingEventKind::controlHandled);
    EXPECT_EQ(handled.size(), 40u);
    EXPECT_EQ(handled.back().details.at("message"), "Already paused.");
    // Two internal requests get different ids, so the answer to one cannot be taken for the answer
    // to the other.
    EXPECT_NE(recorder->internalStopRequest("app").id, request.id);
}

TEST(Recorder, PowerAssertionsAndSleepAnswers) {
    RecorderFixture f;
    auto recorder = f.make(f.options(), f.dependencies());
    recorder->power().holdPower(true);
    // Holding twice must not take a second assertion: the single release below has to be enough to
    // let the machine sleep again.
    recorder->power().holdPower(true);
    EXPECT_EQ(f.assertions.size(), 1u);
    recorder->power().holdPower(false);
    EXPECT_TRUE(f.assertions[0]->released);

    recorder->power().noteSleepPending(7, f.timer->now() + 7s);
    recorder->power().noteSleepPending(9, f.timer->now() + 7s);
    // One call answers both pending tokens in the order they were noted and then forgets them, so
    // a token is not answered twice.
    recorder->power().allowSleep();
    EXPECT_EQ(f.power->allowed, (std::vector<std::int64_t>{7, 9}));
    EXPECT_TRUE(recorder->power().pendingSleepTokens().empty());

    // Whole seconds are written without a decimal part, and fractions without trailing zeros.
    EXPECT_EQ(NumberText::seconds(5s), "5");
    EXPECT_EQ(NumberText::seconds(2500ms), "2.5");
    EXPECT_EQ(NumberText::seconds(200ms), "0.2");
}

// A status write that waits at `door` once `slow` is set.
struct HeldStatusWrite {
    // Both are shared pointers because the write function keeps its own copies, and a held write
    // may still be using them on another thread after the caller has moved on.
    std::shared_ptr<Door> door = std::make_shared<Door>();
    std::shared_ptr<std::atomic<bool>> slow = std::make_shared<std::atomic<bool>>(false);

    std::function<void(const RecorderStatus&, const std::filesystem::path&)> write() const {
        return [door = door, slow = slow](const RecorderStatus& status, const std::filesystem::path& url) {
            // Checked at the time of each write, so the same function lets the recorder's first
            // status through and holds later ones.
            if (slow->load()) door->pass({});
            AtomicFile::writeJSON(status, url, 0600, testsupport::testEnv());
        };
    }

    void hold() const {
        // The door closes before the flag is set; in the other order a write could see the flag
        // and pass through a door that is still open.
        door->close();
        slow->store(true);
    }
};

// A phase change's write and the refresh's own write (made on the loop's
// thread) are both left to finish once a pending sleep's deadline passes.
TEST(Recorder, AStatusWriteOutlastingAPendingSleepIsLeftToFinish) {
    const struct {
        const char* name;
        std::function<Task<void>(Recorder&)> change;
        // Recognises the delayed write in the file. A refresh leaves the phase as it is, so it is
        // told by its sequence: 2, after the 1 written at construction.
        std::function<bool(const RecorderStatus&)> landed;
    } cases[] = {
        {"a phase change", [](Recorder& r) { return r.statusKeeper().setPhase(RecorderPhase::sleeping); },
         [](const RecorderStatus& s) { return s.phase == RecorderPhase::sleeping; }},
        {"a refresh", [](Recorder& r) { return r.refreshStatus(); },
         [](const RecorderStatus& s) { return s.sequence == 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderFixture f;
        auto d = f.dependencies();
        const HeldStatusWrite held;
        d.statusWrite = held.write();
        auto recorder = f.make(f.options(), d);
        // Must follow make(), whose first status goes through the same write function and would
        // otherwise wait at the closed door.
        held.hold();
        recorder->power().noteSleepPending(7, f.timer->now() + 300ms);
        LogCapture log;
        const auto running = launch(f.main, c.change(*recorder));
        // Confirms that the write has begun and is waiting, so what follows concerns a write under
        // way and not one still to be started.
        ASSERT_TRUE(f.pumpUntil([&] { return held.door->holding(); }));
        f.main->runUntilIdle();
        // The fake timer has not moved, so the 300 ms deadline is still ahead and the task goes on
        // waiting for its write.
        EXPECT_FALSE(running.isFinished());
        // Reaches the deadline with the door still closed: the task can finish now only by leaving
        // the write behind.
        f.timer->advance(300ms);
        ASSERT_TRUE(f.pumpUntil([&] { return running.isFinished(); }));
        running.get();  // no error
        EXPECT_TRUE(log.contains("Session " + recorder->archive()->id() +
                                 ": a status.json write finishes after the sleep is allowed"));
        held.door->open();  // the write lands afterwards
        EXPECT_TRUE(waitUntil([&] { return c.landed(statusFile(recorder->archive()->directory())); }));
    }
}

// A refresh write that fails is logged, not thrown, with the change kept for
// the next write.
TEST(Recorder, AFailingRefreshWriteIsLogged) {
    RecorderFixture f;
    auto d = f.dependencies();
    // Off while the recorder is made, because the first status has to reach the disk for the
    // comparison at the end.
    auto failing = std::make_shared<std::atomic<bool>>(false);
    d.statusWrite = [failing](const RecorderStatus& status, const std::filesystem::path& url) {
        if (failing->load()) throw AurenError::io("Cannot save status.json: No space left on device.");
        AtomicFile::writeJSON(status, url, 0600, testsupport::testEnv());
    };
    auto recorder = f.make(f.options(), d);
    failing->store(true);
    LogCapture log;
    f.await(recorder->refreshStatus());
    EXPECT_TRUE(log.contains("Session " + recorder->archive()->id() +
                             ": cannot write status.json: Cannot save status.json: No space left on device."));
    // The file keeps the first status; the writer holds the refresh.
    EXPECT_FALSE(statusFile(recorder->archive()->directory()).tracks.at(0).backlogSeconds.has_value());
    EXPECT_EQ(recorder->statusKeeper().status()->current().tracks.at(0).backlogSeconds, 0.0);
}

TEST(Recorder, RefreshShowsRecordOnlyTracksOffAndSystemAudioWaitingOnce) {
    RecorderFixture f;
    auto capture = std::make_shared<FakeCapture>();
    // System audio is missing from the start, yet start() succeeds and the microphone track
    // records on its own.
    capture->unavailable = {"system"};
    f.captures.push_back(capture);
    auto recorder = f.make(f.options(AudioSource::microphoneAndSystem), f.dependencies());
    f.await(recorder->start());
    f.await(recorder->refreshStatus());
    // The second refresh finds the same condition; the counts of one below show that neither the
    // event nor the message is repeated.
    f.await(recorder->refreshStatus());
    const auto folder = recorder->archive()->directory();
    auto status = statusFile(folder);
    ASSERT_EQ(status.tracks.size(), 2u);
    EXPECT_EQ(status.tracks[0].transcription, TranscriptionState::off);
    EXPECT_FALSE(status.tracks[0].stalled);
    EXPECT_TRUE(status.tracks[1].stalled);
    EXPECT_EQ(status.tracks[1].backlogSeconds, 0.0);
    // No frame has arrived, so there is no last frame time, while the backlog is still reported as
    // zero.
    EXPECT_FALSE(status.tracks[1].lastFrameSeconds.has_value());
    EXPECT_EQ(eventsOf(folder, MeetingEventKind::captureWaiting).size(), 1u);
    EXPECT_EQ(std::count(f.messages.begin(), f.messages.end(), "System audio is unavailable; recovery is pending."), 1);

    // The source is available again, so a refresh restarts it and clears both the warning and the
    // stall. The extra refresh shows that the restart is journalled once.
    capture->unavailable.clear();
    f.await(recorder->refreshStatus());
    f.await(recorder->refreshStatus());
    EXPECT_EQ(eventsOf(folder, MeetingEventKind::captureRestarted).size(), 1u);
    status = statusFile(folder);
    EXPECT_TRUE(status.warnings.empty());
    EXPECT_FALSE(status.tracks[1].stalled);
}

}  // namespace RecorderTests
}  // namespace auren
