/*
 * Imports a short WAV with transcription switched on and checks what ends up on disk, which
 * progress was reported and what a failure leaves behind. The fixture writes the audio and wraps
 * SessionImporter::importSession, so a test supplies just the vocabulary and a fake speech
 * factory. Progress arrives from the replay's threads and is collected under a mutex, which a test
 * also takes before it reads the values.
 */
#include "AurenMeeting/Sessions/SessionImporter.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "LiveSpeechFakes.hpp"
#include "Support/RecordBuilders.hpp"
#include "Sessions/ImportTestFiles.hpp"
#include "Support/StorageTestSupport.hpp"

// The imports that transcribe: the replay's threads report progress and
// hand back segments (also run under ThreadSanitizer).
namespace auren {
namespace SessionImporterSpeechTests {

using namespace testsupport;
namespace fs = std::filesystem;

// No option of a command here imports the audio alone, so none is advised.
const std::string noTranscriptionTail;

// Malformed JSON throws out of the parse and fails the calling test, so callers can index the
// result directly.
nlohmann::json readSpeechJSON(const fs::path& path) { return nlohmann::json::parse(readFile(path)); }

// Two seconds of a 16 kHz mono WAV, imported into a root of the test's own.
class SessionImporterSpeechTest : public ::testing::Test {
protected:
    // The length is given in frames: 2 * 16000 at 16000 a second makes the two seconds.
    void SetUp() override {
        testsupport::writeWAV(folder_ / "short.wav", 16000, 2 * 16000, {1000});
    }

    // Holds what differs between the tests; import fills in every other option with the same
    // values each time.
    struct Import {
        std::vector<std::string> vocabulary;
        LiveSpeechFactory speech;
    };
    SessionImporter::ImportedSession import(const Import& request) {
        // Designated initialisers have to follow the order in which the options are declared, so a
        // new option goes in at its declared place.
        return SessionImporter::importSession({.from = folder_ / "short.wav",
                                               .name = "Planning",
                                               .root = root(),
                                               .locale = "en-US",
                                               .backend = SpeechBackend::speech,
                                               .vocabulary = request.vocabulary,
                                               .transcribe = true,
                                               .makeSpeech = request.speech,
                                               .progress = [this](double fraction) {
                                                   // The callback can run on a replay thread while
                                                   // another one reports, and a push_back may move the
                                                   // whole vector, so each append takes the lock.
                                                   const std::lock_guard lock(mutex_);
                                                   progress_.push_back(fraction);
                                               },
                                               .workers = WorkerPool::current()});
    }
    fs::path root() const { return folder_ / "Sessions"; }

    TemporaryFolder folder_;
    // Guards progress_ for the callback and for the test body that inspects it afterwards.
    std::mutex mutex_;
    std::vector<double> progress_;
};

TEST_F(SessionImporterSpeechTest, TranscribesTheSavedTrackIntoTheFirstTranscriptInTimeOrder) {
    FakeSpeechFactory speech;
    // The segments are handed back out of order on purpose. Sorted by start they give 0.5, 0.5,
    // 1.0; of the two that share 0.5, "a" has both the earlier end and the smaller id, so it comes
    // before "z".
    speech.configure = [](FakeSpeechSession& session) {
        session.finishResult = {segment("b", 1.0, 1.5), segment("z", 0.5, 0.9), segment("a", 0.5, 0.7)};
    };
    const auto imported = import({.vocabulary = {" Tavaro "}, .speech = speech.function()});
    // A successful import returns with the processing lease still held, so the test gives it up
    // once it has the session.
    imported.lease->release();

    const SessionManifest manifest = SessionArchive::readManifest(imported.directory);
    EXPECT_EQ(manifest.status, "complete");
    // The word went in as " Tavaro ", so this shows that the vocabulary is trimmed before it
    // reaches the recogniser.
    EXPECT_EQ(speech.lastContextualStrings(), std::vector<std::string>{"Tavaro"});
    const auto transcriptID = SessionArchive::currentTranscriptID(imported.directory);
    // The id becomes part of the file name below, so an absent one must end the test before it is
    // dereferenced.
    ASSERT_TRUE(transcriptID);
    const nlohmann::json transcript = readSpeechJSON(imported.directory / "transcripts" / (*transcriptID + ".json"));
    EXPECT_EQ(transcript["source"], imported.directory.string());
    EXPECT_EQ(transcript["locale"], "en-US");
    std::vector<std::string> ids;
    for (const auto& segment : transcript["segments"]) ids.push_back(segment["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "z", "b"}));

    // Copying is the first tenth, the speech the rest.
    const std::lock_guard lock(mutex_);
    // back() on an empty vector is undefined, hence the assertion first.
    ASSERT_FALSE(progress_.empty());
    EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
    EXPECT_EQ(progress_.back(), 1.0);
    // The exact value 0.1 must appear, as the end of the copying step. The check after it wants
    // something strictly between 0.1 and 1.0, so a jump from the copy straight to the end would
    // not pass.
    EXPECT_TRUE(std::find(progress_.begin(), progress_.end(), 0.1) != progress_.end());
    EXPECT_TRUE(
        std::any_of(progress_.begin(), progress_.end(), [](double value) { return value > 0.1 && value < 1.0; }));
}

TEST_F(SessionImporterSpeechTest, AFailedTranscriptionImportsNothingAndSaysHowToKeepTheAudio) {
    FakeSpeechFactory speech;
    // The text set here must come back inside the parentheses of the import's own error, so the
    // user learns the cause as well as the result.
    speech.failures[0] = "The speech model is not installed.";
    const auto error = errorOf([&] { import({.speech = speech.function()}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::unavailable);
    EXPECT_EQ(error->message(),
              "The imported audio could not be transcribed (The speech model is not installed.). "
              "Nothing was imported." + noTranscriptionTail);
    // By the time the error reaches the caller, the root holds no session folder, not even a
    // partly filled one.
    EXPECT_TRUE(namesIn(root()).empty());
}

}  // namespace SessionImporterSpeechTests
}  // namespace auren
