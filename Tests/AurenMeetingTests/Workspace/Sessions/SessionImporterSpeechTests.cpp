/*
 * Runs whole imports of a short WAV through SessionImporter with a fake speech engine in place of
 * a real one, then reads the manifest, meeting.json and transcript back from disk. Each test sets
 * up the segments or the failure the fake will give, imports, releases the lease the import
 * returns and checks the stored files. Progress arrives from other threads, so the fixture
 * collects it under a mutex that the tests also take when they read it.
 */
#include "AurenMeeting/Workspace/Sessions/SessionImporter.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Workspace/Sessions/ImportStaging.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "LiveSpeechFakes.hpp"
#include "Support/RecordBuilders.hpp"
#include "Workspace/Sessions/ImportTestFiles.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

// The imports that transcribe: the replay's threads report progress and
// hand back segments (also run under ThreadSanitizer).
namespace auren {
namespace SessionImporterSpeechTests {

using namespace testsupport;
namespace fs = std::filesystem;

// No option of a command here imports the audio alone, so none is advised.
const std::string noTranscriptionTail;

nlohmann::json readSpeechJSON(const fs::path& path) { return nlohmann::json::parse(readFile(path)); }

// Two seconds of a 16 kHz mono WAV, imported into a root of the test's own.
class SessionImporterSpeechTest : public ::testing::Test {
protected:
    // 2 * 16000 samples at 16000 a second make the two seconds, so the segment times used below,
    // up to 1.5, lie within the audio. The Sessions folder is not made here.
    void SetUp() override {
        testsupport::writeWAV(folder_ / "short.wav", 16000, 2 * 16000, {1000});
    }

    // What a test may vary; the rest of the request is fixed in import(). `env` is held by
    // reference, so an environment passed here must outlive the import.
    struct Import {
        std::vector<std::string> vocabulary;
        LiveSpeechFactory speech;
        std::reference_wrapper<const SystemEnv> env = SystemEnv::host();
    };
    // The caller receives the session with its lease still held and has to release it. Progress of
    // successive calls in one test would pile up in the same vector.
    SessionImporter::ImportedSession import(const Import& request) {
        return SessionImporter::importSession({.from = folder_ / "short.wav",
                                               .name = "Planning",
                                               .root = root(),
                                               .locale = "en-US",
                                               .backend = SpeechBackend::speech,
                                               .vocabulary = request.vocabulary,
                                               .transcribe = true,
                                               .makeSpeech = request.speech,
                                               .progress = [this](double fraction) {
                                                   const std::lock_guard lock(mutex_);
                                                   progress_.push_back(fraction);
                                               },
                                               .workers = WorkerPool::current(),
                                               .env = request.env});
    }
    fs::path root() const { return folder_ / "Sessions"; }

    TemporaryFolder folder_;
    // Guards progress_, which the import's threads append to while a test may be reading it.
    std::mutex mutex_;
    std::vector<double> progress_;
};

TEST_F(SessionImporterSpeechTest, TranscribesTheSavedTrackIntoTheFirstTranscriptInTimeOrder) {
    FakeSpeechFactory speech;
    speech.configure = [](FakeSpeechSession& session) {
        // Handed over out of order on purpose. "z" and "a" both start at 0.5, so sorting by start
        // alone could leave "z" first; "a", which ends at 0.7 and not 0.9, has to precede it,
        // giving a, z, b.
        session.finishResult = {segment("b", 1.0, 1.5), segment("z", 0.5, 0.9), segment("a", 0.5, 0.7)};
    };
    // The spaces around the word must be gone by the time it reaches the speech engine.
    const auto imported = import({.vocabulary = {" Tavaro "}, .speech = speech.function()});
    imported.lease->release();

    const SessionManifest manifest = SessionArchive::readManifest(imported.directory, testsupport::testEnv());
    EXPECT_EQ(manifest.status, "complete");
    EXPECT_EQ(speech.lastContextualStrings(), std::vector<std::string>{"Tavaro"});
    const auto transcriptID = SessionArchive::currentTranscriptID(imported.directory, testsupport::testEnv());
    ASSERT_TRUE(transcriptID);
    const nlohmann::json transcript = readSpeechJSON(imported.directory / "transcripts" / (*transcriptID + ".json"));
    // The transcript names the session folder as its source, not the WAV it was imported from.
    EXPECT_EQ(transcript["source"], imported.directory.string());
    EXPECT_EQ(transcript["locale"], "en-US");
    std::vector<std::string> ids;
    for (const auto& segment : transcript["segments"]) ids.push_back(segment["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "z", "b"}));

    // Copying is the first tenth, the speech the rest.
    const std::lock_guard lock(mutex_);
    // Calling back() on an empty vector is undefined, so the test must stop here if no progress
    // came.
    ASSERT_FALSE(progress_.empty());
    // Repeated values pass this check; only a step backwards fails it.
    EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
    EXPECT_EQ(progress_.back(), 1.0);
    EXPECT_TRUE(std::find(progress_.begin(), progress_.end(), 0.1) != progress_.end());
    // A value strictly between the two marks shows that the speech part reports as it goes and
    // does not jump from 0.1 straight to 1.0.
    EXPECT_TRUE(
        std::any_of(progress_.begin(), progress_.end(), [](double value) { return value > 0.1 && value < 1.0; }));
}

// The speech of a busy computer: its finish takes longer than any time limit
// would allow, and the import waits for it and keeps its words.
TEST_F(SessionImporterSpeechTest, ASlowSpeechFinishesTheTranscriptionAndKeepsItsWords) {
    FakeSpeechFactory speech;
    speech.configure = [](FakeSpeechSession& session) { session.finishResult = {segment("SAID", 0.5, 1.5)}; };
    std::vector<double> whileHeld;
    // Declared outside the lambda so that the session and its lease are still there once
    // withSlowFinishes returns.
    SessionImporter::ImportedSession imported;
    const auto error = withSlowFinishes(
        speech, [&] { imported = import({.speech = speech.function()}); },
        [&](std::size_t) {
            const std::lock_guard lock(mutex_);
            // -1 stands for no progress yet, which no real fraction can be mistaken for. The lock
            // is needed because the import is still under way at this point.
            whileHeld.push_back(progress_.empty() ? -1 : progress_.back());
        });
    ASSERT_FALSE(error) << errorDescription(error);
    imported.lease->release();
    // A single entry also shows that just one finish was held for this track.
    EXPECT_EQ(whileHeld, std::vector<double>{1.0}) << "all the audio fed while the speech finishes";
    const auto transcriptID = SessionArchive::currentTranscriptID(imported.directory, testsupport::testEnv());
    ASSERT_TRUE(transcriptID);
    const nlohmann::json transcript = readSpeechJSON(imported.directory / "transcripts" / (*transcriptID + ".json"));
    ASSERT_EQ(transcript["segments"].size(), 1U);
    EXPECT_EQ(transcript["segments"][0]["id"], "SAID");
}

TEST_F(SessionImporterSpeechTest, AFailedTranscriptionImportsNothingAndSaysHowToKeepTheAudio) {
    FakeSpeechFactory speech;
    // The text given here must come back word for word in the brackets of the import's message
    // below.
    speech.failures[0] = "The speech model is not installed.";
    const auto error = errorOf([&] { import({.speech = speech.function()}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::unavailable);
    EXPECT_EQ(error->message(),
              "The imported audio could not be transcribed (The speech model is not installed.). "
              "Nothing was imported." + noTranscriptionTail);
    // No name may remain in the root: neither a finished session nor a half-made one.
    EXPECT_TRUE(namesIn(root()).empty());
}

// An import folder a crashed import left in `root`: marked, unlocked, last
// changed at `changed` (seconds since 1970).
fs::path leaveImport(const fs::path& root, std::int64_t changed) {
    const fs::path folder = root / (std::string(ImportStaging::folderPrefix) + newUUIDString());
    fs::create_directories(folder / "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.auren");
    writeFile(folder / std::string(ImportStaging::markerName), std::string(ImportStaging::markerContents));
    // Must come after the folder and marker are written, since adding an entry to a folder sets
    // its modification time to the present and would undo the chosen age.
    const timespec times[2] = {{changed, 0}, {changed, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << std::strerror(errno);
    return folder;
}

// The request's environment is the import's: its wall clock dates
// meeting.json and the first transcript and is the "now" by which the
// staging sweep judges a left import, and the staging folder is made through
// its file steps. Either clock alone decides: a left import stale only by
// the host's clock is kept, one stale only by the request's is removed.
TEST_F(SessionImporterSpeechTest, TheRequestsEnvironmentDatesTheSessionAndJudgesLeftImports) {
    struct Case {
        const char* what;
        std::int64_t now;      // the request's wall clock
        std::int64_t changed;  // when the left import last changed
        bool removed;
    };
    // The first import is 3601 seconds old by the request's clock but lies in the year 2096, ahead
    // of the host's. The second is 10 seconds old by the request's clock and dates from 2001 by
    // the host's. Mixing up the clocks would therefore reverse both outcomes.
    const Case cases[] = {
        {"stale by the request's clock, not by the host's", 4'000'000'000, 4'000'000'000 - 3601, true},
        {"stale by the host's clock, not by the request's", 1'000'000'010, 1'000'000'000, false},
    };
    for (const auto& c : cases) {
        // Each case gets a root of its own, so the sweep meets only the import left for that case.
        TemporaryFolder folder;
        const fs::path sessions = folder / "Sessions";
        fs::create_directories(sessions);
        const fs::path left = leaveImport(sessions, c.changed);
        std::vector<std::string> madeFolders;
        SystemEnv env;
        env.wallNow = [now = c.now] { return dateFromUnixSeconds(now); };
        env.files.makeFolder = [&madeFolders](int at, const char* name, mode_t mode) {
            // The name goes on after the prefix with a part that differs each time, so only as
            // many characters as the prefix has are kept for the comparison below.
            madeFolders.push_back(fs::path(name).filename().string().substr(0, ImportStaging::folderPrefix.size()));
            // The folder still has to be made for real, or the import would have nowhere to write.
            return FileSteps::systemMakeFolder(at, name, mode);
        };
        FakeSpeechFactory speech;
        speech.configure = [](FakeSpeechSession& session) { session.finishResult = {segment("a", 0.5, 0.7)}; };

        // Calls the importer directly because the fixture's import() is tied to the fixture's own
        // root, while the left import lies in this case's folder.
        const auto imported = SessionImporter::importSession({.from = folder_ / "short.wav",
                                                              .name = "Planning",
                                                              .root = sessions,
                                                              .locale = "en-US",
                                                              .transcribe = true,
                                                              .makeSpeech = speech.function(),
                                                              .workers = WorkerPool::current(),
                                                              .env = env});
        imported.lease->release();

        // The sweep is part of the import itself: nothing else in this test would remove the left
        // folder.
        EXPECT_EQ(entryExists(left), !c.removed) << c.what;
        const auto info = AurenJSON::decode<MeetingInfo>(readFile(imported.directory / "meeting.json"));
        EXPECT_EQ(info.createdAt, dateFromUnixSeconds(c.now)) << c.what;
        const auto transcriptID = SessionArchive::currentTranscriptID(imported.directory, testsupport::testEnv());
        ASSERT_TRUE(transcriptID) << c.what;
        const auto transcript =
            AurenJSON::decode<Transcript>(readFile(imported.directory / "transcripts" / (*transcriptID + ".json")));
        EXPECT_EQ(transcript.createdAt, dateFromUnixSeconds(c.now)) << c.what;
        // Finding the prefix among the recorded names shows that the staging folder was made
        // through the request's file steps and not by a direct system call.
        EXPECT_NE(std::find(madeFolders.begin(), madeFolders.end(), std::string(ImportStaging::folderPrefix)),
                  madeFolders.end())
            << c.what;
    }
}

}  // namespace SessionImporterSpeechTests
}  // namespace auren
