/*
 * Checks the catch-up that removes echo from finished calls: which meetings need it, in what order
 * they run, when a refused one is tried again and what the user is told. The first two tests work
 * on real session folders, where CatchUpCall saves an analysis, runs the analyze command and
 * damages or changes files before needsAnalysis or scan is asked. The rest pass plain values to
 * the decisions. There select filters and orders the candidates, ready picks those that may start
 * now, and runEnded turns an exit into a RunEnd, from which problemText makes the message.
 */
#include "AurenMeeting/Workspace/Jobs/EchoCatchUpSchedule.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionEchoAnalyzeCommand.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/TestEnv.hpp"
#include "Support/SessionFolders.hpp"
#include "Finishing/VoiceSamples/LearnedSample.hpp"

namespace auren {
namespace EchoCatchUpScheduleTests {

namespace fs = std::filesystem;
namespace Schedule = EchoCatchUpSchedule;
using nlohmann::json;
using Schedule::Candidate;
using Schedule::Found;
using Schedule::RunEnd;
using Schedule::Situation;

Date at(std::int64_t seconds) { return dateFromUnixSeconds(1'700'000'000 + seconds); }
Candidate candidate(const std::string& id, std::int64_t seconds = 0) { return Candidate{id, "/s/" + id, at(seconds)}; }

std::vector<std::string> idsOf(const std::vector<Candidate>& candidates) {
    std::vector<std::string> ids;
    for (const auto& c : candidates) ids.push_back(c.sessionID);
    return ids;
}

// ---- A call on disk ----

// A finished meeting of two seconds (a call on both tracks unless the
// request says otherwise) in a sessions folder of its own, a people store
// beside it, and what the echo catch-up finds on it.
class CatchUpCall {
public:
    // session and id come from the same build result, so they are assigned in the body. By then
    // folders_ and store exist already, as members are initialised before the body runs.
    explicit CatchUpCall(testsupport::MeetingRequest request = {.seconds = 2}, bool labelled = false) {
        const testsupport::BuiltSession built = labelled ? folders_.labelled(request) : folders_.finished(request);
        session = built.folder;
        id = built.id;
    }

    // Read from disk at each call, so it reflects changes made by a test. saveAnalysis relies on
    // it, and must therefore run before a case overwrites the manifest with broken text.
    SessionManifest manifest() const { return SessionArchive::readManifest(session, testsupport::testEnv()); }

    // The audio source still says microphone and system; just the mode is changed. A meeting
    // prepared this way is thus ruled out by its mode and not by a lack of tracks.
    void meetInPerson() const {
        MeetingInfo meeting = MeetingInfo::inferred(id, AudioSource::microphoneAndSystem, manifest().createdAt);
        meeting.mode = MeetingMode::inPerson;
        AtomicFile::writeJSON(json(meeting), SessionPaths::meetingInfo(session), 0600, testsupport::testEnv());
    }

    // An analysis saved as the command saves one: echo over the first
    // `echoFrames` of 125 frames.
    void saveAnalysis(std::size_t echoFrames = 60) const {
        // Class 1 marks echo: the first echoFrames entries get it and the others keep 2. The
        // argument must not exceed 125, or the fill would run past the end of the vector.
        std::vector<std::uint8_t> classes(125, 2);
        std::fill(classes.begin(), classes.begin() + static_cast<std::ptrdiff_t>(echoFrames), 1);
        const AcousticEchoMask mask = *AcousticEchoMask::make(classes, std::vector<std::int8_t>(125, 0));
        const auto bytes = mask.bytes();
        EchoMaskRecord record;
        record.sessionID = id;
        record.analysisVersion = EchoAnalysis::version;
        // Ties the analysis to the audio described by the manifest as it is at this moment.
        record.audio = EchoMaskStore::audioKey(manifest());
        record.createdAt = at(0);
        record.verdict = EchoAnalysis::Verdict::echo;
        record.delay = EchoAnalysis::DelayFit{10, 9, 8, 100.0, 0.0};
        // The counts and the hash describe the mask written below. The default gives 60 echo
        // frames and 65 others, and saveAnalysis(30) gives 30 and 95 with another hash. All other
        // values stay the same, so a second call with another count is what the tests mean by
        // another analysis.
        record.frames = EchoMaskRecord::Frames{
            125, AcousticEchoMask::hopSeconds, AcousticEchoMask::firstCentreSeconds,
            SHA256::hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
            static_cast<std::int64_t>(echoFrames), static_cast<std::int64_t>(125 - echoFrames)};
        record.seconds = 1.5;
        EchoMaskStore::write(record, mask, session, testsupport::testEnv());
    }
    // The saved analysis as a newer version of the program writes it.
    void markAnalysisNewer() const {
        // Edits the raw JSON and not an EchoMaskRecord, so that the version is the one thing that
        // changes and the rest of the file stays as it was written.
        json record = json::parse(testsupport::readFile(EchoMaskStore::recordURL(session)));
        record["schemaVersion"] = 3;
        testsupport::writeFile(EchoMaskStore::recordURL(session), record.dump());
    }

    // `session echo-analyze` on the meeting, as the tool runs it: the saved
    // analysis reused, the transcript files and learned voices brought in step.
    SessionEchoAnalyzeCommand::Outcome analyze() const {
        // The extractor throws as it would without a voice model. The cases below still expect
        // exit code 0, so bringing the files in step must not depend on that model.
        const VoiceSampleSource source =
            VoiceSampleSource::make([](const fs::path&) -> std::shared_ptr<VoiceSampleExtractor> {
                throw AurenError::unavailable("The voice model is not installed.");
            });
        // A fixed 2^40 bytes, 1 TiB, of free space keeps the outcome independent of the disk the
        // tests run on.
        const FixedFreeSpace space{std::int64_t{1} << 40};
        return SessionEchoAnalyzeCommand::run({session, false, std::nullopt, testsupport::testEnv()}, source,
                                              std::make_shared<SpeakerProfileStore>(store), space,
                                              [](const std::string&) {});
    }

    void deleteAudio() const { testsupport::SessionFolders::deleteAudio(session); }
    void learnStaleSample() const { testsupport::learnSampleFromMeeting(store, id); }

    // Without the store a null pointer is passed, which stands for having no people store; learned
    // voices then cannot be compared with the analysis.
    bool needs(bool withStore = true) const {
        return Schedule::needsAnalysis(session, withStore ? &store : nullptr, testsupport::testEnv());
    }

    testsupport::SessionFolders folders_;
    fs::path session;
    std::string id;
    // Initialised from folders_, which must therefore stay declared above it. The reverse order of
    // destruction also keeps the folders alive until the store is gone.
    SpeakerProfileStore store{folders_.support() / "Speakers", testsupport::testEnv()};
};

TEST(EchoCatchUpSchedule, NeedsAnalysisForACallWithoutAnAnalysisOrOutOfStepWithIt) {
    using Request = testsupport::MeetingRequest;
    // A transcript gives the analyze command files to write, and so something that can later be
    // out of step with a newly saved analysis.
    const auto transcribed = [] {
        return Request{.seconds = 2, .transcript = testsupport::helloTranscript(1.2, 1.8)};
    };
    struct Case {
        std::string name;
        Request request;
        bool labelled;
        std::function<void(const CatchUpCall&)> prepare;
        bool withStore;
        bool needed;
    };
    // The common starting point: an analysis is saved and the files are written to match it. A
    // failed ASSERT leaves only this lambda, so the case would still go on to its own expectation.
    const auto analysedInStep = [](const CatchUpCall& call) {
        call.saveAnalysis();
        ASSERT_EQ(call.analyze().exitCode, 0);
    };
    // The rows fall into three groups: meetings that are no call or have no audio to analyse,
    // calls whose files or learned voices differ from the saved analysis, and calls whose records
    // cannot be read by this version. Only a first analysis or something out of step makes a run
    // necessary; what cannot be read is left alone.
    const std::vector<Case> cases{
        {"a call, no analysis", Request{.seconds = 2}, false, [](const CatchUpCall&) {}, true, true},
        {"in person", Request{.seconds = 2}, false, [](const CatchUpCall& c) { c.meetInPerson(); }, true, false},
        {"no system audio", Request{.source = AudioSource::microphone, .seconds = 2}, false,
         [](const CatchUpCall&) {}, true, false},
        {"no microphone audio", Request{.source = AudioSource::system, .seconds = 2}, false,
         [](const CatchUpCall&) {}, true, false},
        {"audio deleted, no analysis", transcribed(), false, [](const CatchUpCall& c) { c.deleteAudio(); }, true,
         false},
        {"audio deleted, files written with another analysis", transcribed(), false,
         [&](const CatchUpCall& c) {
             // The files match the 60-frame analysis, then a 30-frame one replaces it. Deleted
             // audio rules out a first analysis, as in the row before, but not catching up with
             // one that is already saved, so this call is still needed.
             analysedInStep(c);
             c.saveAnalysis(30);
             c.deleteAudio();
         },
         true, true},
        {"audio deleted, files written with the analysis", transcribed(), false,
         [&](const CatchUpCall& c) {
             analysedInStep(c);
             c.deleteAudio();
         },
         true, false},
        {"files written with another analysis, no people store", transcribed(), false,
         [&](const CatchUpCall& c) {
             // The same mismatch with the audio in place and no people store. Files out of step
             // are noticed without the store, since it matters for learned voices only.
             analysedInStep(c);
             c.saveAnalysis(30);
         },
         false, true},
        {"labelled, in step, no people store", Request{.seconds = 2}, true, analysedInStep, false, false},
        {"labelled, in step, nobody learned from it", Request{.seconds = 2}, true, analysedInStep, true, false},
        {"labelled, a learned voice out of step", Request{.seconds = 2}, true,
         [&](const CatchUpCall& c) {
             // The files stay in step here, so the learned voice is the sole reason for the run.
             // The next row repeats the setup without a store, and nothing is needed.
             analysedInStep(c);
             c.learnStaleSample();
         },
         true, true},
        {"labelled, a learned voice out of step, no people store", Request{.seconds = 2}, true,
         [&](const CatchUpCall& c) {
             analysedInStep(c);
             c.learnStaleSample();
         },
         false, false},
        {"an analysis of a newer version", Request{.seconds = 2}, false,
         [](const CatchUpCall& c) {
             // saveAnalysis has to come first, because the record it writes is the file that is
             // then marked as newer. A run is not needed: this version leaves such an analysis as
             // it is.
             c.saveAnalysis();
             c.markAnalysisNewer();
         },
         true, false},
        {"files written with another analysis, manifest unreadable", transcribed(), false,
         [&](const CatchUpCall& c) {
             // The mismatch is the one that calls for a run in the rows above. Only the manifest,
             // cut off in the middle of its JSON, turns the answer to no.
             analysedInStep(c);
             c.saveAnalysis(30);
             testsupport::writeFile(SessionPaths::manifest(c.session), "{\"schemaVersion\":1,\"id\":");
         },
         true, false},
        {"no analysis, manifest unreadable", Request{.seconds = 2}, false,
         [](const CatchUpCall& c) { testsupport::writeFile(SessionPaths::manifest(c.session), "{"); }, true, false},
    };
    for (const auto& c : cases) {
        // Each case gets its own folders and store, so nothing prepared for one row can reach the
        // next.
        const CatchUpCall call(c.request, c.labelled);
        c.prepare(call);
        EXPECT_EQ(call.needs(c.withStore), c.needed) << c.name;
    }
}

TEST(EchoCatchUpSchedule, ScanFindsOnlyFinishedCallsThatNeedItNewestFirst) {
    const testsupport::SessionFolders folders;
    const testsupport::MeetingRequest call{.seconds = 2};
    // Gives a session a set start date and passes it on, so that the order of the scan does not
    // depend on when the folders were built.
    const auto made = [&](testsupport::BuiltSession built, std::int64_t seconds) {
        testsupport::SessionFolders::backDate(built.folder, at(seconds));
        return built;
    };
    const auto recording = made(folders.interrupted(call), 50);
    // Both this session and the next are built as interrupted. The writer on this folder makes it
    // count as recording, while the one without a writer stays interrupted.
    const auto writer = testsupport::SessionFolders::childWriter(recording.folder);
    made(folders.interrupted(call), 40);
    made(folders.finished({.seconds = 2, .status = "incomplete"}), 30);
    made(folders.finished({.seconds = 2, .status = "failed"}), 30);
    folders.damaged(call);
    // The sessions to be found are the oldest ones, at 10 and 20. The dated ones to be left out
    // lie between 25 and 50, so any that slipped through would show up at the front.
    const auto older = made(folders.finished(call), 10);
    const auto pairA = made(folders.finished(call), 20);
    const auto pairB = made(folders.finished({.seconds = 2, .status = "audioOnly"}), 20);
    made(folders.finished({.source = AudioSource::microphone, .seconds = 2}), 25);  // no call audio

    const std::vector<SessionSummary> rows = SessionCatalog::list(folders.sessions(), at(100), testsupport::testEnv());
    std::map<SessionState, int> states;
    for (const auto& row : rows) ++states[row.state];
    // Guards the setup: all nine sessions must be listed, each in its intended state. The three
    // complete ones are older, pairA and the meeting with only a microphone track, which therefore
    // is left out for its audio and not for its state.
    EXPECT_EQ(states, (std::map<SessionState, int>{{SessionState::recording, 1},
                                                   {SessionState::interrupted, 1},
                                                   {SessionState::incomplete, 1},
                                                   {SessionState::failed, 1},
                                                   {SessionState::damaged, 1},
                                                   {SessionState::complete, 3},
                                                   {SessionState::audioOnly, 1}}));

    const SpeakerProfileStore store(folders.support() / "Speakers", testsupport::testEnv());
    // IDs are made when the folders are built, so the order of the pair is not known beforehand.
    // Both start at at(20), and the smaller ID has to come first. minmax returns references, which
    // hold because pairA and pairB outlive them.
    const auto [first, second] = std::minmax(pairA.id, pairB.id);
    const std::vector<Candidate> expected{
        {first, (first == pairA.id ? pairA : pairB).folder.string(), at(20)},
        {second, (second == pairA.id ? pairA : pairB).folder.string(), at(20)},
        {older.id, older.folder.string(), at(10)},
    };
    EXPECT_EQ(Schedule::scan(rows, &store, testsupport::testEnv()), expected);
    // Nobody learned a voice from these calls, so having no store makes no difference: they need a
    // run because they have no analysis at all.
    EXPECT_EQ(Schedule::scan(rows, nullptr, testsupport::testEnv()), expected);
    EXPECT_EQ(Schedule::scan({}, &store, testsupport::testEnv()), std::vector<Candidate>{});
}

// ---- The pure decisions ----

TEST(EchoCatchUpSchedule, SelectKeepsFinishedAndNeededInRunOrder) {
    // The two flags are finished and needed. B fails the first and C the second. The rest go
    // newest first, and D and E share date 5, so the ID decides: D, E, A, F.
    const std::vector<Found> found{
        {candidate("A", 1), true, true},  {candidate("B", 3), false, true}, {candidate("C", 2), true, false},
        {candidate("E", 5), true, true},  {candidate("D", 5), true, true},  {candidate("F", 0), true, true},
    };
    EXPECT_EQ(idsOf(Schedule::select(found)), (std::vector<std::string>{"D", "E", "A", "F"}));
    EXPECT_EQ(Schedule::select({}), std::vector<Candidate>{});
    // The same date and ID twice keeps both, in the given order.
    const std::vector<Candidate> twins{Candidate{"A", "/one", at(1)}, Candidate{"A", "/two", at(1)}};
    // Neither date nor ID separates the two, so the sort has to be stable. The differing paths
    // make a swap visible.
    EXPECT_EQ(Schedule::ordered(twins), twins);
}

TEST(EchoCatchUpSchedule, ReadyLeavesOutWhatIsRunningInUseFailedOrStillDelayed) {
    const std::vector<Candidate> queue{candidate("A"), candidate("B"), candidate("C"), candidate("D"),
                                       candidate("E")};
    struct Case {
        std::string name;
        Situation situation;
        std::vector<std::string> ready;
    };
    // The order of the queue is kept, and IDs that are not in it, such as Z, have no effect. A
    // delay ends at its exact moment: with now at 10, A delayed until 10 is ready, C until 9 is
    // ready and B until 11 is not.
    const std::vector<Case> cases{
        {"nothing holds back", Situation{.now = at(10)}, {"A", "B", "C", "D", "E"}},
        {"running, still listed", Situation{.running = "B", .now = at(10)}, {"A", "C", "D", "E"}},
        {"in use and failed", Situation{.inUse = {"A"}, .failed = {"C", "Z"}, .now = at(10)}, {"B", "D", "E"}},
        {"delays", Situation{.delayedUntil = {{"A", at(10)}, {"B", at(11)}, {"C", at(9)}}, .now = at(10)},
         {"A", "C", "D", "E"}},
    };
    for (const auto& c : cases) EXPECT_EQ(idsOf(Schedule::ready(queue, c.situation)), c.ready) << c.name;
}

TEST(EchoCatchUpSchedule, RunEndedReadsTheExitAndTheRefusals) {
    const std::string busy = std::string("Error: ") + DeepTranscriptionLock::busyMessage + "\n";
    // The refusals are recognised by a phrase inside the line. The row with "Processing This
    // Session" shows that its case matters: written differently, it is an ordinary failure.
    const std::string held = "Error: Another Murmel process is processing this session.\n";
    const std::string recording = "Error: This meeting is still recording. Stop it before analysing its echo.\n";
    struct Case {
        std::string name;
        std::int32_t code;
        bool preempted;
        std::optional<std::string> summary;
        std::string errors;
        RunEnd end;
    };
    // Status 0 is done whatever was printed, and 3 is partial with the summary, or with an empty
    // text if there is none. A refusal counts only with status 1, and then means retryLater even
    // if the run was stopped as well. 143 is 128 + 15, the termination signal: stopped if the
    // caller sent it, otherwise a failure that names signal 15.
    const std::vector<Case> cases{
        {"done", 0, false, "All good.", busy, RunEnd::done()},
        {"done, stopped", 0, true, std::nullopt, "", RunEnd::done()},
        {"partial", 3, false, "Files not written.", held, RunEnd::partial("Files not written.")},
        {"partial, no summary", 3, true, std::nullopt, "", RunEnd::partial("")},
        {"job lock busy", 1, false, std::nullopt, busy, RunEnd::retryLater()},
        {"job lock busy, stopped", 1, true, std::nullopt, busy, RunEnd::retryLater()},
        {"session held", 1, false, std::nullopt, "Reading…\n" + held, RunEnd::retryLater()},
        {"still recording, stopped", 1, true, std::nullopt, recording, RunEnd::retryLater()},
        {"busy phrase in another case", 1, false, std::nullopt, "Error: Processing This Session\n",
         RunEnd::failed("Processing This Session")},
        {"busy phrase with another status", 2, false, std::nullopt, busy,
         RunEnd::failed(std::string(DeepTranscriptionLock::busyMessage))},
        {"stopped by the caller", 143, true, std::nullopt, "", RunEnd::stopped()},
        {"terminated by someone else", 143, false, std::nullopt, "",
         RunEnd::failed("The command stopped unexpectedly (signal 15).")},
        {"refused", 1, false, std::nullopt, "Error: boom\n", RunEnd::failed("boom")},
        {"nothing said", 1, false, std::nullopt, "", RunEnd::failed("The command ended with code 1.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Schedule::runEnded(c.code, c.preempted, c.summary, c.errors), c.end) << c.name;
    }
    // The failure text is the final-transcript schedule's own.
    EXPECT_EQ(Schedule::runEnded(7, false, std::nullopt, "x\ny\n"),
              RunEnd::failed(DeepTranscriptionSchedule::failureText(7, std::nullopt, "x\ny\n")));
}

TEST(EchoCatchUpSchedule, RetryDelayDoublesFromAMinuteToHalfAnHour) {
    // The delay is 60 seconds times 2 to the power of attempts minus 1, capped at 1800. Five
    // attempts give 960; six would give 1920 and are cut to 1800. Zero and negative counts are
    // treated as the first attempt, and the two extreme values make sure that neither the
    // subtraction nor the doubling overflows.
    const std::vector<std::pair<std::int64_t, double>> cases{
        {std::numeric_limits<std::int64_t>::min(), 60}, {-3, 60}, {0, 60}, {1, 60}, {2, 120}, {3, 240},
        {4, 480}, {5, 960}, {6, 1800}, {7, 1800}, {std::numeric_limits<std::int64_t>::max(), 1800},
    };
    for (const auto& [attempts, seconds] : cases) EXPECT_EQ(Schedule::retryDelay(attempts), seconds) << attempts;
}

TEST(EchoCatchUpSchedule, StateTextsQueueAllButTheRunningAndTheFailed) {
    EXPECT_EQ(std::string(Schedule::runningText), "Removing echo\u2026");
    // A is queued twice but gets one entry, as the texts are keyed by session ID.
    const std::vector<Candidate> queue{candidate("A"), candidate("B"), candidate("C"), candidate("A"),
                                       candidate("D")};
    EXPECT_EQ(Schedule::stateTexts(queue, std::string("B"), {"C"}),
              (std::map<std::string, std::string>{{"A", "Echo removal queued"}, {"D", "Echo removal queued"}}));
    // The texts come from the queue alone: a running or failed session that is not in it produces
    // no entry.
    EXPECT_EQ(Schedule::stateTexts({}, std::string("B"), {"C"}), (std::map<std::string, std::string>{}));
}

TEST(EchoCatchUpSchedule, ProblemTextWrapsTheRunsTextAsOneSentence) {
    const std::string notRemoved = "The call's echo was not removed from this meeting.";
    // Starts with a space because it is appended to another sentence. Only a failure ends with
    // this promise; a partial result does not.
    const std::string again = " Murmel tries again the next time it starts.";
    const std::string partly = "The call's echo was removed from this meeting, but not everything was brought in step.";
    struct Case {
        std::string name;
        RunEnd end;
        std::optional<std::string> text;
    };
    // The text of the run is trimmed and gets a full stop only if it lacks one, so "boom" and "
    // boom.\n" read the same. A blank text leaves just the fixed sentences, without a stray space
    // or stop. Done, retryLater and stopped are no problems to report and give nullopt, not an
    // empty string.
    const std::vector<Case> cases{
        {"failed, blank", RunEnd::failed("  \n"), notRemoved + again},
        {"failed", RunEnd::failed("boom"), notRemoved + " boom." + again},
        {"failed, ends with a full stop", RunEnd::failed(" boom.\n"), notRemoved + " boom." + again},
        {"partial, empty", RunEnd::partial(""), partly},
        {"partial", RunEnd::partial("The transcript files could not be rewritten"),
         partly + " The transcript files could not be rewritten."},
        {"done", RunEnd::done(), std::nullopt},
        {"retry later", RunEnd::retryLater(), std::nullopt},
        {"stopped", RunEnd::stopped(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Schedule::problemText(c.end), c.text) << c.name;
}

}  // namespace EchoCatchUpScheduleTests
}  // namespace auren
