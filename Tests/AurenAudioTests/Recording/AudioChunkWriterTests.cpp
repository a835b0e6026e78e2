#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AudioTestSupport.hpp"
#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/PowerLossHarness.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace AudioChunkWriterTests {

using testsupport::messageOf;

using testsupport::audioFrame;
using testsupport::SessionFixture;
using Details = std::map<std::string, std::string>;

Details discontinuity(const std::string& track, const std::string& previousEnd, const std::string& nextStart,
                      const std::string& reason) {
    return {{"track", track}, {"previousEnd", previousEnd}, {"nextStart", nextStart}, {"reason", reason}};
}

// Both ways of writing chunk files must give the same session.
class AudioChunkWriterModes : public testing::TestWithParam<bool> {};

TEST_P(AudioChunkWriterModes, SixtyFiveSecondsOfTenthSecondFramesMakeThreeVerifiedChunks) {
    SessionFixture fixture;
    AudioChunkWriter writer(fixture.archive(), 30, GetParam());
    for (int i = 0; i < 650; ++i) {
        writer.append(audioFrame("mic", 0.1 * i, 0.1));
        if (i == 0) {
            EXPECT_EQ(writer.bytesWritten(), 9600);
        }
    }
    writer.finish();

    const std::vector<AudioChunkRecord> chunks = fixture.chunks();
    ASSERT_EQ(chunks.size(), 3U);
    const double starts[] = {0, 30, 60};
    const std::int64_t frames[] = {1'440'000, 1'440'000, 240'000};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string path = "audio/mic/00000" + std::to_string(i + 1) + ".caf";
        const auto file = fixture.session() / path;
        EXPECT_EQ(chunks[i].relativePath, path);
        EXPECT_EQ(chunks[i].track, "mic");
        EXPECT_EQ(chunks[i].start, starts[i]);
        EXPECT_EQ(chunks[i].frameCount, frames[i]);
        EXPECT_EQ(chunks[i].end, starts[i] + static_cast<double>(frames[i]) / 48000);
        EXPECT_EQ(chunks[i].sampleRate, 48000);
        EXPECT_EQ(chunks[i].channels, 1);
        EXPECT_EQ(chunks[i].sha256, SHA256::hex(testsupport::readFile(file)));
        EXPECT_EQ(testsupport::permissionsOf(file), 0600U);
        EXPECT_EQ(testsupport::ffprobe(file), (std::vector<std::string>{"codec_name=pcm_s16le", "sample_rate=48000",
                                                                        "channels=1",
                                                                        "duration_ts=" + std::to_string(frames[i])}));
    }
    EXPECT_EQ(UUID::parse(chunks[0].id)->uuidString(), chunks[0].id);  // an upper-case UUID

    const auto opened = fixture.events(MeetingEventKind::chunkOpened);
    ASSERT_EQ(opened.size(), 3U);
    EXPECT_EQ(opened[0], (Details{{"track", "mic"}, {"relativePath", "audio/mic/000001.caf"}, {"start", "0.0"},
                                  {"sampleRate", "48000.0"}, {"channels", "1"}}));
    EXPECT_EQ(opened[1].at("start"), "30.0");  // the next chunk starts exactly at the previous end
    EXPECT_EQ(opened[2].at("start"), "60.0");
    EXPECT_TRUE(fixture.events(MeetingEventKind::audioDiscontinuity).empty());
    EXPECT_EQ(writer.bytesWritten(), 65 * 48000 * 2);
    EXPECT_EQ(writer.lastFrameEnd(), 65);
}

TEST_P(AudioChunkWriterModes, ASecondWriterRefusesToOverwriteAnExistingChunk) {
    SessionFixture fixture;
    AudioChunkWriter first(fixture.archive(), 30, GetParam());
    first.append(audioFrame("mic", 0, 0.1));
    first.finish();
    const std::string before = testsupport::readFile(fixture.session() / "audio/mic/000001.caf");

    AudioChunkWriter second(fixture.archive(), 30, GetParam());
    const auto error = testsupport::errorOf([&] { second.append(audioFrame("mic", 0, 0.1)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::io);
    EXPECT_EQ(error->message(),
              "Refusing to overwrite existing audio chunk: audio/mic/000001.caf. Start a new recording session.");
    EXPECT_EQ(testsupport::readFile(fixture.session() / "audio/mic/000001.caf"), before);
    // Through descriptors the file is found only at its creation, after the
    // chunk was journaled; otherwise it is found first.
    EXPECT_EQ(fixture.events(MeetingEventKind::chunkOpened).size(), GetParam() ? 2U : 1U);
    // The number is used up: the next try goes on to the next chunk.
    second.append(audioFrame("mic", 0, 0.1));
    second.finish();
    EXPECT_EQ(fixture.chunks().back().relativePath, "audio/mic/000002.caf");
}

// While a chunk is open, every 5 s of audio its header is brought up to date:
// any reader sees a valid file of the audio up to the last flush.
TEST_P(AudioChunkWriterModes, AnOpenChunkReadsAsTheAudioUpToItsLastFlush) {
    SessionFixture fixture;
    AudioChunkWriter writer(fixture.archive(), 30, GetParam());
    const auto file = fixture.session() / "audio/mic/000001.caf";
    const std::vector<std::pair<int, std::int64_t>> steps{{49, 0}, {50, 240'000}, {123, 480'000}, {150, 720'000}};
    int written = 0;
    for (const auto& [frames, flushed] : steps) {
        for (; written < frames; ++written) writer.append(audioFrame("mic", 0.1 * written, 0.1));
        SCOPED_TRACE(std::to_string(written) + " frames written");
        if (flushed == 0) {
            EXPECT_EQ(ChunkFile::read(file, false, {}, testsupport::testEnv()).frames, 0);
            continue;
        }
        EXPECT_EQ(ChunkFile::read(file, false, {}, testsupport::testEnv()).frames, flushed);
        EXPECT_EQ(ChunkAudioFile::readDeclared(file, testsupport::testEnv()).frames, flushed);
        // ffprobe reads a last data chunk to the end of the file: at least what was flushed.
        const auto probed = testsupport::ffprobe(file);
        ASSERT_EQ(probed.size(), 4U);
        EXPECT_EQ(std::vector<std::string>(probed.begin(), probed.begin() + 3),
                  (std::vector<std::string>{"codec_name=pcm_s16le", "sample_rate=48000", "channels=1"}));
        ASSERT_TRUE(probed[3].starts_with("duration_ts="));
        EXPECT_GE(std::stoll(probed[3].substr(12)), flushed);
    }
    writer.finish();
    EXPECT_EQ(fixture.chunks().at(0).frameCount, 720'000);
}

// Writes into a file whose folder was deleted still succeed; the flush finds
// the chunk gone and stops the writer with an error within 5 s of audio.
TEST_P(AudioChunkWriterModes, ARemovedSessionFolderStopsTheWriterAtTheNextFlush) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved away" : "deleted");
        SessionFixture fixture;
        AudioChunkWriter writer(fixture.archive(), 30, GetParam());
        int frame = 0;
        for (; frame < 30; ++frame) writer.append(audioFrame("mic", 0.1 * frame, 0.1));
        if (moved) {
            std::filesystem::rename(fixture.session(), fixture.session().string() + "-moved");
        } else {
            std::filesystem::remove_all(fixture.session());
        }
        std::string message = "no error";
        for (; frame < 100 && message == "no error"; ++frame) {
            message = messageOf([&] { writer.append(audioFrame("mic", 0.1 * frame, 0.1)); });
        }
        EXPECT_EQ(message, "The session folder was removed or cannot be reached: audio/mic/000001.caf is no longer in it.");
        EXPECT_LE(frame, 50);
    }
}

INSTANTIATE_TEST_SUITE_P(ThroughDescriptors, AudioChunkWriterModes, testing::Values(true));
INSTANTIATE_TEST_SUITE_P(ThroughFileObjects, AudioChunkWriterModes, testing::Values(false));

TEST(AudioChunkWriter, RegisteringAsideListsEveryChunkInOrderByTheEndOfFinish) {
    SessionFixture fixture;
    AudioChunkWriter writer(fixture.archive(), 1, true, AudioChunkWriter::defaultFlushSeconds, true);
    for (int i = 0; i < 35; ++i) writer.append(audioFrame("mic", 0.1 * i, 0.1));
    writer.finish();

    const std::vector<AudioChunkRecord> chunks = fixture.chunks();
    ASSERT_EQ(chunks.size(), 4U);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chunks[i].relativePath, AudioChunkWriter::chunkPath("mic", static_cast<std::int64_t>(i) + 1));
        EXPECT_EQ(chunks[i].start, static_cast<double>(i));
        EXPECT_EQ(chunks[i].sha256, SHA256::hex(testsupport::readFile(fixture.session() / chunks[i].relativePath)));
    }
    EXPECT_EQ(chunks[3].frameCount, 24'000);
    EXPECT_EQ(writer.bytesWritten(), 35 * 4800 * 2);
}

TEST(AudioChunkWriter, AFailedRegistrationAsideIsThrownLaterAndNoLaterChunkIsListed) {
    SessionFixture fixture;
    // The archive's read hook holds for the registrations on the registrar's thread.
    fixture.archive()->setChunkReadHook([](const std::filesystem::path& path, ChunkFile::Stage) {
        if (path.filename() == "000002.caf") throw AurenError::io("The chunk could not be read back.");
    });
    AudioChunkWriter writer(fixture.archive(), 1, true, AudioChunkWriter::defaultFlushSeconds, true);
    std::optional<std::string> thrown;
    // Thrown by a later append once the check has failed, else by finish(),
    // which waits for the registrar; the chunk checked before is listed.
    for (int i = 0; i < 30 && !thrown; ++i) {
        const std::string message = messageOf([&] { writer.append(audioFrame("mic", 0.1 * i, 0.1)); });
        if (message != "no error") thrown = message;
    }
    if (!thrown) thrown = messageOf([&] { writer.finish(); });
    EXPECT_EQ(*thrown, "The chunk could not be read back.");
    EXPECT_EQ(messageOf([&] { writer.append(audioFrame("mic", 10, 0.1)); }), *thrown);
    EXPECT_EQ(messageOf([&] { writer.finish(); }), *thrown);

    const std::vector<AudioChunkRecord> chunks = fixture.chunks();
    ASSERT_EQ(chunks.size(), 1U);
    EXPECT_EQ(chunks[0].relativePath, "audio/mic/000001.caf");
}

TEST(AudioChunkWriter, RegisteringAsideNeverWaitsAndListsEveryChunkOnceFinished) {
    SessionFixture fixture;
    // The first check is held until three more chunks have closed.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool heldUntilReleased = false;
    fixture.archive()->setChunkReadHook([&](const std::filesystem::path& path, ChunkFile::Stage stage) {
        if (path.filename() != "000001.caf" || stage != ChunkFile::Stage::beforeOpen) return;
        // Bounded only so that a writer waiting for it fails the test instead of hanging it.
        heldUntilReleased = released.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    });
    FaultPlan plan;
    // The chunks the manifest lists when the chunks' folder is flushed.
    std::vector<std::size_t> listedAtFlush;
    plan.observe([&](const FaultPlan::Event& event) {
        if (event.kind == FaultPlan::Event::Kind::folderFlushed && std::filesystem::path(event.folder).filename() == "mic") {
            listedAtFlush.push_back(fixture.chunks().size());
        }
    });
    const SystemEnv env = testsupport::envWithHooks({.faultPlan = &plan});
    AudioChunkWriter writer(fixture.archive(), 1, true, AudioChunkWriter::defaultFlushSeconds, true, env);
    for (int i = 0; i < 40; ++i) writer.append(audioFrame("mic", 0.1 * i, 0.1));
    release.set_value();
    EXPECT_TRUE(fixture.chunks().empty());
    writer.finish();
    EXPECT_TRUE(heldUntilReleased);

    const std::vector<AudioChunkRecord> chunks = fixture.chunks();
    ASSERT_EQ(chunks.size(), 4U);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chunks[i].relativePath, AudioChunkWriter::chunkPath("mic", static_cast<std::int64_t>(i) + 1));
        EXPECT_EQ(chunks[i].sha256, SHA256::hex(testsupport::readFile(fixture.session() / chunks[i].relativePath)));
    }
    // The chunk files are made without a flush of their folder; the folder
    // is flushed once, before the one manifest write that lists them all.
    std::vector<std::string> durable;
    for (const std::string& step : plan.steps()) {
        if (step == "fsync mic/") durable.push_back(step);
    }
    EXPECT_EQ(durable, (std::vector<std::string>{"fsync mic/"}));
    EXPECT_EQ(listedAtFlush, (std::vector<std::size_t>{0}));
}

// A writer given no environment writes in its archive's (as an import's
// does), never the host's.
TEST(AudioChunkWriter, AWriterGivenNoEnvironmentWritesInItsArchivesEnvironment) {
    FaultPlan plan;
    const SystemEnv env = testsupport::envWithHooks({.faultPlan = &plan});
    SessionFixture fixture(env);
    for (const bool throughDescriptor : {true, false}) {
        SCOPED_TRACE(throughDescriptor);
        const auto before = plan.log().size();
        AudioChunkWriter writer(fixture.archive(), 30, throughDescriptor);
        writer.append(audioFrame(throughDescriptor ? "mic" : "system", 0, 0.1));
        writer.finish();
        const auto log = plan.log();
        EXPECT_NE(std::find_if(log.begin() + static_cast<std::ptrdiff_t>(before), log.end(),
                               [](const FaultPlan::LogEntry& entry) { return entry.entry == "000001.caf"; }),
                  log.end());
    }
}

TEST(AudioChunkWriter, DriftIsWrittenOnTheSampleClockAndLoggedAtMostOncePerMinute) {
    SessionFixture fixture;
    AudioChunkWriter writer(fixture.archive(), 30, false);
    LogCapture log;
    writer.append(audioFrame("mic", 0, 0.1));
    const CapturedAudio written = writer.append(audioFrame("mic", 0.13, 0.1));
    EXPECT_EQ(written.frame.startTime(), 0.1);
    for (int i = 0; i < 48; ++i) writer.append(audioFrame("mic", 0.2 + 0.1 * i, 0.1));
    writer.append(audioFrame("mic", 5.0 + 0.02, 0.1));  // drift again, 5 s later
    const auto lines = log.messages("capture");
    EXPECT_EQ(lines, (std::vector<std::string>{"mic timestamps drift 0.030000 s from the samples"}));
    writer.finish();
    EXPECT_TRUE(fixture.events(MeetingEventKind::audioDiscontinuity).empty());
    ASSERT_EQ(fixture.chunks().size(), 1U);
    EXPECT_EQ(fixture.chunks()[0].frameCount, 51 * 4800);
}

TEST(AudioChunkWriter, GapsOverlapsAndFormatChangesAreJournaled) {
    SessionFixture fixture;
    AudioChunkWriter writer(fixture.archive(), 30, true);
    LogCapture log;
    writer.append(audioFrame("mic", 0, 0.1));
    writer.append(audioFrame("mic", 0.1, 0.1));
    writer.append(audioFrame("mic", 0.25, 0.1));  // 0.25 - 0.2 computes to 0.04999999999999999: no gap
    EXPECT_TRUE(fixture.chunks().empty());
    writer.append(audioFrame("mic", 0.4, 0.6));   // 0.1 s after the expected 0.3: a gap
    ASSERT_EQ(fixture.chunks().size(), 1U);
    EXPECT_EQ(fixture.chunks()[0].end, 0.3);
    EXPECT_EQ(fixture.events(MeetingEventKind::audioDiscontinuity),
              (std::vector<Details>{discontinuity("mic", "0.3", "0.4", "timestampGap")}));

    // 0.2 s stamped 0.9 when 1.0 is expected: the first 0.1 s is dropped.
    const CapturedAudio trimmed = writer.append(audioFrame("mic", 0.9, 0.2));
    EXPECT_EQ(trimmed.frame.startTime(), 1.0);
    EXPECT_EQ(trimmed.frame.frameCount(), 4800U);
    EXPECT_EQ(fixture.events(MeetingEventKind::timestampOverlap),
              (std::vector<Details>{{{"track", "mic"}, {"previousEnd", "1.0"}, {"nextStart", "0.9"},
                                     {"droppedSeconds", "0.1"}}}));
    EXPECT_TRUE(log.contains("Dropped 4800 overlapping mic frames"));

    // A frame wholly before the expected 1.1: dropped, nothing written.
    const CapturedAudio dropped = writer.append(audioFrame("mic", 0.5, 0.25));
    EXPECT_EQ(dropped.frame.frameCount(), 0U);
    EXPECT_EQ(dropped.frame.startTime(), 1.1);
    EXPECT_EQ(fixture.events(MeetingEventKind::timestampOverlap).back().at("droppedSeconds"), "0.25");

    // 44.1 kHz at the expected time: the chunk closes and a new one opens.
    writer.append(audioFrame("mic", 1.1, 0.1, 44100));
    EXPECT_EQ(fixture.events(MeetingEventKind::audioDiscontinuity).back(),
              discontinuity("mic", "1.1", "1.1", "formatChanged"));
    EXPECT_EQ(fixture.events(MeetingEventKind::chunkOpened).back().at("sampleRate"), "44100.0");
    writer.finish();
    const auto chunks = fixture.chunks();
    ASSERT_EQ(chunks.size(), 3U);
    EXPECT_EQ(chunks[1].start, 0.4);
    EXPECT_EQ(chunks[1].frameCount, 6 * 4800 + 4800);
    EXPECT_EQ(chunks[2].sampleRate, 44100);
}

TEST(AudioChunkWriter, NotedGapsAndCloseAllStartNewChunksWithTheirReason) {
    SessionFixture fixture;
    AudioChunkWriter writer(fixture.archive(), 30, false);
    writer.noteGap("mic", GapReason::paused);  // nothing written yet: no effect
    writer.append(audioFrame("mic", 0, 0.1));
    EXPECT_TRUE(fixture.events(MeetingEventKind::audioDiscontinuity).empty());

    writer.noteGap("mic", GapReason::overflow);
    writer.noteGap("mic", GapReason::paused);  // an overflow, once noted, is the reason
    writer.append(audioFrame("mic", 0.1, 0.1));
    writer.closeAll(GapReason::paused);
    EXPECT_EQ(fixture.chunks().size(), 2U);
    writer.append(audioFrame("mic", 0.2, 0.1));
    EXPECT_EQ(fixture.events(MeetingEventKind::audioDiscontinuity),
              (std::vector<Details>{discontinuity("mic", "0.1", "0.1", "overflow"),
                                    discontinuity("mic", "0.2", "0.2", "paused")}));
    writer.finish();
    EXPECT_EQ(fixture.chunks().size(), 3U);

    // A track's first frame that carries a discontinuity is journaled from 0.
    writer.append(CapturedAudio{"system", audioFrame("system", 4.5, 0.1).frame, false, GapReason::sleep});
    EXPECT_EQ(fixture.events(MeetingEventKind::audioDiscontinuity).back(),
              discontinuity("system", "0.0", "4.5", "sleep"));
}

TEST(AudioChunkWriter, UnavailableTailsAreJournaledOnce) {
    SessionFixture fixture;
    AudioChunkWriter writer(fixture.archive(), 30, false);
    writer.append(audioFrame("system", 45.0, 0.5));
    writer.recordUnavailableTails({"system"}, 120);
    writer.recordUnavailableTails({"system"}, 120);
    writer.recordUnavailableTails({"system"}, std::numeric_limits<double>::infinity());
    writer.recordUnavailableTails({"mic"}, 60);
    EXPECT_EQ(fixture.events(MeetingEventKind::audioDiscontinuity),
              (std::vector<Details>{discontinuity("system", "45.5", "120.0", "audioUnavailable"),
                                    discontinuity("mic", "0.0", "60.0", "audioUnavailable")}));

    writer.append(audioFrame("system", 130, 0.1));  // continues after the journaled tail
    EXPECT_EQ(fixture.events(MeetingEventKind::audioDiscontinuity).back(),
              discontinuity("system", "120.0", "130.0", "timestampGap"));

    // A frame inside an already journaled tail opens a chunk without an entry.
    SessionFixture other;
    AudioChunkWriter second(other.archive(), 30, false);
    second.append(audioFrame("system", 45.0, 0.5));
    second.recordUnavailableTails({"system"}, 120);
    second.append(audioFrame("system", 100, 0.1));
    EXPECT_EQ(other.events(MeetingEventKind::audioDiscontinuity).size(), 1U);
    EXPECT_EQ(other.events(MeetingEventKind::chunkOpened).size(), 2U);
}

TEST(AudioChunkWriter, FinishClosesMicBeforeSystemAndOddFramesChangeNothing) {
    SessionFixture fixture;
    AudioChunkWriter writer(fixture.archive(), 30, true);
    writer.append(audioFrame("system", 0, 0.1));
    writer.append(audioFrame("mic", 0, 0.2, 48000, 2));

    const CapturedAudio empty = audioFrame("mic", 7, 0);
    EXPECT_EQ(writer.append(empty), empty);
    EXPECT_EQ(messageOf([&] { writer.append(audioFrame("speaker", 0, 0.1)); }), "Invalid capture track.");
    EXPECT_EQ(writer.bytesWritten(), 9600 + 2 * 9600 * 2);

    writer.finish();
    const auto chunks = fixture.chunks();
    ASSERT_EQ(chunks.size(), 2U);
    EXPECT_EQ(chunks[0].track, "mic");
    EXPECT_EQ(chunks[0].channels, 2);
    EXPECT_EQ(chunks[1].track, "system");
    EXPECT_EQ(writer.lastFrameEnd(), 0.2);
    EXPECT_EQ(writer.bytesWritten(), 9600 + 2 * 9600 * 2);

    // The writer has no end state: later frames open the next chunks.
    writer.append(audioFrame("mic", 0.2, 0.1, 48000, 2));
    writer.finish();
    EXPECT_EQ(fixture.chunks().back().relativePath, "audio/mic/000002.caf");
}

// A power loss keeps an open chunk's audio up to its last flush: at whatever
// moment the machine goes, at most the flush interval of each track is lost.
TEST(AudioChunkWriter, APowerLossLosesAtMostTheAudioSinceTheLastFlush) {
    for (const double seconds : {4.9, 11.0, 16.0, 36.0}) {
        SCOPED_TRACE(std::to_string(seconds) + " s written");
        // The archive's steps (its chunk checks and folder flushes) are
        // watched as the writer's are.
        FaultPlan plan;
        const SystemEnv env = testsupport::envWithHooks({.faultPlan = &plan});
        SessionFixture fixture(env);
        testsupport::PowerLossHarness harness(fixture.session(), &plan);
        AudioChunkWriter writer(fixture.archive(), 30, false, AudioChunkWriter::defaultFlushSeconds, false, env);
        const int frames = static_cast<int>(std::lround(seconds * 10));
        harness.run([&](const SystemEnv&) {
            for (int i = 0; i < frames; ++i) writer.append(audioFrame("mic", 0.1 * i, 0.1));
        });

        // Every instant leaves each chunk file empty (never flushed) or a
        // valid chunk file; the last instant is the cut at the end.
        testsupport::TemporaryFolder scratch;
        double kept = 0;
        for (std::size_t instant = 0; instant < harness.images().size(); ++instant) {
            kept = 0;
            for (const auto& [path, bytes] : harness.images()[instant]) {
                if (!path.starts_with("audio/mic/") || !bytes || bytes->empty()) continue;
                const auto copy = scratch / "chunk.caf";
                testsupport::writeFile(copy, *bytes);
                SF_INFO info{};
                SNDFILE* opened = sf_open(copy.c_str(), SFM_READ, &info);
                ASSERT_NE(opened, nullptr) << path << " at instant " << instant;
                sf_close(opened);
                kept += static_cast<double>(info.frames) / info.samplerate;
            }
        }
        EXPECT_GE(kept, seconds - AudioChunkWriter::defaultFlushSeconds - 1e-9);
        writer.finish();
    }
}

}  // namespace AudioChunkWriterTests
}  // namespace auren
