/*
 * Runs the session recovery command on real session folders and checks its summary, warnings, exit
 * code, progress lines and the order of its steps. RecoverySession writes a folder through the
 * archive writer and then closes it as a recorder would; the fixture's recover() runs the command
 * on it and gathers everything into a Ran. Archive recovery and the transcript rebuild are real,
 * the rebuild with fake speech, while the labelling, echo, export and voice sample steps are
 * replaced by FakeWork, which notes each call by name. Audio, phrases and transcripts must be
 * written before close(), which gives up the archive. Tests that loop over cases reset the shared
 * `work` before a run whose calls they check.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionRecoveryCommandRun.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "LiveSpeechFakes.hpp"
#include "ReplayTestSupport.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SessionRecoveryCommandRunTests {

namespace fs = std::filesystem;
namespace Recovery = SessionRecoveryCommand;
using Recovery::Step;
using Details = std::map<std::string, std::string>;

// Audio chunks are written at a low rate: the replay only counts seconds.
constexpr int runToneRate = 1000;

// A session folder as a recorder leaves it, written through the archive
// writer.
class RecoverySession {
public:
    // The members are initialized in the order they are declared: the folder comes from the
    // archive and the id from the manifest just written there. Both are kept as copies, so they
    // still serve after close() has dropped the archive.
    explicit RecoverySession(AudioSource source = AudioSource::microphone)
        : archive_(SessionArchive::create(root_.path(), {.name = "Standup",
                                                         .source = source,
                                                         .locale = "en-US",
                                                         .backend = SpeechBackend::speech,
                                                         .env = testsupport::testEnv()})),
          folder_(archive_->directory()),
          id_(SessionArchive::readManifest(folder_, testsupport::testEnv()).id) {}
    // Covers a session that a test leaves open; after close() the pointer is null and there is
    // nothing to release.
    ~RecoverySession() {
        if (archive_) archive_->releaseLock();
    }

    const fs::path& folder() const { return folder_; }
    const std::string& id() const { return id_; }

    // Journals one finalized live phrase. The details are text, so an end of 2 is stored as
    // "2.000000". The segment id is made from the text, so phrases meant to be distinct need
    // different texts.
    void phrase(const std::string& track, double start, double end, const std::string& text) {
        archive_->recordEvent(MeetingEventKind::transcriptFinalized, {{"track", track},
                                                                      {"start", std::to_string(start)},
                                                                      {"end", std::to_string(end)},
                                                                      {"text", text},
                                                                      {"segmentID", "live-" + text}});
    }

    // Start and length are in seconds. Chunks without a phrase over them are what the rebuild has
    // to transcribe.
    void tone(const std::string& track, const std::string& chunkID, double start, double seconds) {
        testsupport::writeToneChunk(*archive_, track, chunkID, start, seconds, runToneRate);
    }

    // Saves the transcript `transcriptID` as the current one.
    void transcript(const std::string& transcriptID) {
        Transcript saved;
        saved.id = transcriptID;
        // The text "saved" differs from the phrase "live" that the tests journal, so the saved
        // transcript and a rebuilt one are not alike.
        saved.segments = {testsupport::trackSegment("mic", 0, 2, "saved", {}, "S1")};
        archive_->saveTranscript(saved, false);
    }

    // Journals a finished rebuild that made `transcriptID`.
    void rebuiltEvents(const std::string& transcriptID) {
        // One journal segment and a microphone covered up to 2.0 s fit the single phrase from 0 to
        // 2 s that the status test records. That match lets recovery take this rebuild as current
        // instead of making another.
        const Details details{{"transcriptID", transcriptID}, {"journalSegments", "1"},
                              {"replayedSeconds", "0.0"},     {"transcribed", "true"},
                              {"coverageEnd.mic", "2.0"},     {"replayedSeconds.mic", "0.0"}};
        // Both lines carry the same details. A "rebuilding" line without its "rebuilt" line stands
        // for a rebuild whose recording was cut short, as the last test shows.
        archive_->recordEvent(MeetingEventKind::transcriptRebuilding, details);
        archive_->recordEvent(MeetingEventKind::transcriptRebuilt, details);
    }

    // The recorder goes away: with a final status, or still marked
    // "recording" as after a crash.
    void close(const std::string& status) {
        // A new archive is already marked as recording, so leaving out finish() is what makes the
        // folder look like a crash.
        if (status != ArchiveStatus::recording) archive_->finish(status, false);
        archive_->releaseLock();
        // Keeps the destructor from releasing the lock a second time. phrase(), tone() and
        // transcript() must not be called from here on, as they use the archive without a check.
        archive_.reset();
    }

    // Reads the manifest from disk at each call, so it shows what the command has saved and not
    // what the writer once held.
    std::string status() const { return SessionArchive::readManifest(folder_, testsupport::testEnv()).status; }

    // Counts the journal lines of one kind, to tell a rebuild that was begun from one that was
    // also recorded as finished.
    std::size_t events(const std::string& kind) const {
        std::size_t count = 0;
        for (const auto& event : SessionArchive::readEvents(folder_, testsupport::testEnv()).events) {
            count += event.kind == kind ? 1 : 0;
        }
        return count;
    }

    // Writes postprocess.json as a run that labelled `transcriptID`.
    void savedLabels(const std::string& transcriptID, std::optional<std::string> message) const {
        // The labels count as current when `transcriptID` is the meeting's current transcript. The
        // message is what the summary repeats when they are kept.
        PostProcessingRecord record;
        record.sessionID = id_;
        record.state = PostProcessingState::succeeded;
        record.transcriptID = transcriptID;
        record.message = std::move(message);
        testsupport::writeFile(SessionPaths::postprocess(folder_), AurenJSON::encode(record, true));
    }

    // Writes postprocess.json as a run that ended, or was cut short, in `state`.
    void leftRecord(const PostProcessingState& state) const {
        // Names no transcript and has no message, so the state alone decides what recovery does
        // with it.
        PostProcessingRecord record;
        record.sessionID = id_;
        record.state = state;
        testsupport::writeFile(SessionPaths::postprocess(folder_), AurenJSON::encode(record, true));
    }

    // Whether another process could take the processing lease now.
    bool leaseIsFree() const { return !SessionArchive::isProcessing(folder_, testsupport::testEnv()); }

private:
    // Declared first and so destroyed last: the archive is created inside it, and the later
    // members are read from that archive.
    testsupport::TemporaryFolder root_;
    std::shared_ptr<SessionArchive> archive_;
    fs::path folder_;
    std::string id_;
};

// A diarizer that only has to exist: the post-processing it would serve is
// faked.
class PresentDiarizer final : public SpeakerDiarizer {
public:
    // Throws instead of returning something plausible, so a test that reaches a real diarizer by
    // mistake does not pass quietly.
    DiarizationEngineInfo engineInfo() override { throw std::logic_error("not used"); }
    DiarizerOutput diarize(const DiarizationRequest&, const Progress&, std::stop_token) override {
        throw std::logic_error("not used");
    }
};

// Reports about a terabyte for any path, so no step is put off for lack of room.
class AmpleFreeSpace final : public FreeSpaceProvider {
public:
    std::int64_t availableBytes(const std::filesystem::path&) const override { return 1'000'000'000'000; }
};

// The work the command hands on, faked: each call is noted by name, and a
// name in `failures` throws its error instead.
struct FakeWork {
    // In the order they were made, including the call that threw.
    std::vector<std::string> calls;
    // Looked up by the full name, with any suffix: a failure for "regenerate" does not touch
    // "regenerate with people". An exception_ptr keeps the error's type, so a cancellation arrives
    // as a CancellationError.
    std::map<std::string, std::exception_ptr> failures;
    // Changes the real recovery's report.
    std::function<void(RecoveryReport&)> alterReport;
    // The record the post-processing run returns (its transcriptID is set to
    // the current one).
    PostProcessingRecord record = [] {
        PostProcessingRecord made;
        made.state = PostProcessingState::succeeded;
        made.message = "Labelled.";
        return made;
    }();
    bool languagesPending = false;
    // With echo needed and the exports not current, a default run goes through all of laterSteps.
    // Turning either of these round drops steps from the list of calls.
    bool echoNeeded = true;
    bool exportsCurrent = false;
    bool exportsMissing = false;  // not noted among the calls
    // Pointers, because the tests ask whether the very same environment object was passed on, not
    // an equal one. They are valid as long as the test's environment lives.
    std::vector<const SystemEnv*> exportEnvs;  // the environment of each export check and rewrite
    std::optional<PostProcessingOptions> options;  // of the last post-processing run

    // Notes the name before it looks for a failure, so a step that throws is still the last entry
    // in `calls`.
    void call(const std::string& name) {
        calls.push_back(name);
        const auto failure = failures.find(name);
        if (failure != failures.end()) std::rethrow_exception(failure->second);
    }

    // The functions capture `this`, so the FakeWork must stay where it is until the run has ended.
    // They read the flags when they are called, not when this is built.
    Recovery::Dependencies dependencies() {
        Recovery::Dependencies fake;
        fake.recover = [this](const fs::path& session, ProcessingLease& lease, const SystemEnv& env) {
            call("recover");
            // The real recovery works on the real folder; alterReport then changes the report
            // alone, unless a test's function also touches the files.
            RecoveryReport report = SessionArchive::recover(session, lease, env);
            if (alterReport) alterReport(report);
            return report;
        };
        fake.postProcess = [this](const MeetingPostProcessor& processor, const fs::path& session,
                                  std::shared_ptr<ProcessingLease> lease, MeetingPostProcessor::Progress progress,
                                  std::stop_token) {
            // Taken before the call is noted, so the options are known even when the run is set to
            // fail.
            options = processor.options;
            call("postProcess");
            // Labelling must run under the lease the command already holds. A missing or released
            // lease counts as an error here, so giving it up too early shows in the outcome.
            if (!lease || lease->isReleased()) throw std::logic_error("post-processing without the lease");
            // The message of this progress report is expected among the command's lines, which
            // shows that stage progress is passed through.
            progress({PostProcessingStage::diarize, std::nullopt, 0.5, "Labelling speakers…"});
            PostProcessingRecord made = record;
            // Read at this point, after any rebuild, so the record names the transcript that is
            // current when the labelling runs.
            made.transcriptID = SessionArchive::currentTranscriptID(session, testsupport::testEnv());
            return made;
        };
        fake.languageWorkPending = [this](const fs::path&, const std::string& transcriptID,
                                          const LanguageDetectionDependencies&, const SystemEnv&, std::stop_token) {
            // The id is part of the name, so "languages LIVE" shows which transcript was asked
            // about.
            call("languages " + transcriptID);
            return languagesPending;
        };
        fake.echoNeeded = [this](const fs::path&, const SystemEnv&) {
            call("echoNeeded");
            return echoNeeded;
        };
        fake.analyzeEcho = [this](const EchoAnalysisStage::SessionRequest& request) {
            call("analyzeEcho");
            if (request.progress) request.progress("Finding microphone echo…");
            // An empty result is the one that gives the summary sentence "The meeting has no
            // system audio", whatever tracks the session really has.
            return EchoMaskStore::Stored{};  // "no system audio"
        };
        // Left out of `calls`, so the lists the tests expect do not show that this question was
        // asked.
        fake.exportsMissing = [this](const fs::path&, const SystemEnv&) { return exportsMissing; };
        fake.exportsCurrent = [this](const fs::path&, const SystemEnv& env) {
            exportEnvs.push_back(&env);
            call("exportsCurrent");
            return exportsCurrent;
        };
        fake.regenerateExports = [this](const fs::path&, const SpeakerProfileStore* people, const SystemEnv& env) {
            exportEnvs.push_back(&env);
            // The two names tell whether the speaker profiles reached the export step; null means
            // the command was given none.
            call(people ? "regenerate with people" : "regenerate");
        };
        fake.refreshSamples = [this](const fs::path&, const VoiceProfileService::VoiceSampleExtractorFactory&,
                                     const SpeakerProfileStore&, const SystemEnv&,
                                     std::stop_token) { call("refreshSamples"); };
        return fake;
    }
};

// What the caller of `run` gives besides the request.
struct Given {
    // False hands the command a null diarizer, as when none is installed.
    bool diarizer = false;
    bool people = true;
    // The services' clocks and file steps (their hooks too).
    std::reference_wrapper<const SystemEnv> env = SystemEnv::host();
};

// Everything one run gave back: its result, the progress lines in order, and the steps it reported
// as done.
struct Ran {
    Recovery::Outcome outcome;
    std::vector<std::string> lines;
    std::vector<Step> steps;
};

// gtest makes a new fixture for each test, so `work` and `speech` start fresh there, but not
// between the cases of a loop inside one test.
class SessionRecoveryCommandRun : public ::testing::Test {
protected:
    // Fills in the session itself, so the request a test passes needs no folder. Whatever the
    // command throws goes on to the test, and no Ran comes back then.
    Ran recover(const RecoverySession& session, Recovery::Request request = {}, Given given = {}) {
        request.session = session.folder();
        Ran ran;
        const auto people = std::make_shared<SpeakerProfileStore>(peopleFolder.path() / "Speakers", testsupport::testEnv());
        // The last argument replaces the work steps with the fakes; the empty one before it is a
        // stop token that is not triggered. The voice sample source yields no extractor, which is
        // enough since the refresh is faked.
        ran.outcome = Recovery::run(request,
                                    {.voiceSamples = VoiceSampleSource::make([](const fs::path&) { return nullptr; }),
                                     .diarizer = given.diarizer ? std::make_shared<PresentDiarizer>() : nullptr,
                                     .freeSpace = std::make_shared<AmpleFreeSpace>(),
                                     .profiles = given.people ? people : nullptr,
                                     .wordFixes = WordFixDependencies{},
                                     .makeSpeech = speech.function(),
                                     .workers = WorkerPool::current(),
                                     .env = given.env},
                                    [&](const std::string& line) { ran.lines.push_back(line); },
                                    [&](Step step) { ran.steps.push_back(step); },
                                    {},
                                    work.dependencies());
        return ran;
    }

    testsupport::TemporaryFolder peopleFolder;
    testsupport::FakeSpeechFactory speech;
    FakeWork work;
};

// The later steps every run with post-processing takes after the labels.
const std::vector<std::string> laterSteps{"echoNeeded", "analyzeEcho", "exportsCurrent", "regenerate with people",
                                          "refreshSamples"};

// Takes the first list by value and extends that copy, so laterSteps and the caller's lists stay
// as they are.
std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// A recorder that is still alive holds the writer lock. The refusal has to come before the archive
// recovery and before a lease is taken, so the folder must look the same afterwards.
TEST_F(SessionRecoveryCommandRun, AMeetingStillRecordingIsRefusedBeforeAnythingIsTouched) {
    RecoverySession session;
    session.phrase("mic", 0, 2, "live");
    // Releases the lock held here, so the child started below can take it.
    session.close(ArchiveStatus::recording);
    // Taken after close() and before the child starts; equal lists at the end show that neither
    // the child nor the refused run added a file.
    const auto before = testsupport::namesIn(session.folder());
    const std::string manifest = testsupport::readFile(SessionPaths::manifest(session.folder()));
    // A child holding the writer lock stands in for the recorder.
    const testsupport::LockHolderProcess recorder(session.folder() / ".writer.lock");
    EXPECT_EQ(testsupport::thrownMessage([&] { recover(session); }),
              "This meeting is still recording. Stop it before recovering it.");
    EXPECT_TRUE(work.calls.empty());
    EXPECT_EQ(testsupport::namesIn(session.folder()), before);  // no lease file made
    EXPECT_EQ(testsupport::readFile(SessionPaths::manifest(session.folder())), manifest);
}

TEST_F(SessionRecoveryCommandRun, ACompleteMeetingKeepsItsTranscriptButItsLaterStepsRun) {
    RecoverySession session;
    session.tone("mic", "m1", 0, 1);
    // 1 s and 2.5 s make 3.5 s, which the summary shows rounded, as 0:00:04.
    session.tone("mic", "m2", 1, 2.5);
    session.close(ArchiveStatus::complete);
    const Ran ran = recover(session);
    EXPECT_EQ(ran.outcome.summary,
              "Recovered 2 chunks (0:00:04). Nothing to rebuild: the meeting is complete. Use --force to rebuild "
              "its transcript anyway. The meeting has no system audio, so the microphone has no echo of it.");
    EXPECT_EQ(ran.outcome.rebuild, std::nullopt);
    EXPECT_EQ(ran.outcome.postProcessing, std::nullopt);
    EXPECT_EQ(work.calls, joined({"recover"}, laterSteps));  // no label check, no post-processing
    EXPECT_TRUE(ran.outcome.warnings.empty());
    EXPECT_EQ(ran.outcome.exitCode, 0);
    EXPECT_EQ(ran.outcome.status, ArchiveStatus::complete);
    // Neither a rebuild nor a labelling took place, so the later steps, although they ran, report
    // no step of their own.
    EXPECT_EQ(ran.steps, std::vector<Step>{Step::recovered});
    EXPECT_EQ(ran.lines, (std::vector<std::string>{"Recovering the saved audio…", "Finding microphone echo…"}));
    EXPECT_TRUE(session.leaseIsFree());
}

TEST_F(SessionRecoveryCommandRun, AnUnreadableManifestCountsNothingAndNamesNoStatus) {
    RecoverySession session;
    session.tone("mic", "m1", 0, 3);
    session.close(ArchiveStatus::complete);
    // The manifest is damaged while the archive is recovered.
    work.alterReport = [&](RecoveryReport& report) {
        // The file and the report are damaged together, so a step that reads the folder and one
        // that reads the report meet the same state.
        testsupport::writeFile(SessionPaths::manifest(session.folder()), "{");
        report.manifest.reset();
        report.manifestError = "manifest.json is damaged.";
    };
    const Ran ran = recover(session);
    // The 3 s chunk is on disk, but without a manifest the count and the length are both 0 and the
    // status is "unknown". The text from " Use --force" on is not compared.
    EXPECT_EQ(ran.outcome.summary.substr(0, ran.outcome.summary.find(" Use --force")),
              "Recovered 0 chunks (0:00:00). Nothing to rebuild: the meeting is unknown.");
    EXPECT_EQ(ran.outcome.status, std::nullopt);
    // Only the last warning is compared: the general one about saved audio, which goes with exit
    // code 1.
    EXPECT_EQ(ran.outcome.warnings.back(), "Some saved audio still needs attention; see murmel session inspect.");
    EXPECT_EQ(ran.outcome.exitCode, 1);
    // Echo analysis needs the manifest: skipped without a word.
    EXPECT_EQ(work.calls, (std::vector<std::string>{"recover", "echoNeeded", "exportsCurrent",
                                                    "regenerate with people", "refreshSamples"}));
}

// Each case leaves the folder in another state and checks the transcript sentence, the rebuild and
// the steps after it. All of them journal the same phrase, so the status, the saved transcript and
// --force make the difference.
TEST_F(SessionRecoveryCommandRun, TheStatusDecidesWhetherTheTranscriptIsRebuilt) {
    const std::string stoppedSentence =
        "Nothing to rebuild: the recorder was interrupted after it stopped capturing and keeps the transcript "
        "saved when it stopped. Use --force to rebuild its transcript from the saved phrases anyway.";
    struct Case {
        std::string name;
        std::function<void(RecoverySession&)> leave;  // how the recorder left the folder
        bool force;
        std::string sentence;  // the second summary sentence
        // Whether outcome.rebuild is set. A reused rebuild sets it as well, so `reused` can be
        // true only together with this.
        bool rebuilt;
        bool reused = false;
    };
    // A processing or incomplete meeting with the transcript from its stop keeps it. Without a
    // transcript, or when the recorder died while recording, the phrase is used to make one. An
    // incomplete meeting whose journal shows a finished rebuild reuses that, and --force makes a
    // new one even for a complete meeting.
    const std::vector<Case> cases{
        {"interrupted after it stopped capturing, transcript saved",
         [](RecoverySession& s) {
             s.transcript("LIVE");
             s.close(ArchiveStatus::processing);
         },
         false, stoppedSentence, false},
        {"interrupted after it stopped capturing, no transcript",
         [](RecoverySession& s) { s.close(ArchiveStatus::processing); }, false,
         "Transcript rebuilt from 1 saved phrase.", true},
        {"interrupted while recording", [](RecoverySession& s) { s.close(ArchiveStatus::recording); }, false,
         "Transcript rebuilt from 1 saved phrase.", true},
        {"incomplete with the transcript saved at the stop",
         [](RecoverySession& s) {
             s.transcript("LIVE");
             s.close(ArchiveStatus::incomplete);
         },
         false,
         "Nothing to rebuild: the meeting is incomplete and keeps the transcript saved when it stopped. Use --force "
         "to rebuild its transcript from the saved phrases anyway.",
         false},
        {"incomplete with a transcript an earlier rebuild made",
         [](RecoverySession& s) {
             s.transcript("EARLIER");
             s.rebuiltEvents("EARLIER");
             s.close(ArchiveStatus::incomplete);
         },
         false, "The transcript was already rebuilt from 1 saved phrase.", true, true},
        {"complete, forced",
         [](RecoverySession& s) {
             s.transcript("EARLIER");
             s.rebuiltEvents("EARLIER");
             s.close(ArchiveStatus::complete);
         },
         true, "Transcript rebuilt from 1 saved phrase.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecoverySession session;
        // Comes before leave(), which closes the archive.
        session.phrase("mic", 0, 2, "live");
        c.leave(session);
        // Drops the calls of the case before, which the count of "postProcess" below would
        // otherwise include.
        work = {};
        const Ran ran = recover(session, {.force = c.force});
        // The closing space means that another sentence follows, so the one under test has to end
        // exactly here.
        EXPECT_TRUE(ran.outcome.summary.starts_with("Recovered 0 chunks (0:00:00). " + c.sentence + " "))
            << ran.outcome.summary;
        ASSERT_EQ(ran.outcome.rebuild.has_value(), c.rebuilt);
        if (c.rebuilt) {
            EXPECT_EQ(ran.outcome.rebuild->reused, c.reused);
            EXPECT_EQ(SessionArchive::currentTranscriptID(session.folder(),
                                                          testsupport::testEnv()), ran.outcome.rebuild->transcriptID);
            // A reused rebuild brings the incomplete meeting to "recovered" too, not just a new
            // one.
            EXPECT_EQ(ran.outcome.status, ArchiveStatus::recovered);
            EXPECT_EQ(ran.steps, (std::vector<Step>{Step::recovered, Step::rebuilt, Step::postProcessed}));
        }
        // Each of these has a transcript to label and no current labels.
        if (!c.rebuilt && c.name.starts_with("incomplete")) {
            EXPECT_EQ(ran.outcome.postProcessing, std::nullopt);
        } else {
            EXPECT_EQ(std::count(work.calls.begin(), work.calls.end(), "postProcess"), 1);
        }
        EXPECT_EQ(ran.outcome.exitCode, 0);
    }
}

// Starts each case from a transcript whose labels are current, and checks what still makes the
// command label again: languages left to detect, or a diarizer now at hand.
TEST_F(SessionRecoveryCommandRun, CurrentLabelsAreKeptUnlessSomethingIsPending) {
    struct Case {
        std::string name;
        Given given;
        // A vocabulary given by the user. With one, the command does not ask about languages.
        std::optional<std::vector<std::string>> vocabulary;
        bool languagesPending;
        std::vector<std::string> labelCalls;  // between "recover" and the later steps
        std::string labelSentence;
        // Does two jobs: whether it has a value says if a labelling run is expected, and the value
        // is what keepTranscript must be.
        std::optional<bool> keepsTranscript;  // of the post-processing run, when one ran
    };
    // In the vocabulary case languagesPending is true on purpose: the labels are kept all the
    // same, which shows that the answer is not asked for. With a diarizer the run goes straight to
    // labelling and keeps the transcript; pending languages need a run that may change it, so
    // there the value is false.
    const std::vector<Case> cases{
        {"no diarizer, nothing pending", {}, std::nullopt, false, {"languages LIVE"}, "Saved labels.", std::nullopt},
        {"no diarizer, languages pending",
         {},
         std::nullopt,
         true,
         {"languages LIVE", "postProcess"},
         "Labelled.",
         false},
        {"a vocabulary: no language check", {}, std::vector<std::string>{"Murmel"}, true, {}, "Saved labels.",
         std::nullopt},
        {"a diarizer could label better", {.diarizer = true}, std::vector<std::string>{"Murmel"}, false,
         {"postProcess"}, "Labelled.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecoverySession session;
        session.phrase("mic", 0, 2, "live");
        session.transcript("LIVE");
        // This status keeps the saved transcript "LIVE", so the labels stored for "LIVE" stay
        // current.
        session.close(ArchiveStatus::processing);
        session.savedLabels("LIVE", "Saved labels.");
        work = {};
        work.languagesPending = c.languagesPending;
        const Ran ran = recover(session, {.vocabulary = c.vocabulary}, c.given);
        EXPECT_EQ(work.calls, joined(joined({"recover"}, c.labelCalls), laterSteps));
        // Searching with the neighbouring sentences fixes the place of the label sentence: after
        // the transcript's and before the echo's.
        EXPECT_NE(ran.outcome.summary.find("anyway. " + c.labelSentence + " The meeting has no system audio"),
                  std::string::npos)
            << ran.outcome.summary;
        EXPECT_EQ(ran.outcome.postProcessing.has_value(), c.keepsTranscript.has_value());
        if (c.keepsTranscript) {
            ASSERT_TRUE(work.options);
            // Both options follow the same value: a run that keeps the transcript also reconciles
            // the live hints, and one that may replace it does neither.
            EXPECT_EQ(work.options->keepTranscript, *c.keepsTranscript);
            EXPECT_EQ(work.options->reconcileLiveHints, *c.keepsTranscript);
            EXPECT_FALSE(work.options->force);
            EXPECT_FALSE(work.options->deepTranscribe);
        }
        EXPECT_EQ(ran.outcome.exitCode, 0);
    }
}

// With post-processing turned off the command stops after the rebuild: no labels, echo, exports or
// voice samples.
TEST_F(SessionRecoveryCommandRun, WithoutPostProcessingOnlyTheArchiveAndTranscriptAreDealtWith) {
    RecoverySession session;
    session.phrase("mic", 0, 2, "live");
    session.close(ArchiveStatus::recording);
    // A torn last journal line is enough for the attention warning and exit code 1, although the
    // rebuild itself succeeds.
    work.alterReport = [](RecoveryReport& report) { report.tornFinalJournalLine = true; };
    // A second guard beside the list of calls: asking about the echo would raise an error too.
    work.failures["echoNeeded"] = std::make_exception_ptr(std::logic_error("not to be asked"));
    const Ran ran = recover(session, {.postProcess = false});
    EXPECT_EQ(work.calls, std::vector<std::string>{"recover"});
    EXPECT_EQ(ran.outcome.summary, "Recovered 0 chunks (0:00:00). Transcript rebuilt from 1 saved phrase.");
    EXPECT_EQ(ran.outcome.warnings,
              std::vector<std::string>{"Some saved audio still needs attention; see murmel session inspect."});
    EXPECT_EQ(ran.outcome.exitCode, 1);
    EXPECT_EQ(ran.steps, (std::vector<Step>{Step::recovered, Step::rebuilt}));
}

TEST_F(SessionRecoveryCommandRun, ProgressLinesFollowTheWorkAndTheSteps) {
    RecoverySession session(AudioSource::microphoneAndSystem);
    // Two tracks of 30 s and 90 s without a phrase leave 120 s to transcribe. One tenth is 12 s,
    // so the progress passes through every tenth from 1 to 9.
    session.tone("mic", "m1", 0, 30);
    session.tone("system", "s1", 0, 90);
    session.close(ArchiveStatus::recording);
    const Ran ran = recover(session);
    // The rebuild reports the audio as it is fed, then 1 twice: a line for
    // each new tenth of the 120 s (neither 0 nor 100% is one).
    const std::string transcribing = "Transcribing audio live transcription missed (";
    std::vector<std::string> steps;
    std::vector<int> tenths;
    for (const auto& line : ran.lines) {
        // Splits the lines in two: percentages go to `tenths`, all others to `steps`. The order of
        // each group can then be compared by itself.
        if (line.rfind(transcribing, 0) != 0) {
            steps.push_back(line);
            continue;
        }
        // size() counts bytes, and the ellipsis takes several in UTF-8. Measuring the same literal
        // keeps the cut at the right place.
        EXPECT_EQ(line.substr(line.size() - std::string("%)…").size()), "%)…");
        // stoi reads the number after the bracket and stops at the percent sign; 25 gives 25 / 10
        // = 2.
        tenths.push_back(std::stoi(line.substr(transcribing.size())) / 10);
        // Two step lines have come by then, "Recovering" and "Rebuilding", so the percentages fall
        // inside the rebuild and before the labelling.
        EXPECT_TRUE(steps.size() == 2) << line;
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"Recovering the saved audio…", "Rebuilding the transcript…",
                                               "Labelling speakers…", "Finding microphone echo…"}));
    EXPECT_EQ(tenths, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(ran.steps, (std::vector<Step>{Step::recovered, Step::rebuilt, Step::postProcessed}));
    // The recovered length is that of the longer track, 1:30, while the transcribed audio adds up
    // both tracks to 2:00. The sentence about system audio comes from the faked echo analysis, not
    // from this session's tracks.
    EXPECT_EQ(ran.outcome.summary,
              "Recovered 2 chunks (0:01:30). Transcript rebuilt from 0 saved phrases; transcribed 2:00 of uncovered "
              "audio. Labelled. The meeting has no system audio, so the microphone has no echo of it.");
    // One call for each of the two tracks.
    EXPECT_EQ(speech.calls(), 2);
}

// A record still marked running when recovery holds the lease belongs to a run that did not end.
// It is run again even for a complete meeting, which would otherwise keep its labels as they are.
TEST_F(SessionRecoveryCommandRun, APostProcessingRunCutShortIsRunAgainWhateverTheStatus) {
    const std::string again = "Its post-processing had been interrupted and was run again.";
    struct Case {
        std::string name;
        bool transcript;
        PostProcessingState left;
        bool postProcess;
        bool runsAgain;
    };
    // A failed or succeeded record tells of a run that ended, so it is left alone. Turning
    // post-processing off wins over a record left running, and a missing transcript does not
    // prevent the second run.
    const std::vector<Case> cases{
        {"left running, with a transcript", true, PostProcessingState::running, true, true},
        {"left running, without a transcript", false, PostProcessingState::running, true, true},
        {"left running, no post-processing asked for", true, PostProcessingState::running, false, false},
        {"cancelled: it ended", true, PostProcessingState::failed, true, false},
        {"succeeded", true, PostProcessingState::succeeded, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecoverySession session;
        if (c.transcript) session.transcript("LIVE");
        session.close(ArchiveStatus::complete);
        session.leftRecord(c.left);
        work = {};
        const Ran ran = recover(session, {.postProcess = c.postProcess});
        const bool ranAgain = std::count(work.calls.begin(), work.calls.end(), "postProcess") == 1;
        EXPECT_EQ(ranAgain, c.runsAgain);
        EXPECT_EQ(ran.outcome.summary.find(again) != std::string::npos, c.runsAgain) << ran.outcome.summary;
        if (c.runsAgain) {
            // There is no "languages" entry between the two: an interrupted run is repeated
            // without asking whether anything is pending.
            EXPECT_EQ(work.calls, joined({"recover", "postProcess"}, laterSteps));
            // No rebuilt step: the meeting is complete, so its transcript is left as it was.
            EXPECT_EQ(ran.steps, (std::vector<Step>{Step::recovered, Step::postProcessed}));
            EXPECT_TRUE(ran.outcome.summary.starts_with(
                "Recovered 0 chunks (0:00:00). Nothing to rebuild: the meeting is complete. Use --force to rebuild "
                "its transcript anyway. " + again + " Labelled."))
                << ran.outcome.summary;
        }
        EXPECT_EQ(ran.outcome.exitCode, 0);
        EXPECT_TRUE(session.leaseIsFree());
    }
}

TEST_F(SessionRecoveryCommandRun, MissingTranscriptFilesAreWrittenWithoutAskingAboutTheEchoMask) {
    RecoverySession session;
    session.transcript("LIVE");
    session.close(ArchiveStatus::complete);
    // Missing files settle the matter, so "exportsCurrent" must not appear among the calls even
    // though it would answer that nothing needs writing.
    work.exportsMissing = true;
    work.exportsCurrent = true;  // the echo mask alone would leave them as they are
    const Ran ran = recover(session);
    EXPECT_EQ(work.calls, (std::vector<std::string>{"recover", "echoNeeded", "analyzeEcho", "regenerate with people",
                                                    "refreshSamples"}));
    EXPECT_EQ(ran.outcome.summary,
              "Recovered 0 chunks (0:00:00). Nothing to rebuild: the meeting is complete. Use --force to rebuild its "
              "transcript anyway. The meeting has no system audio, so the microphone has no echo of it. The "
              "transcript files were missing and were written again.");
    EXPECT_EQ(ran.outcome.exitCode, 0);

    // A write that fails is left undone, as any rewrite of the files.
    RecoverySession failing;
    failing.transcript("LIVE");
    failing.close(ArchiveStatus::complete);
    // Also clears exportsMissing, which is why it is set again on the next line.
    work = {};
    work.exportsMissing = true;
    work.failures["regenerate with people"] = std::make_exception_ptr(AurenError::io("The disk is full."));
    const Ran failed = recover(failing);
    EXPECT_EQ(failed.outcome.warnings,
              std::vector<std::string>{"The transcript files were not rewritten: The disk is full."});
    // The sentence about the written files stands for a write that succeeded; a failed one is told
    // in the warnings.
    EXPECT_EQ(failed.outcome.summary.find("were written again"), std::string::npos);
    // 3 stands for a later step left undone while the audio and the transcript are in order.
    EXPECT_EQ(failed.outcome.exitCode, 3);
}

// The export files are checked and written in the services' environment,
// whether they are missing or out of step with the echo mask.
TEST_F(SessionRecoveryCommandRun, TranscriptFilesAreCheckedAndWrittenInTheServicesEnvironment) {
    // An object of this test's own, so its address differs from the host and test environments
    // used elsewhere. An export step given another environment fails the comparison of pointers.
    const SystemEnv env = testsupport::envWithHooks({});
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing);
        RecoverySession session;
        session.transcript("LIVE");
        session.close(ArchiveStatus::complete);
        work = {};
        work.exportsMissing = missing;
        recover(session, {}, {.env = env});
        // Missing files are written without a check, which makes one use. Otherwise the check and
        // the rewrite each note the environment, which makes two.
        ASSERT_EQ(work.exportEnvs.size(), missing ? 1u : 2u);
        for (const SystemEnv* used : work.exportEnvs) EXPECT_EQ(used, &env);
    }
}

TEST_F(SessionRecoveryCommandRun, AnEchoOutcomeOfThePostProcessingRunSkipsTheEchoAnalysis) {
    RecoverySession session;
    session.close(ArchiveStatus::recording);
    // The record carries an outcome for the echo stage, and a failed one counts as well: neither
    // "echoNeeded" nor "analyzeEcho" is called, and the exit code stays 0.
    work.record.stages = {{PostProcessingStage::echo, StageResult::failed, "No room.", 0.5}};
    const Ran ran = recover(session);
    EXPECT_EQ(work.calls, (std::vector<std::string>{"recover", "postProcess", "exportsCurrent",
                                                    "regenerate with people", "refreshSamples"}));
    EXPECT_EQ(ran.outcome.exitCode, 0);
}

// The labelling returns a record here instead of throwing, so outcome.postProcessing is set even
// though the state is not a success.
TEST_F(SessionRecoveryCommandRun, ALabellingRunThatDidNotSucceedLeavesExit3) {
    struct Case {
        PostProcessingState state;
        std::optional<std::string> message;
        std::string warning;
    };
    // Without a message the warning is made from the state's name; with one, the message is used
    // as it stands.
    const std::vector<Case> cases{
        {PostProcessingState::partial, std::nullopt, "Speaker labelling partial."},
        {PostProcessingState::failed, "The diarizer stopped.", "The diarizer stopped."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state.rawValue);
        RecoverySession session;
        session.close(ArchiveStatus::recording);
        work = {};
        work.record.state = c.state;
        work.record.message = c.message;
        const Ran ran = recover(session);
        EXPECT_EQ(ran.outcome.warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(ran.outcome.exitCode, 3);
        ASSERT_TRUE(ran.outcome.postProcessing);
        EXPECT_EQ(ran.outcome.postProcessing->state, c.state);
        // No labels sentence for a run that did not finish.
        EXPECT_EQ(ran.outcome.summary,
                  "Recovered 0 chunks (0:00:00). Transcript rebuilt from 0 saved phrases. The meeting has no system "
                  "audio, so the microphone has no echo of it.");
    }
}

// Makes every later step fail at once. The run still goes on to its end, so one failed step does
// not keep the next from being tried.
TEST_F(SessionRecoveryCommandRun, EveryProblemIsWarnedInItsOrderAndAttentionWinsOverExit3) {
    RecoverySession session;
    session.close(ArchiveStatus::recording);
    // Filled in another order than the warnings come out: the command puts unindexed audio before
    // audio it could not recover.
    work.alterReport = [](RecoveryReport& report) {
        report.unrecoveredChunks = {"audio/mic/b.caf"};
        report.unindexedChunks = {"audio/mic/a.caf"};
        report.unreadableEventLines = 2;
    };
    work.failures["postProcess"] = std::make_exception_ptr(AurenError::io("The disk is full."));
    work.failures["analyzeEcho"] = std::make_exception_ptr(AurenError::io("No render."));
    work.failures["regenerate with people"] = std::make_exception_ptr(AurenError::io("No exports."));
    // Not an AurenError, to show that any ordinary exception from the sample refresh becomes a
    // warning too.
    work.failures["refreshSamples"] = std::make_exception_ptr(std::runtime_error("No samples."));
    const Ran ran = recover(session);
    EXPECT_EQ(ran.outcome.warnings, (std::vector<std::string>{
                                        "Unindexed audio: audio/mic/a.caf",
                                        "Could not safely recover: audio/mic/b.caf",
                                        "2 unreadable journal lines were skipped.",
                                        "Speaker labels were not updated: The disk is full.",
                                        "The microphone echo was not analysed: No render.",
                                        "The transcript files were not rewritten: No exports.",
                                        "A voice sample learned from this meeting could not be updated: No samples.",
                                        "Some saved audio still needs attention; see murmel session inspect.",
                                    }));
    // The failed later steps alone would give 3, but chunks that could not be recovered give 1,
    // and 1 wins.
    EXPECT_EQ(ran.outcome.exitCode, 1);
    EXPECT_EQ(ran.outcome.postProcessing, std::nullopt);
    EXPECT_EQ(ran.outcome.summary, "Recovered 0 chunks (0:00:00). Transcript rebuilt from 0 saved phrases.");
    // The labelling threw, so its step is not reported.
    EXPECT_EQ(ran.steps, (std::vector<Step>{Step::recovered, Step::rebuilt}));
}

TEST_F(SessionRecoveryCommandRun, ThrownErrorsReleaseTheLease) {
    struct Case {
        std::string name;
        std::string failing;
        std::exception_ptr error;
        std::string thrown;
    };
    // Tells apart the errors that end the command. An error of the archive recovery and any
    // cancellation pass unchanged, and a labelling refused as unavailable is wrapped in a sentence
    // saying that the audio is kept. An I/O error of the same labelling step is just a warning in
    // the test above.
    const std::vector<Case> cases{
        {"the archive recovery's error, unchanged", "recover",
         std::make_exception_ptr(AurenError::io("The manifest cannot be saved.")), "The manifest cannot be saved."},
        {"labelling refused as unavailable, wrapped", "postProcess",
         std::make_exception_ptr(
             AurenError::unavailable("This meeting is still recording. Stop it before labelling speakers.")),
         "The archive was recovered and its audio is kept, but its speaker labels were not updated: This meeting "
         "is still recording. Stop it before labelling speakers."},
        {"a cancellation of the labelling, unchanged", "postProcess", std::make_exception_ptr(CancellationError()),
         "cancelled"},
        {"a cancellation of the echo analysis, unchanged", "analyzeEcho",
         std::make_exception_ptr(CancellationError()), "cancelled"},
        {"a cancellation of the sample refresh, unchanged", "refreshSamples",
         std::make_exception_ptr(CancellationError()), "cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecoverySession session;
        session.close(ArchiveStatus::recording);
        work = {};
        work.failures[c.failing] = c.error;
        EXPECT_EQ(testsupport::thrownMessage([&] { recover(session); }), c.thrown);
        // Nothing runs after the step that threw.
        EXPECT_EQ(work.calls.back(), c.failing);
        // The lease must be free on this path too, or the next recovery would find the meeting
        // still being processed.
        EXPECT_TRUE(session.leaseIsFree());
    }
}

// The archive is recovered before the transcript is dealt with, so an error in the second part
// must say that the audio is kept and leave the status the first part saved.
TEST_F(SessionRecoveryCommandRun, FailuresAfterTheRecoveryAreWrappedAndKeepTheAudio) {
    struct Case {
        std::string name;
        std::function<void(RecoverySession&)> leave;
        std::string thrown;  // how the message begins
        // The first case shows the change: the folder is left as "recording" and ends as
        // "interrupted", because the failed rebuild did not get as far as "recovered".
        std::string status;  // after recovery
    };
    const std::vector<Case> cases{
        {"the rebuild's replay fails",
         [this](RecoverySession& s) {
             // No phrase covers these 3 s, so the rebuild has to call on the speech engine, which
             // is set to fail.
             s.tone("mic", "m1", 0, 3);
             s.close(ArchiveStatus::recording);
             speech.failures[0] = "The speech engine is not available.";
         },
         "The archive was recovered and its audio is kept, but the transcript could not be rebuilt: Could not "
         "transcribe the saved ",
         ArchiveStatus::interrupted},
        {"the current transcript is of a newer version",
         [](RecoverySession& s) {
             s.transcript("LIVE");
             s.close(ArchiveStatus::incomplete);
             const auto file = SessionPaths::transcript("LIVE", s.folder());
             // Changes one field of the real file, so the version number alone makes it
             // unreadable. This comes after close(), when the archive writer is done with the
             // folder.
             nlohmann::json newer = nlohmann::json::parse(testsupport::readFile(file));
             newer["schemaVersion"] = 2;
             testsupport::writeFile(file, newer.dump());
         },
         "The archive was recovered and its audio is kept, but its transcript cannot be read: transcripts/LIVE.json "
         "was written by a newer version of Murmel",
         ArchiveStatus::incomplete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecoverySession session;
        c.leave(session);
        const std::string thrown = testsupport::thrownMessage([&] { recover(session); });
        EXPECT_TRUE(thrown.starts_with(c.thrown)) << thrown;
        EXPECT_EQ(session.status(), c.status);
        EXPECT_TRUE(session.leaseIsFree());
    }
}

TEST_F(SessionRecoveryCommandRun, ARebuildThatCouldNotBeRecordedEndsWith1AndIsFinishedByTheNextRun) {
    // Shared by both folders so that their runs go through the same file steps. The index found on
    // the twin points to the same step on the second folder only because of that.
    const auto leave = [](RecoverySession& s) {
        s.phrase("mic", 0, 2, "live");
        s.close(ArchiveStatus::recording);
    };
    // A first run on a twin folder finds the step that syncs the
    // "transcriptRebuilt" line: the last journal sync of the run.
    int rebuiltSync = -1;
    {
        RecoverySession twin;
        leave(twin);
        // Without an index the plan fails nothing and just lists the steps it sees.
        FaultPlan plan;
        const SystemEnv env = testsupport::envWithHooks({.faultPlan = &plan});
        recover(twin, {}, {.env = env});
        const auto steps = plan.steps();
        // Goes through all the steps without stopping at a match, so the last sync wins: with
        // syncs at 4, 9 and 17 it keeps 17.
        for (int index = 0; index < static_cast<int>(steps.size()); ++index)
            if (steps[static_cast<std::size_t>(index)] == "fsync events.jsonl") rebuiltSync = index;
        ASSERT_EQ(twin.events(MeetingEventKind::transcriptRebuilt), 1u);
    }
    // -1 would mean that no journal sync was seen, and the second run would then have no step to
    // fail.
    ASSERT_GE(rebuiltSync, 0);

    RecoverySession session;
    leave(session);
    Ran ran;
    {
        // Declared before the environment that points to it, so it outlives that environment. The
        // scope ends before the next recovery, which runs without a fault.
        FaultPlan plan(rebuiltSync);
        const SystemEnv env = testsupport::envWithHooks({.faultPlan = &plan});
        work = {};
        ran = recover(session, {}, {.env = env});
    }
    ASSERT_TRUE(ran.outcome.rebuild);
    ASSERT_TRUE(ran.outcome.rebuild->recordingError);
    // The journal tells that a rebuild was begun but not that it ended. The next run goes by this
    // state.
    EXPECT_EQ(session.events(MeetingEventKind::transcriptRebuilding), 1u);
    EXPECT_EQ(session.events(MeetingEventKind::transcriptRebuilt), 0u);
    // The warning repeats the recorded error and asks for another run, since the transcript itself
    // is already saved.
    EXPECT_EQ(ran.outcome.warnings,
              std::vector<std::string>{"The transcript was rebuilt, but recording the rebuild failed: " +
                                       *ran.outcome.rebuild->recordingError +
                                       " Run murmel session recover again once this is fixed."});
    EXPECT_EQ(ran.outcome.exitCode, 1);  // even though every later step succeeded

    work = {};
    const Ran again = recover(session);
    ASSERT_TRUE(again.outcome.rebuild);
    // The second run finds the transcript that the unfinished rebuild had saved and adds the
    // missing journal line, instead of making another transcript under a new id.
    EXPECT_TRUE(again.outcome.rebuild->reused);
    EXPECT_EQ(again.outcome.rebuild->recordingError, std::nullopt);
    EXPECT_EQ(again.outcome.rebuild->transcriptID, ran.outcome.rebuild->transcriptID);
    EXPECT_EQ(session.events(MeetingEventKind::transcriptRebuilt), 1u);
    EXPECT_TRUE(again.outcome.warnings.empty());
    EXPECT_EQ(again.outcome.exitCode, 0);
}

}  // namespace SessionRecoveryCommandRunTests
}  // namespace auren
