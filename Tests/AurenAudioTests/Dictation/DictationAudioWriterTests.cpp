/*
 * Runs a dictation audio writer against a history store in a temporary folder and checks what
 * finish returns and what is left on disk. Tone frames go in through append, and the recording
 * ends by finish, which hands over the partial file, or by discard, which removes it. Writer and
 * store meet at the path the store derives from the id, so the tests plant or look for files
 * there. The last test repeats a recording with chosen file steps made to fail, first on throwaway
 * fixtures to locate those steps, then once for the checks.
 */
#include "AurenAudio/Dictation/DictationAudioWriter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenAudio/Dictation/DictationAudioFile.hpp"
#include "CaptureTestSupport.hpp"
#include "DictationAudioTestSupport.hpp"
#include "Support/FileLayerFaults.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace DictationAudioWriterTests {

namespace fs = std::filesystem;
using testsupport::toneFrames;

// The folder is declared first because the store's path is built from it, and so it is also
// destroyed last.
struct WriterFixture {
    testsupport::TemporaryFolder folder;
    DictationHistoryStore store{folder / "History", testsupport::testEnv()};
    UUID id = UUID::random();

    // Feeds the frames in order and does not stop early: append reports nothing here, so a failure
    // shows only in what finish returns.
    void append(DictationAudioWriter& writer, const std::vector<PCMFrame>& frames) {
        for (const auto& frame : frames) writer.append(frame);
    }
};

TEST(DictationAudioWriter, TwoSecondsOfStereoBecomeAPrivateAACFileAt16kHzMono) {
    WriterFixture f;
    // With a umask of 0 nothing trims the modes asked for at creation, so the 0600 and 0700
    // checked below cannot come from the process's umask.
    testsupport::UmaskScope permissive(0);
    DictationAudioWriter writer(f.store, f.id, testsupport::testEnv());
    EXPECT_EQ(writer.url(), f.store.partialAudioURL(f.id));
    EXPECT_EQ(writer.url().filename().string(), f.id.uuidString() + ".partial.m4a");
    EXPECT_FALSE(testsupport::entryExists(writer.url()));  // nothing before the first frame

    f.append(writer, toneFrames(48000, 2, 2.0));
    const auto finished = writer.finish();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->partial, writer.url());
    // 96000 frames at 48 kHz become 32000 samples at 16 kHz, and the tolerance is one such sample.
    EXPECT_NEAR(finished->seconds, 2.0, 1.0 / 16000);

    EXPECT_EQ(testsupport::permissionsOf(writer.url()), 0600);
    EXPECT_EQ(testsupport::permissionsOf(f.store.audioDirectory()), 0700);
    EXPECT_EQ(testsupport::probeAudioStream(writer.url().string()),
              (std::set<std::string>{"codec_name=aac", "sample_rate=16000", "channels=1"}));
    // The length read back from the AAC file gets 50 ms of room, 800 samples at 16 kHz, unlike the
    // writer's own count above.
    EXPECT_NEAR(DictationAudioFile::seconds(writer.url()), 2.0, 0.05);
}

TEST(DictationAudioWriter, WithoutSamplesThereIsNoRecordingAndNoFile) {
    WriterFixture f;
    DictationAudioWriter silent(f.store, f.id, testsupport::testEnv());
    EXPECT_EQ(silent.finish(), std::nullopt);
    EXPECT_FALSE(testsupport::entryExists(silent.url()));

    // Shares the id, and so the path, with the silent writer, which the check above showed to have
    // left no file there.
    DictationAudioWriter empty(f.store, f.id, testsupport::testEnv());
    empty.append(PCMFrame(std::vector<float>{}, 48000, 2, 0));
    empty.append(PCMFrame(std::vector<float>{}, 16000, 1, 0.5));
    EXPECT_EQ(empty.finish(), std::nullopt);
    EXPECT_FALSE(testsupport::entryExists(empty.url()));
    // Frames without samples do not even bring the audio folder into being.
    EXPECT_FALSE(testsupport::entryExists(f.store.audioDirectory()));
}

TEST(DictationAudioWriter, AChangeOfFormatMidwayKeepsTheAudioWholeAndContinuous) {
    WriterFixture f;
    DictationAudioWriter writer(f.store, f.id, testsupport::testEnv());
    f.append(writer, toneFrames(48000, 2, 1.0));
    f.append(writer, toneFrames(44100, 1, 1.0, 1.0));
    // The pieces start at 0, 1 and 2 seconds and differ in both rate and channel count, so each
    // boundary calls for a new conversion. Together they last 2.5 seconds, or 40000 samples at 16
    // kHz.
    f.append(writer, toneFrames(16000, 3, 0.5, 2.0));
    const auto finished = writer.finish();
    ASSERT_TRUE(finished);
    // Every converter gave up what it held before the next took over.
    EXPECT_NEAR(finished->seconds, 2.5, 2.0 / 16000);

    const auto pieces = DictationAudioFile::frames(writer.url(), 0.1);
    ASSERT_GE(pieces.size(), 25u);
    // The first and last pieces are left out, since the edges of the recording may hold less than
    // a full stretch of tone.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        // A silent share x lowers the rms to 0.35 times the root of 1 - x, so a gap of a little
        // over a quarter of a piece, about 27 ms, falls below 0.3.
        EXPECT_GT(testsupport::rms(pieces[i].samples()), 0.3);  // the tone (rms 0.35), no silence between
    }
}

TEST(DictationAudioWriter, FinishHandsTheFileOverOnceAndLaterCallsChangeNothing) {
    WriterFixture f;
    DictationAudioWriter writer(f.store, f.id, testsupport::testEnv());
    f.append(writer, toneFrames(16000, 1, 0.5));
    ASSERT_TRUE(writer.finish());
    // Taken after the handover, as the reference that the later append, finish and discard must
    // leave intact.
    const std::string bytes = testsupport::readFile(writer.url());

    f.append(writer, toneFrames(16000, 1, 0.5));
    EXPECT_EQ(writer.finish(), std::nullopt);
    writer.discard();  // the handed-over file is no longer the writer's
    EXPECT_EQ(testsupport::readFile(writer.url()), bytes);
}

TEST(DictationAudioWriter, DiscardRemovesOnlyAFileItWrote) {
    WriterFixture f;
    DictationAudioWriter writing(f.store, f.id, testsupport::testEnv());
    f.append(writing, toneFrames(48000, 1, 0.3));
    writing.discard();
    EXPECT_FALSE(testsupport::entryExists(writing.url()));
    EXPECT_EQ(writing.finish(), std::nullopt);

    // A writer that wrote nothing leaves the disk alone, even a file at its name.
    f.store.prepareAudioFolder();
    testsupport::writeFile(f.store.partialAudioURL(f.id), "earlier");
    // Uses the id of the discarded recording, so its path is the one where the earlier bytes now
    // lie.
    DictationAudioWriter fresh(f.store, f.id, testsupport::testEnv());
    fresh.discard();
    EXPECT_EQ(testsupport::readFile(fresh.url()), "earlier");
}

TEST(DictationAudioWriter, AStalePartialFileIsReplacedByTheNewRecording) {
    WriterFixture f;
    f.store.prepareAudioFolder();
    testsupport::writeFile(f.store.partialAudioURL(f.id), "stale bytes of an earlier run");
    ::chmod(f.store.partialAudioURL(f.id).c_str(), 0644);

    DictationAudioWriter writer(f.store, f.id, testsupport::testEnv());
    f.append(writer, toneFrames(48000, 2, 1.0));
    const auto finished = writer.finish();
    ASSERT_TRUE(finished);
    // Reopening an existing file keeps its mode, so 0600 shows that the 0644 of the stale file did
    // not carry over.
    EXPECT_EQ(testsupport::permissionsOf(writer.url()), 0600);
    EXPECT_NEAR(DictationAudioFile::seconds(writer.url()), 1.0, 0.05);
}

TEST(DictationAudioWriter, AFailureEndsInNoRecordingAndNoFile) {
    struct Case {
        std::string name;
        // Runs after the fixture is built and before the writer is, so it can block the history
        // folder's path with a plain file.
        std::function<void(WriterFixture&)> prepare;
        std::vector<PCMFrame> frames;
    };
    const std::vector<Case> cases = {
        {"the history folder cannot be made",
         [](WriterFixture& f) { testsupport::writeFile(f.folder / "History", "a file in the folder's place"); },
         toneFrames(48000, 1, 0.2)},
        {"no converter for the frames' rate", [](WriterFixture&) {}, toneFrames(16000.0 * 300, 1, 0.01)},
        {"a later frame without a converter", [](WriterFixture&) {},
         [] {
             auto frames = toneFrames(48000, 1, 0.2);
             // This rate is 300 times the 16 kHz output, and it arrives after 0.2 seconds of good
             // audio.
             frames.push_back(PCMFrame(std::vector<float>(10, 0.1f), 16000.0 * 300, 1, 0.2));
             // A good frame follows the bad one, so the failure must stick instead of the
             // recording resuming. Pushing an element of the same vector is allowed even when the
             // vector has to grow.
             frames.push_back(frames.front());
             return frames;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriterFixture f;
        c.prepare(f);
        DictationAudioWriter writer(f.store, f.id, testsupport::testEnv());
        f.append(writer, c.frames);
        EXPECT_EQ(writer.finish(), std::nullopt);
        EXPECT_FALSE(testsupport::entryExists(writer.url()));
    }
}

// File steps of a recording failing: the recording is missing, as after any
// failure, and no partial file is left but one that could not be removed.
TEST(DictationAudioWriter, AFailedFileStepEndsInNoRecordingAndNoPartialFileItCouldRemove) {
    struct Case {
        std::string name;
        bool staleFile;  // a partial file of an earlier run is in the way
        bool discard;    // the recording is discarded instead of finished
        std::vector<testsupport::FailingStep> failing;  // "@" stands for the partial file's name
        // Empty means no file may remain, "audio" accepts any non-empty file because the encoded
        // bytes are not predicted, and other text must match exactly.
        std::optional<std::string> left;  // what the partial file holds afterwards, when it is still there
    };
    const std::vector<Case> cases = {
        {"the new file's entry is not made durable", false, false, {{"fsync audio/"}}, std::nullopt},
        {"the stale file cannot be removed", true, false, {{"unlink @"}}, "stale"},
        {"the finished file cannot be flushed", false, false, {{"fsync @"}}, std::nullopt},
        {"the unflushed file cannot be removed either", false, false, {{"fsync @"}, {"unlink @", 1}}, "audio"},
        {"the discarded file cannot be removed", false, true, {{"unlink @", 1}}, "audio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One id serves every run of a case, because the step names contain it and must be the
        // same in the probes and the final run.
        const UUID id = UUID::random();
        std::optional<DictationHistoryStore::FinishedAudio> outcome;
        const auto record = [&](WriterFixture& f, const std::set<int>& failing) {
            if (c.staleFile) {
                f.store.prepareAudioFolder();
                testsupport::writeFile(f.store.partialAudioURL(id), "stale");
            }
            // The stale file is planted before this call, so the chosen failures strike only the
            // store copy and the writer, which also ends its life inside the callback.
            return testsupport::withFailingSteps(failing, [&](const SystemEnv& env) {
                DictationHistoryStore store = f.store;
                // The copy gets the failing environment too, so file steps taken through the store
                // can fail, while the fixture's own store keeps the plain one.
                store.env = env;
                DictationAudioWriter writer(store, id, env);
                f.append(writer, toneFrames(48000, 1, 0.3));
                if (c.discard) {
                    writer.discard();
                    outcome.reset();
                } else {
                    outcome = writer.finish();
                }
            });
        };
        std::vector<testsupport::FailingStep> wanted = c.failing;
        for (auto& step : wanted) {
            // Filled in only now that the id is known: "fsync @" becomes "fsync " followed by the
            // id and ".partial.m4a".
            if (const auto at = step.name.find('@'); at != std::string::npos) {
                step.name.replace(at, 1, id.uuidString() + ".partial.m4a");
            }
        }
        // Turns the wanted step names into the set that withFailingSteps takes. Each probe gets a
        // new fixture, so files left by one run cannot alter the steps of the next.
        const auto failing = testsupport::failingInTurn(wanted, [&](const std::set<int>& before) {
            WriterFixture probe;
            return record(probe, before);
        });
        ASSERT_TRUE(failing);

        WriterFixture f;
        record(f, *failing);
        // A discard case never sets an outcome, so there the state of the file is the real check.
        EXPECT_EQ(outcome, std::nullopt);
        const auto url = f.store.partialAudioURL(id);
        if (!c.left) {
            EXPECT_FALSE(testsupport::entryExists(url));
        } else if (*c.left == "audio") {
            EXPECT_GT(testsupport::readFile(url).size(), 0u);  // left for the history's sweep of stale partial files
        } else {
            EXPECT_EQ(testsupport::readFile(url), *c.left);
        }
        EXPECT_FALSE(testsupport::hasTemporaryFile(f.store.audioDirectory()));
    }
}

}  // namespace DictationAudioWriterTests
}  // namespace auren
