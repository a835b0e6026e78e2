/*
 * Tests both directions of RecorderChannel on session folders on disk. A sender writes a request
 * file into the control folder, where ControlInbox polls it, and the answer comes back in the
 * handledRequests of status.json. Around that, the tests judge from locks, status age and process
 * whether a recorder is alive, and mark a dead one's status as exited. A live recorder is played
 * by a child process or by this process's own ID, and the SendStep callback lets a test act
 * between two steps of a send.
 */
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <limits>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Control/ControlInbox.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "ControlTestSupport.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecorderChannelTests {

using namespace testsupport;
using std::chrono::seconds;

// Turns a call into a string, so a refusal and a success can be compared in the same way: a call
// that returns gives "no error". An exception not derived from std::exception passes through and
// fails the test.
std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

// The ID of this very process stands for a recorder that is running; endedProcessID() gives the
// opposite.
const std::int32_t self = static_cast<std::int32_t>(::getpid());

TEST(RecorderChannel, ReadsTheStatusOrSaysWhyNot) {
    ControlSession session(false);
    // A session without a status and a session folder that is missing both read as no status, not
    // as an error.
    EXPECT_FALSE(RecorderChannel::readStatus(session.folder, testsupport::testEnv()));
    EXPECT_FALSE(RecorderChannel::readStatus(session.root / "missing.auren", testsupport::testEnv()));
    const auto written = writeStatus(session.folder, session.id, RecorderPhase::paused, self, currentDate());
    EXPECT_EQ(RecorderChannel::readStatus(session.folder, testsupport::testEnv()), written);

    // Version 2 is reported as newer although the other fields are missing as well, so the version
    // is judged before the rest. With version 1, or with none, the same lack of fields makes the
    // file damaged.
    const std::pair<std::string, std::string> cases[] = {
        {"{", "status.json is damaged or was not written by Murmel."},
        {"{\"sessionID\": \"x\"}", "status.json is damaged or was not written by Murmel."},
        {"{\"schemaVersion\": 1}", "status.json is damaged or was not written by Murmel."},
        {"{\"schemaVersion\": 2}", "status.json was written by a newer version of Murmel; update Murmel to read it."},
    };
    for (const auto& [bytes, message] : cases) {
        writeFile(SessionPaths::status(session.folder), bytes);
        EXPECT_EQ(errorOf([&] { RecorderChannel::readStatus(session.folder, testsupport::testEnv()); }), message) << bytes;
    }
}

TEST(RecorderChannel, LivenessFromTheLocksAChildHoldsAndItsStatus) {
    TemporaryFolder root;
    FakeRecorder recorder(root.path());
    const auto& folder = recorder.folder();
    // A function and not a value, because the status is judged by its age and each check needs the
    // time at which it is made.
    const auto now = [] { return currentDate(); };
    EXPECT_EQ(RecorderChannel::liveness(folder, now(), testsupport::testEnv()), RecorderLiveness::capturing);
    recorder.tell("phase transcribing");
    EXPECT_EQ(RecorderChannel::liveness(folder, now(), testsupport::testEnv()), RecorderLiveness::capturing);
    // The locks have not changed since the check before; the phase alone turns capturing into
    // maintenance.
    recorder.tell("phase postprocessing");
    EXPECT_EQ(RecorderChannel::liveness(folder, now(), testsupport::testEnv()), RecorderLiveness::maintenance);

    // The writer lock given up, the processing lease held.
    recorder.tell("take-lease");
    // The lease is taken first, so the recorder holds at least one of the two locks throughout the
    // change.
    recorder.tell("release-writer");
    EXPECT_EQ(RecorderChannel::liveness(folder, now(), testsupport::testEnv()), RecorderLiveness::processing);
    recorder.tell("phase transcribing");
    EXPECT_EQ(RecorderChannel::liveness(folder, now(), testsupport::testEnv()), RecorderLiveness::processing);
    // The lease alone does not fit a recorder in the recording phase, so the answer is neither
    // capturing nor processing.
    recorder.tell("phase recording");
    EXPECT_EQ(RecorderChannel::liveness(folder, now(), testsupport::testEnv()), RecorderLiveness::maintenance);
    EXPECT_FALSE(RecorderChannel::maintenanceOnly(folder, now(),
                                                  testsupport::testEnv()));  // its process is still there

    // A status 11 s old no longer speaks for a live recorder.
    recorder.tell("phase transcribing");
    recorder.tell("stale 11");
    EXPECT_EQ(RecorderChannel::liveness(folder, now(), testsupport::testEnv()), RecorderLiveness::maintenance);
    // ... unless the clock says it is fresh.
    EXPECT_EQ(RecorderChannel::liveness(folder, now() - seconds(5),
                                        testsupport::testEnv()), RecorderLiveness::processing);

    recorder.tell("exit requested");
    EXPECT_EQ(RecorderChannel::liveness(folder, now(), testsupport::testEnv()), RecorderLiveness::exited);
}

TEST(RecorderChannel, LivenessWithoutARecorder) {
    ControlSession session(false);
    // No lock held, no status: dead; a running phase of a gone process: dead.
    EXPECT_EQ(RecorderChannel::liveness(session.folder, currentDate(), testsupport::testEnv()), RecorderLiveness::dead);
    writeStatus(session.folder, session.id, RecorderPhase::recording, endedProcessID(), currentDate());
    EXPECT_EQ(RecorderChannel::liveness(session.folder, currentDate(), testsupport::testEnv()), RecorderLiveness::dead);
    // The process is just as gone as before, but its last status says that it ended by itself,
    // which makes it exited and not dead.
    writeStatus(session.folder, session.id, RecorderPhase::exited, endedProcessID(), currentDate());
    EXPECT_EQ(RecorderChannel::liveness(session.folder, currentDate(),
                                        testsupport::testEnv()), RecorderLiveness::exited);
    // A running phase of a live process, but a status from long ago (a
    // damaged file: 1700, further back than a difference in nanoseconds holds).
    const Date longAgo{std::chrono::seconds(-8'520'336'000)};
    // A signed 64-bit count of nanoseconds spans about 292 years, and 1700 is more than 320 years
    // back. An age computed that way would overflow and might make this status look fresh.
    writeStatus(session.folder, session.id, RecorderPhase::recording, self, longAgo);
    EXPECT_EQ(RecorderChannel::liveness(session.folder, currentDate(), testsupport::testEnv()), RecorderLiveness::dead);
    // The process is this test and surely runs, so the age of the status decides: an ID in an old
    // status proves nothing, as the system may have given it to another process.
    EXPECT_FALSE(RecorderChannel::hasLiveProcess(*RecorderChannel::readStatus(session.folder, testsupport::testEnv()),
                                                 currentDate()));
    // A writer lock with no status yet: a recorder starting.
    {
        HeldLock writer(session.folder, ".writer.lock");
        // The status has to go while the lock is held, so that the check below sees a lock and no
        // status, as when a recorder has just started.
        std::filesystem::remove(SessionPaths::status(session.folder));
        EXPECT_EQ(RecorderChannel::liveness(session.folder, currentDate(),
                                            testsupport::testEnv()), RecorderLiveness::capturing);
    }
    // A lock holder that is no recorder, with an old recorder's status.
    {
        HeldLock lease(session.folder, ".processing.lock");
        // The block above removed status.json, so this check and the next see the lease with no
        // status at all. The status of a gone recorder is written after them and must not change
        // the answer.
        EXPECT_EQ(RecorderChannel::liveness(session.folder, currentDate(),
                                            testsupport::testEnv()), RecorderLiveness::maintenance);
        EXPECT_TRUE(RecorderChannel::maintenanceOnly(session.folder, currentDate(), testsupport::testEnv()));
        writeStatus(session.folder, session.id, RecorderPhase::recording, endedProcessID(), currentDate());
        EXPECT_TRUE(RecorderChannel::maintenanceOnly(session.folder, currentDate(), testsupport::testEnv()));
    }
    // A folder that does not exist cannot be checked, so it counts as in use.
    EXPECT_EQ(RecorderChannel::liveness(session.root / "missing.auren", currentDate(),
                                        testsupport::testEnv()), RecorderLiveness::capturing);
}

TEST(RecorderChannel, LivenessFollowsNoLink) {
    // Every probe goes through the one open session folder and never through
    // a link: a folder reached by a link cannot be checked (in use), a linked
    // status.json is no status, and a linked writer lock cannot be checked.
    ControlSession session(false);
    const std::filesystem::path elsewhere = session.root.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    writeStatus(elsewhere, session.id, RecorderPhase::exited, endedProcessID(), currentDate());
    // Both folders get the same exited status, so a different answer for the linked folder can
    // only come from the link.
    writeStatus(session.folder, session.id, RecorderPhase::exited, endedProcessID(), currentDate());
    const std::filesystem::path linkedFolder = session.root.path() / "linked.auren";
    std::filesystem::create_directory_symlink(session.folder, linkedFolder);
    EXPECT_EQ(RecorderChannel::liveness(session.folder, currentDate(),
                                        testsupport::testEnv()), RecorderLiveness::exited);
    EXPECT_EQ(RecorderChannel::liveness(linkedFolder, currentDate(),
                                        testsupport::testEnv()), RecorderLiveness::capturing);

    std::filesystem::remove(SessionPaths::status(session.folder));
    std::filesystem::create_symlink(SessionPaths::status(elsewhere), SessionPaths::status(session.folder));
    // Read through the link, the status would give exited. Ignored, it leaves a session with no
    // status and no lock, which is dead.
    EXPECT_EQ(RecorderChannel::liveness(session.folder, currentDate(), testsupport::testEnv()), RecorderLiveness::dead);

    std::filesystem::remove(SessionPaths::status(session.folder));
    // The lock file exists but nobody holds it. Followed through the link it would be found free,
    // and with no status the answer would be dead; a lock that cannot be checked counts as held
    // instead.
    std::ofstream(elsewhere / ".writer.lock").put('\n');
    std::filesystem::create_symlink(elsewhere / ".writer.lock", session.folder / ".writer.lock");
    EXPECT_EQ(RecorderChannel::liveness(session.folder, currentDate(),
                                        testsupport::testEnv()), RecorderLiveness::capturing);
}

TEST(RecorderChannel, ADeadRecordersStatusIsMarkedExitedOnce) {
    TemporaryFolder root;
    FakeRecorder recorder(root.path());
    // A value that marking has no reason to touch; finding it again below shows that the old
    // status is carried over and not written anew.
    recorder.tell("elapsed 12.5");
    const auto before = RecorderChannel::readStatus(recorder.folder(), testsupport::testEnv());
    ASSERT_TRUE(before);
    EXPECT_FALSE(RecorderChannel::markDeadRecorderExited(recorder.folder(), currentDate(),
                                                         testsupport::testEnv()));  // it still runs
    // From here on the process is gone while status.json still shows the phase it was in.
    recorder.die();

    LogCapture log;
    const Date now = currentDate();
    EXPECT_TRUE(RecorderChannel::markDeadRecorderExited(recorder.folder(), now, testsupport::testEnv()));
    const auto after = RecorderChannel::readStatus(recorder.folder(), testsupport::testEnv());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->phase, RecorderPhase::exited);
    // Not an exact match, since the child may have written its status again after the one read
    // into before.
    EXPECT_GE(after->sequence, before->sequence + 1);
    EXPECT_EQ(after->updatedAt, now);
    EXPECT_EQ(after->elapsedSeconds, 12.5);
    ASSERT_TRUE(after->exit);
    EXPECT_EQ(after->exit->archiveStatus, "recording");  // the manifest's status
    EXPECT_EQ(after->exit->reason, StopReason::interrupted);
    EXPECT_EQ(after->exit->message, "The recorder stopped unexpectedly.");
    EXPECT_TRUE(log.contains("Session " + recorder.id() + ": a dead recorder's status was marked exited"));

    // The status now says exited, so a second call has nothing to mark. The comparison below
    // covers the sequence and the time too, so the file must not have been written again with new
    // ones.
    EXPECT_FALSE(RecorderChannel::markDeadRecorderExited(recorder.folder(), currentDate(), testsupport::testEnv()));
    EXPECT_EQ(RecorderChannel::readStatus(recorder.folder(), testsupport::testEnv()), after);
}

TEST(RecorderChannel, ADeadRecordersLastSequenceNumberStaysTheLast) {
    ControlSession session(false);
    // A gone process and a status one minute old: by both signs the recorder is dead.
    RecorderStatus status = writeStatus(session.folder, session.id, RecorderPhase::recording, endedProcessID(),
                                        currentDate() - seconds(60));
    // Marking normally raises the sequence by one. At the highest value that would overflow, which
    // is undefined for a signed integer, so the number has to stay while the phase still changes.
    status.sequence = std::numeric_limits<std::int64_t>::max();
    AtomicFile::writeJSON(status, SessionPaths::status(session.folder), 0600, testsupport::testEnv());
    EXPECT_TRUE(RecorderChannel::markDeadRecorderExited(session.folder, currentDate(), testsupport::testEnv()));
    const auto after = RecorderChannel::readStatus(session.folder, testsupport::testEnv());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->phase, RecorderPhase::exited);
    EXPECT_EQ(after->sequence, std::numeric_limits<std::int64_t>::max());
}

// A session whose manifest exists, held by this process's writer.
struct StartedSession {
    // The order of these members matters. They are initialised from top to bottom: the archive is
    // made inside root, and folder and id are read from the archive. They are destroyed in
    // reverse, so the archive is released before the folder that contains it.
    TemporaryFolder root;
    std::shared_ptr<SessionArchive> archive = SessionArchive::create(root.path(), {.name = "Weekly sync",
                                                                                   .source = AudioSource::microphone,
                                                                                   .locale = "en-US",
                                                                                   .backend = SpeechBackend::speech,
                                                                                   .env = testsupport::testEnv()});
    std::filesystem::path folder = archive->directory();
    std::string id = archive->id();
};

TEST(RecorderChannel, SendRefusesWhatCannotReachARecorder) {
    StartedSession started;
    // A session folder without a manifest. Its ID also serves as the wrong ID for the started
    // session.
    ControlSession bare(false);
    struct Case {
        const char* what;
        // Runs just before the send of its row. What it changes in the shared session stays for
        // the rows after it, so the order of the rows counts.
        std::function<void()> setUp;
        std::filesystem::path session;
        std::string sessionID;
        std::string message;
    };
    const Case cases[] = {
        {"no UUID", [] {}, started.folder, "recording-1", "Expected a session UUID."},
        {"no manifest", [] {}, bare.folder, bare.id,
         "The recorder is still starting and cannot take requests yet; stop it with SIGTERM instead."},
        {"another session's folder", [] {}, started.folder, bare.id, "Session identity mismatch."},
        {"a closed inbox", [&] { ControlInbox::closePublication(started.folder, testEnv()); }, started.folder,
         started.id, "The recorder is exiting and takes no more requests."},
        {"an exited recorder",
         [&] {
             // The row before closed the inbox. With its marker still there, the send would be
             // refused for that reason and the exited status would not be tested.
             ControlInbox::removeClosedMarker(started.folder, testEnv());
             writeStatus(started.folder, started.id, RecorderPhase::exited, self, currentDate());
         },
         started.folder, started.id, "The recorder has already exited."},
    };
    for (const auto& c : cases) {
        c.setUp();
        EXPECT_EQ(errorOf([&] { RecorderChannel::send(ControlCommand::stop, std::nullopt, c.session, c.sessionID, "cli",
                                                         {.env = testEnv()}); }),
                  c.message)
            << c.what;
    }
    // A refused send must leave no file behind, and the marker is gone by now as well. The opened
    // folder is a temporary that lives to the end of the whole expression, so its descriptor is
    // still open while entries reads from it.
    EXPECT_TRUE(ControlInbox::entries(ControlInbox::openControlFolder(started.folder).fd.get()).empty());
}

TEST(RecorderChannel, SendWritesAWholeRequestAndCutsItsLabel) {
    StartedSession session;
    std::string label;
    // 250 emoji of 4 bytes each make 1000 bytes; the sender has to keep the first 200, which are
    // 800 bytes.
    for (int i = 0; i < 250; ++i) label += "\xF0\x9F\x8E\x89";
    std::vector<RecorderChannel::SendStep> steps;
    // Read before the send, so the time stamped on the request, taken from the same kind of clock,
    // cannot lie below it.
    const auto before = RecorderChannel::continuousNanoseconds();
    const ControlRequest request = RecorderChannel::send(ControlCommand::marker, label, session.folder, session.id, "app",
                                                         {.step = [&](RecorderChannel::SendStep step) { steps.push_back(step); },
                                                          .env = testEnv()});
    // A send that goes through looks at the inbox once more after writing and ends there. When
    // that look goes against it, a withdrawn step follows, as in the test of the inbox closed
    // while sending.
    EXPECT_EQ(steps, (std::vector{RecorderChannel::SendStep::validated, RecorderChannel::SendStep::written,
                                  RecorderChannel::SendStep::inboxChecked}));
    const auto file = session.folder / "control" / (request.id + ".json");
    EXPECT_EQ(permissionsOf(file), 0600u);
    EXPECT_EQ(permissionsOf(session.folder / "control"), 0700u);
    ControlRequest stored = request;  // dates are kept to the second
    stored.createdAt = std::chrono::floor<std::chrono::seconds>(request.createdAt);
    EXPECT_EQ(AurenJSON::decode<ControlRequest>(readFile(file)), stored);
    // Parsing and printing the ID gives its standard spelling. It has to be that spelling already,
    // because the inbox rejects a request whose ID differs from its file name in letter case.
    EXPECT_EQ(request.id, UUID::parse(request.id)->uuidString());
    EXPECT_EQ(request.label, label.substr(0, 200 * 4));
    EXPECT_EQ(request.sender, "app");
    // A missing time becomes 0 here and falls below the reading taken before the send, so this
    // also checks that the time is set.
    EXPECT_GE(request.sentAtNanos.value_or(0), before);

    // What the recorder's inbox makes of it.
    ControlInbox inbox(session.folder, session.id, testEnv());
    const auto items = inbox.poll();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(std::get<ControlRequest>(items[0]), stored);
}

TEST(RecorderChannel, ARequestIsDatedOnTheEnvironmentItIsSentWith) {
    StartedSession session;
    SystemEnv env;
    // Just the wall clock is replaced. The time is a whole second, so it comes back from the file
    // unchanged although files keep dates to the second.
    env.wallNow = [] { return dateFromUnixSeconds(1600000000); };
    const ControlRequest request =
        RecorderChannel::send(ControlCommand::marker, std::nullopt, session.folder, session.id, "cli", {.env = env});
    EXPECT_EQ(request.createdAt, dateFromUnixSeconds(1600000000));
    const auto file = session.folder / "control" / (request.id + ".json");
    EXPECT_EQ(AurenJSON::decode<ControlRequest>(readFile(file)).createdAt, dateFromUnixSeconds(1600000000));
}

TEST(RecorderChannel, AnInboxClosedWhileSendingTakesTheRequestBack) {
    StartedSession session;
    std::vector<RecorderChannel::SendStep> steps;
    const std::string message = errorOf([&] {
        RecorderChannel::send(ControlCommand::pause, std::nullopt, session.folder, session.id, "cli",
                              {.step = [&](RecorderChannel::SendStep step) {
                                  steps.push_back(step);
                                  // At this step the checks before writing have already passed, so
                                  // they cannot notice the marker. The look after writing has to
                                  // find it.
                                  if (step == RecorderChannel::SendStep::validated) {
                                      ControlInbox::closePublication(session.folder, testEnv());
                                  }
                              },
                               .env = testEnv()});
    });
    // The sender gets the same message as when the inbox was closed from the start; for the caller
    // the moment of closing makes no difference.
    EXPECT_EQ(message, "The recorder is exiting and takes no more requests.");
    EXPECT_EQ(steps, (std::vector{RecorderChannel::SendStep::validated, RecorderChannel::SendStep::written,
                                  RecorderChannel::SendStep::inboxChecked, RecorderChannel::SendStep::withdrawn}));
    const auto names = ControlInbox::entries(ControlInbox::openControlFolder(session.folder).fd.get());
    // Just the marker is left. A request file still lying here would contradict the refusal the
    // sender has been given.
    EXPECT_EQ(names, std::vector<std::string>{".closed"});
}

TEST(RecorderChannel, ARequestTakenByARecorderThatExitedStandsOnlyWhenAnswered) {
    StartedSession session;
    for (const bool answered : {true, false}) {
        std::string id;
        const std::string message = errorOf([&] {
            RecorderChannel::send(ControlCommand::stop, std::nullopt, session.folder, session.id, "cli",
                                  {.step = [&](RecorderChannel::SendStep step) {
                                      // Acts once, between the writing of the file and the
                                      // sender's next look at the inbox, which is the moment a
                                      // quick recorder would use.
                                      if (step != RecorderChannel::SendStep::written) return;
                                      // The recorder takes it and exits at once.
                                      ControlInbox inbox(session.folder, session.id, testEnv());
                                      const auto items = inbox.poll();
                                      // Inside this lambda a failed ASSERT returns from the lambda
                                      // alone; the send then goes on, and the check of the message
                                      // has to catch the rest.
                                      ASSERT_EQ(items.size(), 1u);
                                      id = std::get<ControlRequest>(items[0]).id;
                                      // This already puts an exited status without an answer on
                                      // disk. The unanswered round leaves it at that, the other
                                      // one writes the status again with the answer added.
                                      RecorderStatus status = writeStatus(session.folder, session.id,
                                                                          RecorderPhase::exited, self, currentDate());
                                      if (answered) {
                                          status.handledRequests.push_back(ControlAck{
                                              id, ControlCommand::stop, ControlResult::ignored,
                                              "The recorder is already stopping.", currentDate()});
                                          AtomicFile::writeJSON(status, SessionPaths::status(session.folder), 0600,
                                                                testsupport::testEnv());
                                      }
                                  },
                                   .env = testEnv()});
        });
        // The request file is gone in both rounds, so its absence says nothing about the outcome.
        // The answer in the status tells a request that was handled from one that vanished with
        // its recorder.
        EXPECT_EQ(message, answered ? "no error" : "The recorder has already exited.");
        // Both rounds share one session. An exited status left over from the first would refuse
        // the second send before it wrote anything.
        std::filesystem::remove(SessionPaths::status(session.folder));
    }
}

TEST(RecorderChannel, WaitingFindsTheLastAnswerOrGivesUp) {
    ControlSession session;
    ControlRequest request;
    request.id = newUUIDString();
    RecorderStatus status = writeStatus(session.folder, session.id, RecorderPhase::recording, self, currentDate());
    auto ack = [&](ControlResult result) {
        return ControlAck{request.id, ControlCommand::stop, result, std::nullopt, currentDate()};
    };
    // Two answers to the same ID with different results, so the result shows which of them was
    // picked.
    status.handledRequests = {ack(ControlResult::applied), ack(ControlResult::ignored)};
    AtomicFile::writeJSON(status, SessionPaths::status(session.folder), 0600, testsupport::testEnv());
    // A zero wait still reads once; the last answer with the id wins.
    const auto answer = RecorderChannel::waitForAck(request, session.folder, std::chrono::nanoseconds(0), testEnv());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result, ControlResult::ignored);

    // No answer: a plain time-out leaves the request; an exited recorder's is removed.
    status.handledRequests.clear();
    AtomicFile::writeJSON(status, SessionPaths::status(session.folder), 0600, testsupport::testEnv());
    // Puts the request into the folder by hand, since what happens to its file is the point of the
    // next two waits.
    session.putRequest(requestJSON(request.id, session.id));
    // The time-out runs on the caller's boot clock: here one that moves ten
    // seconds on at each reading, so a 30 s wait gives up after three looks.
    SystemEnv steppingClock = SystemEnv::system();
    BootClock::time_point clockReading{};
    steppingClock.bootNow = [&] { return clockReading += std::chrono::seconds(10); };
    EXPECT_FALSE(RecorderChannel::waitForAck(request, session.folder, std::chrono::seconds(30), steppingClock));
    // Four readings in all: the first gives 10 s and puts the end at 40 s, then 20, 30 and 40 s
    // follow, and the last one reaches the end. One more look would have left the clock at 50 s.
    EXPECT_EQ(clockReading, BootClock::time_point{} + std::chrono::seconds(40));
    // The recorder is still running and may yet take the request, so giving up the wait does not
    // withdraw it.
    EXPECT_TRUE(entryExists(session.control / (request.id + ".json")));
    status.phase = RecorderPhase::exited;
    AtomicFile::writeJSON(status, SessionPaths::status(session.folder), 0600, testsupport::testEnv());
    // After an exit nobody is left to take the request, so the wait removes the file as well as
    // answering nothing.
    EXPECT_FALSE(RecorderChannel::waitForAck(request, session.folder, std::chrono::seconds(30), testEnv()));
    EXPECT_FALSE(entryExists(session.control / (request.id + ".json")));

    // A stopped token ends the wait after one more look.
    status.phase = RecorderPhase::recording;
    AtomicFile::writeJSON(status, SessionPaths::status(session.folder), 0600, testsupport::testEnv());
    std::stop_source stop;
    // Requested before the wait begins, so the token is already stopped when the wait first checks
    // it.
    stop.request_stop();
    EXPECT_FALSE(RecorderChannel::waitForAck(request, session.folder, std::chrono::seconds(30), testEnv(), stop.get_token()));
}

TEST(RecorderChannel, WaitingAndMarkingReadTheStatusThroughTheirEnvironment) {
    // A dead recorder's status that answers the request; in an environment
    // whose file layer cannot read status.json, neither the wait nor the
    // marking sees it on disk.
    ControlSession session;
    ControlRequest request;
    request.id = newUUIDString();
    // A gone process and an old status, so marking would go ahead if it could read the file.
    RecorderStatus status = writeStatus(session.folder, session.id, RecorderPhase::recording, endedProcessID(),
                                        currentDate() - seconds(60));
    status.handledRequests = {
        ControlAck{request.id, ControlCommand::stop, ControlResult::applied, std::nullopt, currentDate()}};
    AtomicFile::writeJSON(status, SessionPaths::status(session.folder), 0600, testEnv());
    // The hook gets the name of each file call and returns 0 to let it through or an error number
    // to make it fail. Here reading status.json fails and nothing else does.
    const SystemEnv failingRead =
        envWithHooks({.failCall = [](const std::string& call) { return call == "read status.json" ? EIO : 0; }});

    // The two calls treat the same failure differently: the wait just finds no answer, while the
    // marking throws.
    EXPECT_FALSE(RecorderChannel::waitForAck(request, session.folder, std::chrono::nanoseconds(0), failingRead));
    EXPECT_EQ(errorOf([&] { RecorderChannel::markDeadRecorderExited(session.folder, currentDate(), failingRead); }),
              "Cannot read status.json: " + systemReason(EIO) + ".");
    // Read through a working environment, to see what is really on disk after the failed marking.
    const auto kept = RecorderChannel::readStatus(session.folder, testEnv());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->phase, RecorderPhase::recording) << "a status that was not read is not marked";

    // The same wait with a working file layer finds the answer, so the empty result above came
    // from the failing read and not from the status.
    const auto answer = RecorderChannel::waitForAck(request, session.folder, std::chrono::nanoseconds(0), testEnv());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result, ControlResult::applied);
}

}  // namespace RecorderChannelTests
}  // namespace auren
