/*
 * Runs whole imports against small audio files in temporary folders and checks what ends up on
 * disk, in the log and in the thrown error. The fixture shares one set of input files across its
 * tests and gives each test its own destination folder, and its `import` helper turns a short list
 * of overrides into a full request. `ScriptedAudio` replaces the real reader where a test must
 * choose when reads end, fail or are cancelled. A successful import comes back with its processing
 * lease still held, so a test releases it before asking whether the session is free. The last
 * tests call the mono mixing, progress and error-wording steps directly, without files.
 */
#include "AurenMeeting/Workspace/Sessions/SessionImporter.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionImporterSteps.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/TestEnv.hpp"
#include "Workspace/Sessions/ImportTestFiles.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SessionImporterTests {

using namespace testsupport;
namespace fs = std::filesystem;

// No option of a command here imports the audio alone, so none is advised.
const std::string noTranscriptionTail;

// Every sample of a mono chunk file, and its rate.
std::vector<float> chunkSamples(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so do
    // not compile in a function that returns one. The early return below then keeps a null handle
    // away from the reads.
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return {};
    // `info.frames` counts frames, while the vector holds single samples, so the size is
    // multiplied by the channel count. `sf_readf_float` takes frames again and would write past a
    // buffer sized for fewer channels.
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

nlohmann::json readJSON(const fs::path& path) { return nlohmann::json::parse(readFile(path)); }

// The names in `root` that an import folder would have.
std::vector<std::string> importFolders(const fs::path& root) {
    std::vector<std::string> names;
    // A refused import may never have created `root`, so a missing folder counts as having no
    // import folders.
    if (!entryExists(root)) return names;
    for (const auto& name : namesIn(root)) {
        if (name.starts_with(".import-")) names.push_back(name);
    }
    return names;
}

// Tries to take the lease with a wait of zero and gives it straight back, so the call itself
// leaves the session unlocked. A standard exception of whatever kind reads as "not free", which
// means a true result is the stronger evidence of the two.
bool leaseIsFree(const fs::path& session) {
    try {
        SessionArchive::acquireProcessingLease(session, std::chrono::nanoseconds(0), testsupport::testEnv())->release();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Scripted audio: reads of the given frame counts (then the end), each one
// noted with the capacity asked for, silent samples.
class ScriptedAudio final : public AudioFileReader {
public:
    double rate = 2000;
    int channelCount = 1;
    std::optional<std::int64_t> length = 8000;
    // With the defaults the two reads add up to `length` (4096 + 3904 = 8000 frames, 4 s at 2
    // kHz), and a third read returns 0 as the end.
    std::vector<std::size_t> reads{4096, 3904};
    std::optional<std::string> readError;           // every read fails with this sentence
    std::function<void(std::size_t read)> beforeRead;  // called with the read's index
    // Shared, so that a test can keep a copy and look at the capacities after the importer has
    // destroyed the reader.
    std::shared_ptr<std::vector<std::size_t>> capacities = std::make_shared<std::vector<std::size_t>>();

    double sampleRate() const override { return rate; }
    int channels() const override { return channelCount; }
    std::optional<std::int64_t> lengthFrames() const override { return length; }
    // Stays true even when a script's first read gives nothing, which lets a test reach the case
    // where the audio turns out to be empty only while it is being read.
    bool hasFrames() override { return true; }
    std::size_t read(std::vector<float>& samples, std::size_t capacity) override {
        // The hook runs before anything is noted or counted, so a hook that throws leaves the
        // capacity list and the read index as they were. A hook that requests a stop still lets
        // this read deliver its frames.
        if (beforeRead) beforeRead(next_);
        capacities->push_back(capacity);
        if (readError) throw AurenError::io(*readError);
        // A scripted count above the capacity is cut to it and the rest is dropped, not carried
        // into the next read. Past the end of the script the result is 0, which is how a reader
        // signals the end.
        const std::size_t frames = next_ < reads.size() ? std::min(reads[next_], capacity) : 0;
        ++next_;
        read_ += frames;
        samples.assign(frames * static_cast<std::size_t>(channelCount), 0.0F);
        return frames;
    }
    double fractionRead() const override {
        // Without a length there is nothing to divide by, so the fraction stays 0. With one, it
        // can pass 1 when a script delivers more than `length`: 600 reads of 4096 frames against
        // 8000, for example.
        return length ? static_cast<double>(read_) / static_cast<double>(*length) : 0.0;
    }

private:
    // `next_` counts reads and picks the script entry; `read_` counts frames and feeds the
    // fraction.
    std::size_t next_ = 0;
    std::size_t read_ = 0;
};

// The shared files: a 65 s 48 kHz stereo WAV whose channels are +1 and -1
// in every frame, a 2 s 16 kHz mono one, an empty one, and one that is not
// audio.
class SessionImporterTest : public ::testing::Test {
protected:
    // Runs once for the suite, so the 65 s file is written a single time. The tests must treat
    // these files as read-only, since a change would be seen by the tests that follow.
    static void SetUpTestSuite() {
        files_ = new TemporaryFolder();
        // Opposite values of equal size make the average of each frame exactly zero. A mix that
        // took one channel, or weighted them unequally, would leave samples that are not silent.
        writeWAV(*files_ / "meeting.wav", 48000, 65 * 48000, {32767, -32767});
        writeWAV(*files_ / "short.wav", 16000, 2 * 16000, {1000});
        writeWAV(*files_ / "empty.wav", 16000, 0, {1000});
        writeFile(*files_ / "notes.wav", "These are notes, not audio.\n");
        // Holds no audio on disk: the tests that name it pass their own `openAudio`, and its file
        // name is what appears in the expected messages.
        writeFile(*files_ / "scripted.wav", "");
    }
    static void TearDownTestSuite() {
        delete files_;
        files_ = nullptr;
    }
    static fs::path file(const std::string& name) { return *files_ / name; }

    // Imports `from` into the test's root without transcription, unless a
    // speech factory is given.
    struct Import {
        // Evaluated whenever an `Import` is built, and `file` dereferences `files_`, so an
        // `Import` can be made only between suite setup and teardown.
        fs::path from = file("short.wav");
        std::string name = "Planning";
        std::string locale = "en-US";
        std::vector<std::string> vocabulary;
        std::vector<std::string> languages;
        std::optional<MeetingNameSource> nameSource;
        ChunkFile::ReadHook chunkReads;
        LiveSpeechFactory speech;
        SessionImportRequest::OpenAudio openAudio = AudioFileReader::open;
    };
    // Fills in what the tests do not vary. Whether to transcribe follows from whether a speech
    // factory is set, so the two cannot disagree. The caller owns the returned lease and has to
    // release it before the session can be leased again.
    SessionImporter::ImportedSession import(const Import& request, std::stop_token token = {}) {
        return SessionImporter::importSession({.from = request.from,
                                               .name = request.name,
                                               .root = root(),
                                               .locale = request.locale,
                                               .backend = SpeechBackend::speech,
                                               .vocabulary = request.vocabulary,
                                               .transcribe = static_cast<bool>(request.speech),
                                               .makeSpeech = request.speech,
                                               .languages = request.languages,
                                               .nameSource = request.nameSource,
                                               .chunkReads = request.chunkReads,
                                               .progress = [this](double fraction) { progress_.push_back(fraction); },
                                               .workers = WorkerPool::current(),
                                               .openAudio = request.openAudio,
                                               .env = testsupport::testEnv()},
                                              token);
    }
    // A subfolder that the fixture does not create, so its absence after a refused import proves
    // that the importer made nothing.
    fs::path root() const { return folder_ / "Sessions"; }

    TemporaryFolder folder_;
    std::vector<double> progress_;
    static inline TemporaryFolder* files_ = nullptr;
};

TEST_F(SessionImporterTest, ImportsAStereoFileAsSilentMonoChunksWithoutTranscription) {
    const auto capacities = std::make_shared<std::vector<std::size_t>>();
    // The factory captures the shared list by value, and the wrapper writes to that same list, so
    // the counts outlive the reader that recorded them.
    const SessionImportRequest::OpenAudio reading([capacities](const fs::path& path) {
        // The real reader, with the frames each read asks for noted.
        struct Noting final : AudioFileReader {
            std::unique_ptr<AudioFileReader> real;
            std::shared_ptr<std::vector<std::size_t>> asked;
            double sampleRate() const override { return real->sampleRate(); }
            int channels() const override { return real->channels(); }
            std::optional<std::int64_t> lengthFrames() const override { return real->lengthFrames(); }
            bool hasFrames() override { return real->hasFrames(); }
            std::size_t read(std::vector<float>& samples, std::size_t capacity) override {
                asked->push_back(capacity);
                return real->read(samples, capacity);
            }
            double fractionRead() const override { return real->fractionRead(); }
        };
        auto noting = std::make_unique<Noting>();
        noting->real = AudioFileReader::open(path);
        noting->asked = capacities;
        return noting;
    });
    // Must exist before the import starts, or the summary line checked at the end would not be
    // captured.
    LogCapture logs;
    const auto imported = import({.from = file("meeting.wav"), .openAudio = reading});

    EXPECT_EQ(imported.directory.parent_path(), root());
    EXPECT_TRUE(importFolders(root()).empty());
    // The order matters: the lease is first shown to be held, then released, then shown to be
    // free. Together the two checks tie the lock to the returned lease and not to some other
    // cause.
    EXPECT_FALSE(leaseIsFree(imported.directory));
    imported.lease->release();
    EXPECT_TRUE(leaseIsFree(imported.directory));

    const SessionManifest manifest = SessionArchive::readManifest(imported.directory, testsupport::testEnv());
    EXPECT_EQ(manifest.status, "audioOnly");
    EXPECT_EQ(manifest.name, "Planning");
    ASSERT_EQ(manifest.chunks.size(), 3U);
    // 65 s split into chunks of 30 s: two full ones of 1,440,000 frames and a last one of 240,000
    // that holds the remainder.
    const std::vector<std::int64_t> frames{30 * 48000, 30 * 48000, 5 * 48000};
    for (std::size_t index = 0; index < 3; ++index) {
        const AudioChunkRecord& chunk = manifest.chunks[index];
        EXPECT_EQ(chunk.track, "mic");
        EXPECT_EQ(chunk.channels, 1);
        EXPECT_EQ(chunk.sampleRate, 48000);
        EXPECT_EQ(chunk.frameCount, frames[index]);
        const std::vector<float> samples = chunkSamples(SessionArchive::chunkFile(chunk, imported.directory));
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(frames[index]));
        // ASSERT stops at the first wrong sample; EXPECT could print over a million failures for
        // one chunk.
        for (const float sample : samples) ASSERT_EQ(sample, 0.0F);
    }
    // 65 reads of one second each, plus a last one that finds the end, make 66. The final read
    // asks for the full 48,000 as well.
    EXPECT_EQ(*capacities, std::vector<std::size_t>(66, 48000));

    const nlohmann::json meeting = readJSON(imported.directory / "meeting.json");
    EXPECT_EQ(meeting["origin"], "imported");
    EXPECT_EQ(meeting["importedFileName"], "meeting.wav");
    EXPECT_EQ(meeting["sessionID"], manifest.id);
    EXPECT_EQ(meeting["mode"], "inPerson");
    EXPECT_EQ(meeting["othersInRoom"], false);
    // The request left `nameSource` unset, and the stored value is then "user". The name itself is
    // kept in the manifest, so `meeting.json` must not repeat it.
    EXPECT_EQ(meeting["nameSource"], "user");
    EXPECT_FALSE(meeting.contains("languages"));
    EXPECT_FALSE(meeting.contains("name"));
    EXPECT_FALSE(entryExists(imported.directory / "vocabulary.json"));
    EXPECT_FALSE(SessionArchive::currentTranscriptID(imported.directory, testsupport::testEnv()));

    ASSERT_FALSE(progress_.empty());
    // One second of 65 is about 0.015 of the file, so a first report under 0.05 shows that
    // progress starts early and does not arrive in one jump at the end.
    EXPECT_LT(progress_.front(), 0.05);
    EXPECT_EQ(progress_.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
    EXPECT_TRUE(logs.contains("Session " + manifest.id + ": imported 65.000000 s of audio, 0 segments, as audioOnly"));
}

// Each case changes one field of an otherwise valid request, so the message can come only from
// that field. The whole destination root must be absent afterwards, which is stricter than finding
// it empty.
TEST_F(SessionImporterTest, RefusesBeforeMakingAnything) {
    struct Case {
        Import request;
        AurenError::Kind kind;
        std::string message;
    };
    const std::vector<Case> cases{
        {{.name = " \n\t "}, AurenError::Kind::invalidInput, "The imported meeting needs a name."},
        {{.locale = ""}, AurenError::Kind::invalidInput, "Choose a locale for the transcription."},
        {{.languages = {" fr_ca ", "en-US"}},
         AurenError::Kind::invalidInput,
         "The meeting's first language must be the one it is transcribed in (en-US)."},
        {{.from = file("empty.wav")}, AurenError::Kind::invalidInput, "empty.wav has no audio to import."},
        {{.from = file("missing.wav")},
         AurenError::Kind::invalidInput,
         file("missing.wav").string() + " is not an audio file that can be read."},
        {{.from = files_->path()},
         AurenError::Kind::invalidInput,
         files_->path().string() + " is not an audio file that can be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto error = errorOf([&] { import(c.request); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_FALSE(entryExists(root()));
    }
    // Kept out of the table because the text in parentheses gives a reason that the test does not
    // pin down; only the start of the message is compared.
    const auto unreadable = errorOf([&] { import({.from = file("notes.wav")}); });
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->kind(), AurenError::Kind::invalidInput);
    EXPECT_TRUE(unreadable->message().starts_with("notes.wav could not be read as audio (")) << unreadable->message();
    EXPECT_FALSE(entryExists(root()));
}

// A single language adds nothing to the locale and is not stored. In the last case the entries are
// trimmed and put in standard form, so " fr_ca " becomes "fr-CA", and "en-us" is dropped as a
// repeat of "en-US". Vocabulary entries are trimmed too, blanks are removed and the order is kept.
TEST_F(SessionImporterTest, WritesTheMeetingsLanguagesOnlyWhenThereAreTwoAndTheVocabularyCleaned) {
    struct Case {
        std::vector<std::string> languages;
        std::optional<std::vector<std::string>> written;
    };
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{"en_us"}, std::nullopt},
        {{"en-US", " fr_ca ", "en-us"}, std::vector<std::string>{"en-US", "fr-CA"}},
    };
    std::vector<fs::path> sessions;
    for (const Case& c : cases) {
        const auto imported = import({.vocabulary = {"  Tavaro ", "", "Auren"},
                                      .languages = c.languages,
                                      .nameSource = MeetingNameSource::defaultName});
        // Releases the lease right away, so that no session stays locked while the next case
        // imports the same file.
        imported.lease->release();
        sessions.push_back(imported.directory);
        const nlohmann::json meeting = readJSON(imported.directory / "meeting.json");
        EXPECT_EQ(meeting["nameSource"], "default");
        if (c.written) {
            EXPECT_EQ(meeting["languages"], *c.written);
        } else {
            EXPECT_FALSE(meeting.contains("languages"));
        }
        const nlohmann::json vocabulary = readJSON(imported.directory / "vocabulary.json");
        EXPECT_EQ(vocabulary["strings"], (std::vector<std::string>{"Tavaro", "Auren"}));
    }
    // One file imported again and again gives a new session each time.
    ASSERT_EQ(sessions.size(), 3U);
    EXPECT_NE(sessions[0], sessions[1]);
    EXPECT_NE(sessions[1], sessions[2]);
    EXPECT_NE(sessions[0], sessions[2]);
}

// The failures come at three stages: on the first read, during the second, and after 500 reads. At
// 2 kHz those 500 reads hold 2,048,000 frames, or 1024 s, which is 34 full chunks of 30 s, so the
// cleanup has real files to remove.
TEST_F(SessionImporterTest, ScriptedReadsThatFailOrAreCancelledLeaveNothing) {
    struct Case {
        std::string label;
        std::function<void(ScriptedAudio&, std::stop_source&)> script;
        std::string message;
    };
    const std::vector<Case> cases{
        {"no frames on the first read",
         [](ScriptedAudio& audio, std::stop_source&) { audio.reads = {0}; },
         "scripted.wav has no audio to import. Nothing was imported."},
        {"a read that fails",
         [](ScriptedAudio& audio, std::stop_source&) { audio.readError = "The disk went away."; },
         "Could not read the audio in scripted.wav (The disk went away.). Nothing was imported."},
        {"cancelled during the copy",
         [](ScriptedAudio& audio, std::stop_source& stop) {
             // `stop` refers to the source declared in the loop below, which outlives the import,
             // so the hook may keep the reference after the script has returned. Index 1 is the
             // second read: some audio has been delivered by then.
             audio.beforeRead = [&stop](std::size_t read) {
                 if (read == 1) stop.request_stop();
             };
         },
         "cancelled"},
        // 2 kHz reads of 4096 frames: chunks were written before the failure.
        {"a read that fails after whole chunks were written",
         [](ScriptedAudio& audio, std::stop_source&) {
             audio.length = std::nullopt;
             audio.reads.assign(600, 4096);
             audio.beforeRead = [](std::size_t read) {
                 if (read == 500) throw AurenError::io("The disk went away.");
             };
         },
         "Could not read the audio in scripted.wav (The disk went away.). Nothing was imported."},
        {"cancelled after whole chunks were written",
         [](ScriptedAudio& audio, std::stop_source& stop) {
             audio.reads.assign(600, 4096);
             audio.beforeRead = [&stop](std::size_t read) {
                 if (read == 500) stop.request_stop();
             };
         },
         "cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new source for each case, because a stop request cannot be withdrawn and would cancel
        // the cases after it.
        std::stop_source stop;
        const SessionImportRequest::OpenAudio reading([&](const fs::path&) {
            auto audio = std::make_unique<ScriptedAudio>();
            // The script is applied before the importer receives the reader, so even the first
            // read follows it.
            c.script(*audio, stop);
            return audio;
        });
        EXPECT_EQ(thrownMessage([&] {
                      import({.from = file("scripted.wav"), .openAudio = reading}, stop.get_token());
                  }),
                  c.message);
        EXPECT_TRUE(namesIn(root()).empty());
    }
}

TEST_F(SessionImporterTest, AChunkThatCannotBeCheckedStopsTheReadingAndLeavesNothing) {
    // Far more audio than the reading gets through before the failed check
    // stops it: the first chunk (30 s, 15 reads at 2 kHz) is checked while
    // the reading waits at read 100 for that check (at most five seconds),
    // so that the test does not depend on how fast either side runs.
    constexpr std::size_t scripted = 20'000;
    constexpr std::size_t heldAt = 100;
    struct Gate {
        std::mutex mutex;
        std::condition_variable checked;
        bool failed = false;
    };
    const auto gate = std::make_shared<Gate>();
    // Atomic and shared: the reader and the check may run on different threads, and the total is
    // read after the reader is gone.
    const auto reads = std::make_shared<std::atomic<std::size_t>>(0);
    const SessionImportRequest::OpenAudio reading([&](const fs::path&) {
        auto audio = std::make_unique<ScriptedAudio>();
        audio->length = std::nullopt;
        audio->reads.assign(scripted, 4096);
        audio->beforeRead = [reads, gate](std::size_t index) {
            ++*reads;
            // Only this one read waits. `heldAt` can be used here without being captured because
            // it is a constexpr whose value alone is needed.
            if (index != heldAt) return;
            std::unique_lock lock(gate->mutex);
            // The predicate covers a check that failed before read 100: the flag is already set,
            // so the wait returns at once and no wake-up is missed. On a timeout the reading
            // simply goes on, and the bound on the read count decides the result.
            gate->checked.wait_for(lock, std::chrono::seconds(5), [&] { return gate->failed; });
        };
        return audio;
    });
    const ChunkFile::ReadHook failing([gate](const fs::path&, ChunkFile::Stage) {
        {
            const std::lock_guard lock(gate->mutex);
            // Set under the mutex and announced before the throw, since nothing after the throw
            // would run and the reader would sit out its five seconds.
            gate->failed = true;
        }
        gate->checked.notify_all();
        throw AurenError::io("The chunk could not be read back.");
    });
    EXPECT_EQ(thrownMessage([&] { import({.from = file("scripted.wav"), .chunkReads = failing, .openAudio = reading}); }),
              "The chunk could not be read back. Nothing was imported.");
    EXPECT_GT(reads->load(), 0U);
    // A quarter of the script is 5000 reads. That leaves ample room for reads that slip through
    // after read 100 while the failure travels back, yet an importer that read to the end would
    // reach 20,000.
    EXPECT_LT(reads->load(), scripted / 4);
    EXPECT_TRUE(namesIn(root()).empty());
}

TEST_F(SessionImporterTest, ReadsOneSecondAtATimeButNeverFewerThan4096Frames) {
    auto audio = std::make_unique<ScriptedAudio>();
    // Copied before the reader is moved away below; `audio` is null after that, so the factory can
    // supply a reader only once.
    const auto capacities = audio->capacities;
    const SessionImportRequest::OpenAudio reading([&](const fs::path&) { return std::move(audio); });
    import({.from = file("scripted.wav"), .openAudio = reading}).lease->release();
    EXPECT_EQ(*capacities, (std::vector<std::size_t>{4096, 4096, 4096}));

    struct Case {
        double rate;
        std::size_t frames;
    };
    // One second of frames, rounded down (4097.9 gives 4097) and held between 4096 and 1,048,576.
    // Infinity takes the upper bound and NaN the lower, so a broken rate still gives a usable
    // buffer size.
    for (const Case c : {Case{48000, 48000}, Case{2000, 4096}, Case{4096, 4096}, Case{4097.9, 4097},
                         Case{2'000'000, 1'048'576}, Case{std::numeric_limits<double>::infinity(), 1'048'576},
                         Case{std::numeric_limits<double>::quiet_NaN(), 4096}}) {
        EXPECT_EQ(SessionImporter::bufferFrames(c.rate), c.frames) << c.rate;
    }
}

// For three channels, 1, 2, 3 average to 2 and 4, 5, 6 to 5. One channel passes through unchanged.
// Three samples cannot form whole stereo frames, and this is an error instead of a dropped
// remainder.
TEST(SessionImporter, MonoIsThePlainAverageOfWholeFrames) {
    EXPECT_EQ(SessionImporter::monoSamples(std::vector<float>{1, 2, 3, 4, 5, 6}, 3), (std::vector<float>{2, 5}));
    EXPECT_EQ(SessionImporter::monoSamples(std::vector<float>{0.25F, -1}, 1), (std::vector<float>{0.25F, -1}));
    EXPECT_EQ(SessionImporter::monoSamples(std::vector<float>{1, -1, 0.5F, 0.5F}, 2), (std::vector<float>{0, 0.5F}));
    EXPECT_EQ(thrownMessage([] { SessionImporter::monoSamples(std::vector<float>{1, 2, 3}, 2); }),
              "The imported audio did not decode to floating-point samples.");
}

TEST(SessionImporter, ProgressOnlyGoesForward) {
    std::vector<double> forwarded;
    SessionImporter::Steps::ProgressMeter meter([&](double value) { forwarded.push_back(value); });
    // NaN is dropped and the first 0.0 gets through, but its repeat, -1.0 and 0.4 do not, as they
    // fail to go beyond the last value. Infinity, 2.0 and 1.0 together yield a single 1.0, so the
    // end is reported once and never exceeded.
    for (const double value : {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0, -1.0, 0.5, 0.4,
                               std::numeric_limits<double>::infinity(), 2.0, 1.0}) {
        meter.report(value);
    }
    EXPECT_EQ(forwarded, (std::vector<double>{0.0, 0.5, 1.0}));
}

TEST(SessionImporter, FailuresKeepTheirCaseAndSayWhatWasLeft) {
    using SessionImporter::Steps::failure;
    using SessionImporter::Steps::TranscriptionFailure;
    struct Case {
        std::exception_ptr error;
        // What the cleanup left behind. When it is empty the message ends with "Nothing was
        // imported."; otherwise the note takes the place of that sentence, which would be untrue.
        std::optional<std::string> note;
        // Stands for a stop requested before the failure is worded. It turns an ordinary error
        // into a cancellation, as the "Stopped." case shows.
        bool stopped;
        std::string message;
        std::optional<AurenError::Kind> kind;
        std::string advice{};
    };
    const std::string note = "Its partial files could not be removed.";
    const std::string advice = "Import it without transcribing it.";
    // A cancellation with nothing left stays a plain cancellation. With a note it becomes an
    // `incomplete` error, since a bare cancellation could not tell the user about the leftover
    // files. An exception of a foreign type is wrapped as `io` with its text in parentheses.
    const std::vector<Case> cases{
        {std::make_exception_ptr(AurenError::permissionDenied("No access.")), std::nullopt, false,
         "No access. Nothing was imported.", AurenError::Kind::permissionDenied},
        {std::make_exception_ptr(AurenError::io("The disk is full.")), note, false, "The disk is full. " + note,
         AurenError::Kind::io},
        {std::make_exception_ptr(TranscriptionFailure("It failed.")), std::nullopt, false,
         "It failed. Nothing was imported." + noTranscriptionTail, AurenError::Kind::unavailable},
        // The advice follows a failed transcription only, after what was left.
        {std::make_exception_ptr(TranscriptionFailure("It failed.")), note, false, "It failed. " + note + " " + advice,
         AurenError::Kind::unavailable, advice},
        {std::make_exception_ptr(AurenError::io("The disk is full.")), std::nullopt, false,
         "The disk is full. Nothing was imported.", AurenError::Kind::io, advice},
        {std::make_exception_ptr(std::runtime_error("boom")), std::nullopt, false,
         "The import failed (boom). Nothing was imported.", AurenError::Kind::io},
        {std::make_exception_ptr(CancellationError()), std::nullopt, false, "cancelled", std::nullopt},
        {std::make_exception_ptr(AurenError::io("Stopped.")), std::nullopt, true, "cancelled", std::nullopt},
        {std::make_exception_ptr(CancellationError()), note, false, "The import was cancelled. " + note,
         AurenError::Kind::incomplete, advice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::stop_source stop;
        if (c.stopped) stop.request_stop();
        // `failure` returns the exception instead of throwing it, so it is rethrown twice: once
        // for the message and once for the type.
        const std::exception_ptr made = failure(c.error, c.note, c.advice, stop.get_token());
        EXPECT_EQ(thrownMessage([&] { std::rethrow_exception(made); }), c.message);
        // Stays empty for a cancellation, which carries no kind, and so matches the cases that
        // expect `nullopt`. An exception of another type would escape both handlers and fail the
        // test.
        std::optional<AurenError::Kind> kind;
        try {
            std::rethrow_exception(made);
        } catch (const AurenError& error) {
            kind = error.kind();
        } catch (const CancellationError&) {
        }
        EXPECT_EQ(kind, c.kind);
    }
}

}  // namespace SessionImporterTests
}  // namespace auren
