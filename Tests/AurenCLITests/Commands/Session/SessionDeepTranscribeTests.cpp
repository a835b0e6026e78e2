#include "AurenCLI/Commands/Session/SessionDeepTranscribe.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenMeeting/Jobs/DeepTranscriptionLock.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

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
    return PostProcessingProgress{stage, std::nullopt, fraction, message};
}

TEST(SessionDeepTranscribe, TheProgressPrinterShowsEachMessageOnceAndTheWhisperStageByTenths) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        std::vector<PostProcessingProgress> reports;
        std::vector<std::string> lines;
    };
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
        SessionDeepTranscribe::ProgressPrinter printer([&](const std::string& line) { printed.push_back(line); });
        for (const auto& report : c.reports) printer.report(report);
        EXPECT_EQ(printed, c.lines) << c.name;
    }
}

// --- The deep transcription dependencies ---

SpeakerProfile person(const std::string& id, const std::string& name) {
    return SpeakerProfile(id, name, dateFromUnixSeconds(1'700'000'000), std::nullopt, false, std::nullopt, false, {});
}

TEST(SessionDeepTranscribe, TheDependenciesReadTheModelWordListAndPeopleAtEveryCall) {
    const TemporaryFolder folder;
    DeepTranscriptionSources sources{folder / "Models", std::string(DeepTranscriptionModel::name), {},
                                     folder / "words.json", folder / "Speakers"};
    const DeepTranscriptionDependencies dependencies = makeDeepTranscriptionDependencies(sources);
    EXPECT_EQ(dependencies.engine, DeepTranscriptionModel::engine);
    EXPECT_EQ(dependencies.modelStatus(), DeepModelStatus::notInstalled);
    EXPECT_EQ(dependencies.wordList(), std::vector<std::string>{});
    EXPECT_EQ(dependencies.names(), std::vector<std::string>{});

    SpeakerProfileStore(folder / "Speakers").update([](SpeakerProfileDatabase& database) {
        database.profiles = {person("P3", "Zoë"), person("P1", "Ana"), person("P2", "Mika"), person("P4", "Ana")};
    });
    WordListStore(folder / "words.json").update([](WordList& list) {
        list.add("Kubernetes", WordListSource::user, dateFromUnixSeconds(1'700'000'000));
        list.add("Auren", WordListSource::user, dateFromUnixSeconds(1'700'000'000));
    });
    EXPECT_EQ(dependencies.names(), (std::vector<std::string>{"Ana", "Ana", "Mika", "Zoë"}));
    EXPECT_EQ(dependencies.wordList(), (std::vector<std::string>{"Kubernetes", "Auren"}));

    // An unreadable people store gives no names; an unreadable word list fails.
    testsupport::writeFile(folder / "Speakers" / "profiles.json", "{");
    EXPECT_EQ(dependencies.names(), std::vector<std::string>{});
    testsupport::writeFile(folder / "words.json", "{");
    EXPECT_ANY_THROW(dependencies.wordList());
    // No model: loading it fails.
    EXPECT_ANY_THROW(dependencies.makeTranscriber({}));
}

// --- The command ---

// A finished meeting with a second of silence on the microphone, in a
// sessions folder of its own, with a support folder and an empty models
// folder beside it.
class CLIMeeting {
    TemporaryFolder folder_;

public:
    CLIMeeting() {
        fs::create_directories(sessions());
        auto archive = SessionArchive::create(sessions(), "Standup", AudioSource::microphone, "en-US",
                                              SpeechBackend::speech, std::nullopt);
        session = archive->directory();
        id = archive->id();
        archive->finish("complete", false);
        archive.reset();
    }

    fs::path sessions() const { return folder_ / "Sessions"; }
    fs::path support() const { return folder_ / "Support"; }
    fs::path jobLock() const { return support() / "deep-transcription.lock"; }
    std::map<std::string, std::string> environment() const {
        return {{"AUREN_DATA_DIR", sessions().string()},
                {"AUREN_SUPPORT_DIR", support().string()},
                {"AUREN_WHISPER_MODELS_DIR", (folder_ / "Models").string()},
                {"XDG_CACHE_HOME", (folder_ / "cache").string()}};
    }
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
    const ToolRun group = runMurmel({"session"});
    EXPECT_EQ(group.status, 0) << group.err;
    EXPECT_NE(group.out.find("deep-transcribe"), std::string::npos) << group.out;
    EXPECT_NE(group.out.find("Transcribe a finished session's saved audio again"), std::string::npos) << group.out;
}

TEST(SessionDeepTranscribe, ARefusalIsPrintedAfterTheLockWasTakenForTheSession) {
    CLIMeeting meeting;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--json", "--force"}}) {
        const ToolRun refused = meeting.run(options);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "Error: This session has no saved audio.\n");
        const bool forced = options.size() == 2;
        EXPECT_EQ(meeting.holder(), json::parse(R"({"force":)" + std::string(forced ? "true" : "false") +
                                                R"(,"pid":)" + meeting.holder()["pid"].dump() +
                                                R"(,"sessionID":")" + meeting.id + R"("})"));
        EXPECT_EQ(DeepTranscriptionLock::state(meeting.jobLock()), DeepTranscriptionLock::State::free());
    }

    // A manifest that cannot be read: the folder's name stands for the id.
    testsupport::writeFile(SessionPaths::manifest(meeting.session), "{");
    const ToolRun damaged = meeting.run();
    EXPECT_EQ(damaged.status, 1);
    EXPECT_TRUE(damaged.err.starts_with("Error: ")) << damaged.err;
    EXPECT_EQ(meeting.holder()["sessionID"], meeting.id);
    EXPECT_EQ(meeting.session.filename().string(), meeting.id + ".auren");
}

TEST(SessionDeepTranscribe, AnotherJobOnThisComputerMakesItFailAfterItsWait) {
    CLIMeeting meeting;
    fs::create_directories(meeting.support());
    const testsupport::LockHolderProcess child(meeting.jobLock());
    const ToolRun busy = meeting.run({"--json"});
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(busy.out, "");
    EXPECT_EQ(busy.err,
              "Error: Another final transcript, meeting summary or echo analysis is running on this computer; try "
              "again when it ends.\n");
}

}  // namespace SessionDeepTranscribeTests
}  // namespace auren
