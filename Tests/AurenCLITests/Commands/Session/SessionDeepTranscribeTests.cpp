/*
 * Checks deep transcription at three levels: the progress printer fed with made-up reports, the
 * dependency callbacks reading stores on disk, and the whole tool run on a built meeting. The tool
 * runs share a fixture that gives them their own sessions, support and models folders, so what is
 * installed on the computer does not matter. A model file of the right size but without usable
 * content lets a run pass the installed check and fail at loading, which yields a partial result
 * without real transcription. Exit status 1 means a refusal or a busy lock, 3 a partial result and
 * 130 a run stopped with Ctrl-C.
 */
#include "AurenCLI/Commands/Session/SessionDeepTranscribe.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionDeepTranscribeCommand.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/SessionFolders.hpp"
#include "ToolTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionDeepTranscribeTests {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::runMurmel;
using testsupport::TemporaryFolder;
using testsupport::ToolRun;

// --- The progress printer ---

PostProcessingProgress deepReport(std::optional<double> fraction, const std::string& message = "Transcribing…",
                                  const PostProcessingStage& stage = PostProcessingStage::deepTranscription) {
    // The second field stays empty in all reports here, so the cases differ in stage, fraction and
    // message.
    return PostProcessingProgress{stage, std::nullopt, fraction, message};
}

TEST(SessionDeepTranscribe, TheProgressPrinterShowsEachMessageOnceAndTheWhisperStageByTenths) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // `lines` is the complete expected output in order, so a line too many fails as surely as a
    // missing one.
    struct Case {
        std::string name;
        std::vector<PostProcessingProgress> reports;
        std::vector<std::string> lines;
    };
    // In the first case 0.05 prints the bare message, 0.07 is still in the same tenth and prints
    // nothing, 0.12 prints 10 % and 0.5 jumps to 50 % without the tenths between. When 0.5 comes
    // first, neither 0.3 nor 0.55 prints, because the printer goes on from the highest tenth
    // reached. In the last case "Mic" is printed again after "System": a message is compared with
    // the one just before it, not with all earlier ones.
    const std::vector<Case> cases{
        {"tenths crossed",
         {deepReport(0.05), deepReport(0.07), deepReport(0.12), deepReport(0.5)},
         {"Transcribing…", "Transcribing… 10 %", "Transcribing… 50 %"}},
        {"above 1 shows 100, once", {deepReport(0.2), deepReport(1.7), deepReport(1.0)},
         {"Transcribing…", "Transcribing… 100 %"}},
        {"negative and not a number count as 0", {deepReport(-0.5), deepReport(nan), deepReport(0.1)},
         {"Transcribing…", "Transcribing… 10 %"}},
        {"first without a fraction, then 0.05", {deepReport(std::nullopt), deepReport(0.05)},
         {"Transcribing…", "Transcribing… 0 %"}},
        {"a fraction going back prints nothing", {deepReport(0.5), deepReport(0.3), deepReport(0.55)},
         {"Transcribing…"}},
        {"other stages' repeats are printed once",
         {deepReport(0.5, "Labelling speakers…", PostProcessingStage::diarize),
          deepReport(0.9, "Labelling speakers…", PostProcessingStage::diarize),
          deepReport(std::nullopt, "Labelling speakers…", PostProcessingStage::diarize)},
         {"Labelling speakers…"}},
        {"a new message starts again",
         {deepReport(0.35, "Mic"), deepReport(0.45, "Mic"), deepReport(0.05, "System"), deepReport(0.15, "System"),
          deepReport(0.6, "Mic")},
         {"Mic", "Mic 40 %", "System", "System 10 %", "Mic"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> printed;
        // A new printer for each case, because it remembers the last message and tenth. It writes
        // through the callback, so the lines can be collected without a terminal.
        SessionDeepTranscribe::ProgressPrinter printer([&](const std::string& line) { printed.push_back(line); });
        for (const auto& report : c.reports) printer.report(report);
        EXPECT_EQ(printed, c.lines) << c.name;
    }
}

// --- The deep transcription dependencies ---

SpeakerProfile person(const std::string& id, const std::string& name) {
    // The people differ in ID and name alone; the fixed date keeps the stored data the same from
    // run to run.
    return SpeakerProfile(id, name, dateFromUnixSeconds(1'700'000'000), std::nullopt, false, std::nullopt, false, {});
}

TEST(SessionDeepTranscribe, TheDependenciesReadTheModelWordListAndPeopleAtEveryCall) {
    const TemporaryFolder folder;
    // Nothing exists at these paths yet, so the first round of calls shows what missing files
    // give: a model that is not installed and two empty lists, not errors.
    DeepTranscriptionSources sources{folder / "Models", std::string(DeepTranscriptionModel::name), {},
                                     folder / "words.json", folder / "Speakers", WhisperModels::pinnedModel(), {}, {}};
    // Made once, before the stores are written. The later calls go through this same object, so
    // they see new content only if each callback reads its file again.
    const DeepTranscriptionDependencies dependencies = makeDeepTranscriptionDependencies(sources);
    EXPECT_EQ(dependencies.engine, DeepTranscriptionModel::engine);
    EXPECT_EQ(dependencies.modelStatus(), DeepModelStatus::notInstalled);
    EXPECT_EQ(dependencies.wordList(), std::vector<std::string>{});
    EXPECT_EQ(dependencies.names(), std::vector<std::string>{});

    SpeakerProfileStore(folder / "Speakers", testsupport::testEnv()).update([](SpeakerProfileDatabase& database) {
        // Stored out of order and with two people called Ana, to show that names() sorts by name
        // and keeps duplicates.
        database.profiles = {person("P3", "Zoë"), person("P1", "Ana"), person("P2", "Mika"), person("P4", "Ana")};
    });
    WordListStore(folder / "words.json", testsupport::testEnv()).update([](WordList& list) {
        list.add("Kubernetes", WordListSource::user, dateFromUnixSeconds(1'700'000'000));
        list.add("Auren", WordListSource::user, dateFromUnixSeconds(1'700'000'000));
    });
    EXPECT_EQ(dependencies.names(), (std::vector<std::string>{"Ana", "Ana", "Mika", "Zoë"}));
    // Unlike the names, the words keep the order in which they were added: Kubernetes stays before
    // Auren.
    EXPECT_EQ(dependencies.wordList(), (std::vector<std::string>{"Kubernetes", "Auren"}));

    // An unreadable people store gives no names; an unreadable word list fails.
    testsupport::writeFile(folder / "Speakers" / "profiles.json", "{");
    EXPECT_EQ(dependencies.names(), std::vector<std::string>{});
    testsupport::writeFile(folder / "words.json", "{");
    EXPECT_ANY_THROW(dependencies.wordList());
    // No voice activity model and no model: loading fails.
    EXPECT_ANY_THROW(dependencies.makeTranscriber({}));
}

// --- The command ---

// A finished meeting in a sessions folder of its own, with a support folder
// and an empty models folder beside it.
class CLIMeeting {
    testsupport::SessionFolders folders_;
    // Names the folder without creating it; installUnreadableModel makes what it needs below it,
    // and environment() hands the path to the tool.
    fs::path models() const { return folders_.path() / "Models"; }

public:
    // With `seconds` of a tone on the microphone and a recorded transcript
    // when `seconds` is not 0; no audio otherwise.
    // On the system track too for a call.
    explicit CLIMeeting(double seconds = 0, bool call = false) {
        testsupport::MeetingRequest request{.source = call ? AudioSource::microphoneAndSystem : AudioSource::microphone,
                                            .seconds = seconds,
                                            .systemHertz = 440};
        // Both times lie within one second, the length of the shortest recorded meeting built
        // here.
        if (seconds > 0) request.transcript = testsupport::helloTranscript(0.2, 0.8);
        const testsupport::BuiltSession built = folders_.finished(request);
        session = built.folder;
        id = built.id;
    }

    // A model that counts as installed, its file of the pinned size but
    // holding nothing whisper.cpp can read.
    void installUnreadableModel() const {
        const std::string model(DeepTranscriptionModel::name);
        const fs::path folder = models() / model;
        const fs::path file = WhisperModels::modelFolder(folder, model) / WhisperModels::pinnedModel().relativePath;
        // The model file lies several folders deep, and none of them need exist before this call.
        fs::create_directories(file.parent_path());
        testsupport::writeFile(file, "");
        // Growing an empty file fills it with zero bytes, so it reaches the full size of a model
        // without any model data being written. resize_file needs an existing file, hence the
        // empty write before it, and the pinned model has to state a size.
        fs::resize_file(file, static_cast<std::uintmax_t>(*WhisperModels::pinnedModel().pinnedSize()));
        const WhisperModels::Marker marker{1, model, "ggerganov/whisper.cpp", dateFromUnixSeconds(1'700'000'000)};
        // The marker belongs in the model's outer folder, not in the nested one that holds the
        // model file.
        testsupport::writeFile(folder / "installed.json", AurenJSON::encode(json(marker), true));
    }

    fs::path sessions() const { return folders_.sessions(); }
    fs::path support() const { return folders_.support(); }
    fs::path jobLock() const { return support() / "deep-transcription.lock"; }
    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> environment = folders_.environment();
        // Without this entry the tool would look for models outside the fixture, and the outcome
        // would depend on the computer.
        environment["AUREN_WHISPER_MODELS_DIR"] = models().string();
        return environment;
    }
    // Names the meeting by its folder path and puts the options after it; with no options this is
    // the plain command.
    ToolRun run(std::vector<std::string> options = {}) const {
        std::vector<std::string> arguments{"session", "deep-transcribe", session.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runMurmel(arguments, environment());
    }
    // The holder the last taker wrote into the job lock.
    json holder() const { return json::parse(testsupport::readFile(jobLock())); }

    fs::path session;
    std::string id;
};

TEST(SessionDeepTranscribe, TheGroupListsIt) {
    // The group name without a subcommand prints the list of commands and counts as a success, so
    // the status is 0.
    const ToolRun group = runMurmel({"session"});
    EXPECT_EQ(group.status, 0) << group.err;
    EXPECT_NE(group.out.find("deep-transcribe"), std::string::npos) << group.out;
    EXPECT_NE(group.out.find("Transcribe a finished session's saved audio again"), std::string::npos) << group.out;
}

TEST(SessionDeepTranscribe, ARefusalIsPrintedAfterTheLockWasTakenForTheSession) {
    // Zero seconds means no audio at all, which is what the command refuses below.
    CLIMeeting meeting;
    // The element type is written out because a nested braced list has no type that the loop could
    // deduce. Both sets of options must lead to the same refusal.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--json", "--force"}}) {
        const ToolRun refused = meeting.run(options);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "Error: This session has no saved audio.\n");
        // The set with two options is the one that contains --force.
        const bool forced = options.size() == 2;
        // The process ID is not known to the test, so it is copied from the holder itself. The
        // comparison therefore checks the exact set of keys, the force flag and the session ID,
        // but not the value of the pid.
        EXPECT_EQ(meeting.holder(), json::parse(R"({"force":)" + std::string(forced ? "true" : "false") +
                                                R"(,"pid":)" + meeting.holder()["pid"].dump() +
                                                R"(,"sessionID":")" + meeting.id + R"("})"));
        // The holder's text is still in the file after the tool has ended, yet the lock is free:
        // the content alone does not mean that a job is running.
        EXPECT_EQ(DeepTranscriptionLock::state(meeting.jobLock(), testsupport::testEnv()), DeepTranscriptionLock::State::free());
    }

    // A manifest that cannot be read: the folder's name stands for the id.
    testsupport::writeFile(SessionPaths::manifest(meeting.session), "{");
    const ToolRun damaged = meeting.run();
    EXPECT_EQ(damaged.status, 1);
    EXPECT_TRUE(damaged.err.starts_with("Error: ")) << damaged.err;
    EXPECT_EQ(meeting.holder()["sessionID"], meeting.id);
    // Explains why the ID is still right above: the folder is called by the ID plus ".auren", so
    // its name without the extension gives the same text.
    EXPECT_EQ(meeting.session.filename().string(), meeting.id + ".auren");
}

TEST(SessionDeepTranscribe, AnotherJobOnThisComputerMakesItFailAfterItsWait) {
    CLIMeeting meeting;
    fs::create_directories(meeting.support());
    // Stays alive to the end of the test, so the lock is held during the whole run.
    const testsupport::LockHolderProcess child(meeting.jobLock());
    const ToolRun busy = meeting.run({"--json"});
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(busy.out, "");
    // The text is written out in full here instead of being taken from the lock's constant, so a
    // change of wording shows up.
    EXPECT_EQ(busy.err,
              "Error: Another final transcript, meeting summary or echo analysis is running on this computer; try "
              "again when it ends.\n");
}

// What the app's background job makes of the command's exit: a busy job
// lock or a held session is tried again later, a refusal ends the pass.
TEST(SessionDeepTranscribe, TheBackgroundScheduleJudgesARealRunsEnd) {
    using DeepTranscriptionSchedule::PassEnd;
    // This meeting has no audio and would be refused, yet the run below reports the busy computer:
    // the job lock comes before the look at the audio.
    CLIMeeting meeting;
    fs::create_directories(meeting.support());
    {
        const testsupport::LockHolderProcess child(meeting.jobLock());
        const ToolRun busy = meeting.run({"--json"});
        ASSERT_EQ(busy.status, 1) << busy.err;
        // All three ends in this test exit with 1, so the schedule tells them apart by the text on
        // standard error. Changing one of those messages can therefore change what the background
        // job does. The flag in the result is true for the busy computer and false for the held
        // session further down.
        EXPECT_EQ(DeepTranscriptionSchedule::passEnded(busy.status, false, busy.err), PassEnd::retryLater(true));
        EXPECT_EQ(DeepTranscriptionSchedule::passEnded(busy.status, true, busy.err), PassEnd::retryLater(true));
    }
    {
        // With saved audio and a model, so that the run gets as far as the session's lease.
        const CLIMeeting recorded(1);
        recorded.installUnreadableModel();
        // Holds the lease of this one session while the job lock stays free, so the run gets past
        // the computer-wide check and stops at the session.
        const testsupport::LockHolderProcess child(recorded.session / ".processing.lock");
        const ToolRun held = recorded.run({"--json"});
        ASSERT_EQ(held.status, 1) << held.err;
        EXPECT_EQ(DeepTranscriptionSchedule::passEnded(held.status, false, held.err), PassEnd::retryLater(false))
            << held.err;
    }
    // The first lock holder ended with its block, so this run gets the job lock and reaches the
    // refusal for missing audio.
    const ToolRun refused = meeting.run({"--json", "--force"});
    ASSERT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(DeepTranscriptionSchedule::passEnded(refused.status, false, refused.err), PassEnd::done());
    // The text for display is the error line without its "Error: " prefix and line break.
    EXPECT_EQ(DeepTranscriptionSchedule::failureText(refused.status, std::nullopt, refused.err),
              "This session has no saved audio.");
}

TEST(SessionDeepTranscribe, APartialRunPrintsTheRecordThenTheSummaryAndEndsWith3) {
    CLIMeeting meeting(1);
    meeting.installUnreadableModel();
    const ToolRun partial = meeting.run({"--json"});
    EXPECT_EQ(partial.status, 3) << partial.err;
    // Decodes the whole of standard output, so any progress line that strayed into it would make
    // this fail.
    const PostProcessingRecord record = AurenJSON::decode<PostProcessingRecord>(partial.out);
    EXPECT_EQ(record.state, PostProcessingState::partial);
    // R1 is the recorded transcript: with no model to load, no new one takes its place.
    EXPECT_EQ(record.transcriptID, "R1");
    const std::string summary = SessionDeepTranscribeCommand::summary(record, meeting.session, testsupport::testEnv());
    EXPECT_NE(summary.find("The deep transcription model could not be loaded"), std::string::npos) << summary;
    // Standard error: the progress lines, then the summary (notes may follow).
    const auto at = partial.err.find("\n" + summary + "\n");
    ASSERT_NE(at, std::string::npos) << partial.err;
    // If the first line break were the one in front of the summary, a single line would have come
    // before it. The check therefore asks for at least two lines ahead of the summary.
    EXPECT_NE(partial.err.find("\n"), at) << partial.err;
    EXPECT_EQ(DeepTranscriptionLock::state(meeting.jobLock(), testsupport::testEnv()), DeepTranscriptionLock::State::free());

    // Without --json the summary goes to standard error alone (this run's:
    // the first one labelled the speakers, this one keeps them).
    const ToolRun text = meeting.run();
    EXPECT_EQ(text.status, 3) << text.err;
    EXPECT_EQ(text.out, "");
    // Without --json nothing prints the record, so it is read from the session folder, where the
    // second run has saved it.
    const auto again = AurenJSON::decode<PostProcessingRecord>(
        testsupport::readFile(SessionPaths::postprocess(meeting.session)));
    EXPECT_NE(text.err.find(SessionDeepTranscribeCommand::summary(again, meeting.session,
                                                                  testsupport::testEnv()) + "\n"), std::string::npos)
        << text.err;
}

// The model does not load here, so the stop lands while the call's echo is
// found, after the deep transcription kept the recorded transcript.
TEST(SessionDeepTranscribe, CtrlCKeepsTheTranscriptAndSaysSo) {
    // Two minutes on both tracks, so that the echo search still has work to do when the signal
    // arrives.
    CLIMeeting meeting(120, true);
    meeting.installUnreadableModel();
    testsupport::ToolProcess tool(testsupport::murmelPath(), {"session", "deep-transcribe", meeting.session.string()},
                                  meeting.environment());
    // Waits for this line on standard error, so the signal cannot arrive before the echo search
    // has begun.
    tool.errorUntil("Finding microphone echo\u2026");
    ASSERT_EQ(::kill(tool.pid(), SIGINT), 0);
    const int status = tool.finish();
    // WEXITSTATUS has a meaning only for a process that ended by itself. This also shows that the
    // tool handled the signal and was not killed by it.
    ASSERT_TRUE(WIFEXITED(status)) << tool.error();
    // 130 is 128 plus 2, the number of SIGINT, as shells report an interrupted command.
    EXPECT_EQ(WEXITSTATUS(status), 130) << tool.error();
    EXPECT_EQ(tool.output(), "");
    const std::string err = tool.error();
    // Compares the end of the text, so nothing may be printed after the cancellation notice.
    EXPECT_TRUE(err.ends_with("Stopping\u2026 (press Ctrl-C again to quit at once)\n"
                              "Cancelled. The transcript was kept as it was.\n"))
        << err;
    EXPECT_EQ(SessionArchive::currentTranscriptID(meeting.session, testsupport::testEnv()), "R1");
    EXPECT_EQ(DeepTranscriptionLock::state(meeting.jobLock(), testsupport::testEnv()), DeepTranscriptionLock::State::free());
}

}  // namespace SessionDeepTranscribeTests
}  // namespace auren
