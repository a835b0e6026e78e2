/*
 * Records short sessions with the real chunk writer, renders the microphone track to a 16 kHz mono
 * file and inspects the samples, permissions, progress and log that result. Most tests follow the
 * same path: `record` yields a manifest, `micRender` builds a request from it, and the test
 * changes one field, such as progress, stop token or environment, before rendering. The failure
 * tests damage a chunk, cancel, or refuse a file step, then check that no output or temporary file
 * appears and that an earlier render keeps its bytes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <numbers>
#include <stop_token>
#include <vector>

#include "AudioTestSupport.hpp"
#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenAudio/Rendering/RenderPlan.hpp"
#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "CAFInspection.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace TrackRendererTests {

using testsupport::messageOf;

using testsupport::audioFrame;
using testsupport::SessionFixture;

// Writes `frames` through a chunk writer of the session and returns its manifest.
SessionManifest record(const SessionFixture& fixture, const std::vector<CapturedAudio>& frames) {
    AudioChunkWriter writer(fixture.archive(), 30, true);
    for (const CapturedAudio& frame : frames) writer.append(frame);
    // The manifest is read back from the session after finish(), so the tests render what the
    // writer has put on disk and not the frames they passed in.
    writer.finish();
    return SessionArchive::readManifest(fixture.session(), testsupport::testEnv());
}

std::vector<std::int16_t> samplesOf(const std::filesystem::path& file) {
    return testsupport::inspectCAF(testsupport::readFile(file)).samples;
}

// The count of samples from `from` on that equal `value`, stopping at the first that does not.
std::size_t runOf(const std::vector<std::int16_t>& samples, std::size_t from, std::int16_t value) {
    // The result is 0 when the first sample already differs or `from` is at the end, so comparing
    // it with an exact length checks both where a stretch starts and where it stops.
    std::size_t at = from;
    while (at < samples.size() && samples[at] == value) ++at;
    return at - from;
}

// The render of the microphone track of `session` to `to`, gaps over a
// minute kept as five seconds.
TrackRenderer::RenderRequest micRender(const std::filesystem::path& session, const SessionManifest& manifest,
                                       const std::filesystem::path& to) {
    // Progress and stop token are left at their defaults; tests that need them set them on the
    // returned request.
    return {.session = session,
            .manifest = manifest,
            .track = "mic",
            .to = to,
            .compressGapsLongerThan = 60,
            .keptSilence = 5,
            .env = testsupport::testEnv()};
}

TEST(TrackRenderer, GapsBecomeSilenceAndALongGapKeepsOnlyTheKeptSilence) {
    SessionFixture fixture;
    // 1 s at 0, then a 40 s gap, 1 s at 41, then a 70 s gap, 1 s at 112 (16 kHz: copied as they are).
    const SessionManifest manifest = record(fixture, {audioFrame("mic", 0, 1, 16000, 1, 0.5F),
                                                      audioFrame("mic", 41, 1, 16000, 1, -0.25F),
                                                      audioFrame("mic", 112, 1, 16000, 1, 0.125F)});
    const auto output = SessionPaths::render("mic", fixture.session());
    std::vector<double> reported;
    // The capture has to be alive while the render runs, since the summary line is checked at the
    // end of the test.
    LogCapture log;
    TrackRenderer::RenderRequest request = micRender(fixture.session(), manifest, output);
    request.progress = [&](double fraction) { reported.push_back(fraction); };
    const RenderedTrack rendered = TrackRenderer::render(request);

    EXPECT_EQ(rendered.url, output);
    EXPECT_EQ(rendered.track, "mic");
    EXPECT_EQ(rendered.sampleRate, 16000);
    // 48 s is 42 s for the first span (1 s of audio, 40 s of silence, 1 s of audio), 5 s of kept
    // silence and the last second.
    EXPECT_EQ(rendered.frameCount, 48 * 16000);
    // The 40 s gap stays inside the first span. The 70 s gap exceeds 60, so the second span starts
    // at rendered 42 + 5 = 47 while its session time stays 112.
    EXPECT_EQ(rendered.timeMap, (std::vector<RenderSpan>{{0, 0, 42}, {47, 112, 1}}));
    EXPECT_EQ(TrackRenderer::renderedSeconds(manifest, "mic", 60, 5), 48);

    const std::vector<std::int16_t> samples = samplesOf(output);
    ASSERT_EQ(samples.size(), 48U * 16000);
    // Sample values are the float times 32768: 0.5 gives 16384, -0.25 gives -8192 and 0.125 gives
    // 4096. Because the source is already at 16 kHz, the values are exact and each stretch can be
    // measured to the sample.
    EXPECT_EQ(runOf(samples, 0, 16384), 16000U);
    EXPECT_EQ(runOf(samples, 16000, 0), 40U * 16000);
    EXPECT_EQ(runOf(samples, 41 * 16000, -8192), 16000U);
    EXPECT_EQ(runOf(samples, 42 * 16000, 0), 5U * 16000);
    EXPECT_EQ(runOf(samples, 47 * 16000, 4096), 16000U);

    // Only the owner may read the render or enter its folder.
    EXPECT_EQ(testsupport::permissionsOf(output), 0600U);
    EXPECT_EQ(testsupport::permissionsOf(output.parent_path()), 0700U);
    EXPECT_FALSE(testsupport::hasTemporaryFile(output.parent_path()));
    EXPECT_EQ(testsupport::ffprobe(output), (std::vector<std::string>{"codec_name=pcm_s16le", "sample_rate=16000",
                                                                      "channels=1", "duration_ts=768000"}));
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    // The search stops one short of the end, so the closing 1.0 may repeat the report before it;
    // any earlier repeat fails the test.
    EXPECT_EQ(std::adjacent_find(reported.begin(), reported.end() - 1), reported.end() - 1);  // no repeats before the end
    EXPECT_EQ(reported.back(), 1.0);
    // 768000 frames may give at most 102 reports, so progress has to be thinned out before it
    // reaches the callback.
    EXPECT_LE(reported.size(), 102U);
    EXPECT_TRUE(log.contains("Rendered mic: 3 chunks, 768000 frames, 2 spans"));
}

TEST(TrackRenderer, ResamplesOtherRatesToExactlyTheirLengthAndMixesChannels) {
    SessionFixture fixture;
    // 1.5 s of a 440 Hz tone at 48 kHz starting at 10 s, then 0.5 s of stereo at 16 kHz.
    std::vector<float> tone(72000);
    // 72000 samples at 48 kHz last 1.5 s, so the tone ends at 11.5 s, exactly where the stereo
    // frame starts.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 48000));
    std::vector<float> stereo(2 * 8000);
    // Left and right samples are interleaved, hence the step of two: 16000 values are 8000 frames,
    // or 0.5 s.
    for (std::size_t i = 0; i < stereo.size(); i += 2) {
        stereo[i] = 0.5F;
        stereo[i + 1] = -0.25F;
    }
    const SessionManifest manifest = record(fixture, {CapturedAudio{"mic", PCMFrame(tone, 48000, 1, 10)},
                                                      CapturedAudio{"mic", PCMFrame(stereo, 16000, 2, 11.5)}});
    const auto output = fixture.session() / "derived" / "deep-mic-16k.caf";
    const RenderedTrack rendered = TrackRenderer::render(micRender(fixture.session(), manifest, output));
    // 10 s of silence, 1.5 s of tone and 0.5 s of stereo. The 72000 tone samples must come out as
    // exactly 24000 frames, or everything after them would shift.
    EXPECT_EQ(rendered.frameCount, 12 * 16000);

    const std::vector<std::int16_t> samples = samplesOf(output);
    ASSERT_EQ(samples.size(), 12U * 16000);
    EXPECT_EQ(runOf(samples, 0, 0), 10U * 16000);  // leading silence up to the first chunk
    double energy = 0;
    // The tone fills output frames 160000 to 184000. The sum leaves out 1600 frames at each end,
    // so that the resampler's edges do not disturb the level, and 20800 frames remain.
    for (std::size_t i = 160000 + 1600; i < 160000 + 22400; ++i) energy += std::pow(samples[i] / 32768.0, 2);
    // A sine of amplitude 0.5 has a root mean square of 0.5/√2, about 0.354. The tolerance allows
    // for filter ripple and rounding, which an exact sample comparison would not.
    EXPECT_NEAR(std::sqrt(energy / 20800), 0.5 / std::numbers::sqrt2, 0.01);
    // 184000 is 11.5 × 16000. The mean of the channels is 0.125, which is 4096, and finding it
    // from this very frame on also shows that the resampled run ended on time.
    EXPECT_EQ(runOf(samples, 184000, 4096), 8000U);  // the mean of 0.5 and -0.25
}

// A run at a new rate may begin a fraction of an output frame before the
// previous run's last frame, so that both round to the same frame: the file
// still holds exactly the frames the render reports.
TEST(TrackRenderer, RunsThatMeetWithinAFrameKeepTheFileAtItsFrameCount) {
    SessionFixture fixture;
    SessionManifest manifest = record(fixture, {CapturedAudio{"mic", PCMFrame(std::vector<float>(48002, 0.5F), 48000, 1, 0)},
                                                audioFrame("mic", 5, 1, 44100, 1, -0.5F)});
    ASSERT_EQ(manifest.chunks.size(), 2U);
    // The times are set by hand because the second frame was recorded at 5 s; the audio file
    // itself is unchanged. The overlap is about 10.7 µs, less than half a source frame at 44.1
    // kHz.
    manifest.chunks[1].start = 1.000031;  // 48002 frames end at 16000.67 output frames; this starts at 16000.50
    // The chunk holds one second of audio, so its end moves with its start to keep the record
    // consistent with its frame count.
    manifest.chunks[1].end = manifest.chunks[1].start + 1;
    const auto output = fixture.session() / "derived" / "mic-16k.caf";
    const RenderedTrack rendered = TrackRenderer::render(micRender(fixture.session(), manifest, output));
    // The length comes from the end of the last chunk: 2.000031 s × 16000 is 32000.496, which
    // rounds to 32000 frames.
    EXPECT_EQ(rendered.frameCount, RenderPlan::frames(1.000031 + 1));
    const auto caf = testsupport::inspectCAF(testsupport::readFile(output));
    EXPECT_EQ(caf.samples.size(), static_cast<std::size_t>(rendered.frameCount));
    // A CAF data chunk opens with a 4-byte edit count, followed here by 2 bytes for each mono
    // 16-bit sample.
    EXPECT_EQ(caf.dataSize, 4 + 2 * rendered.frameCount);
}

TEST(TrackRenderer, BrokenChunksFailTheRenderAndLeaveNoOutput) {
    SessionFixture fixture;
    // 32 s of audio are stored as a 30 s chunk and a 2 s chunk, so the damage below can hit either
    // one.
    const SessionManifest good = record(fixture, {audioFrame("mic", 0, 30, 16000), audioFrame("mic", 30, 2, 16000)});
    const auto output = SessionPaths::render("mic", fixture.session());
    TrackRenderer::render(micRender(fixture.session(), good, output));
    // These bytes are the reference for the last part of the test, where a later render to the
    // same path fails.
    const std::string earlier = testsupport::readFile(output);
    const auto second = fixture.session() / "audio/mic/000002.caf";

    struct Case {
        const char* name;
        // Gets both the manifest and the path of the second chunk's file, so a case can make the
        // record disagree with the disk or the disk with the record.
        std::function<void(SessionManifest&, const std::filesystem::path& secondChunk)> damage;
        std::string message;
    };
    const Case cases[] = {
        {"a chunk cut short on disk",
         [](SessionManifest&, const std::filesystem::path& chunk) {
             // The assertion leaves only this lambda when it fails; it can stand here because the
             // lambda returns nothing.
             ASSERT_EQ(::truncate(chunk.c_str(), static_cast<off_t>(std::filesystem::file_size(chunk) - 2000)), 0);
         },
         "Audio chunk audio/mic/000002.caf is shorter than the session manifest says."},
        {"a record claiming more frames", [](SessionManifest& m, const auto&) { m.chunks[1].frameCount += 1; },
         "Audio chunk audio/mic/000002.caf is shorter than the session manifest says."},
        {"a record at another rate", [](SessionManifest& m, const auto&) { m.chunks[0].sampleRate = 48000; },
         "Audio chunk audio/mic/000001.caf does not match its format in the session manifest."},
        {"a record with other channels", [](SessionManifest& m, const auto&) { m.chunks[1].channels = 2; },
         "Audio chunk audio/mic/000002.caf does not match its format in the session manifest."},
        {"a chunk that is not audio",
         [](SessionManifest&, const std::filesystem::path& chunk) { testsupport::writeFile(chunk, "not audio at all"); },
         "Audio chunk audio/mic/000002.caf is not readable audio."},
        {"a missing chunk", [](SessionManifest&, const std::filesystem::path& chunk) { std::filesystem::remove(chunk); },
         "Audio chunk audio/mic/000002.caf is missing."},
        {"a path leading out of the session",
         [](SessionManifest& m, const auto&) { m.chunks[0].relativePath = "audio/mic/../../../outside.caf"; },
         "Invalid or duplicate audio chunk metadata."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case records its own session, so damage done to files or records by one case does
        // not reach the next.
        SessionFixture session;
        SessionManifest manifest = record(session, {audioFrame("mic", 0, 30, 16000), audioFrame("mic", 30, 2, 16000)});
        const auto target = SessionPaths::render("mic", session.session());
        c.damage(manifest, session.session() / "audio/mic/000002.caf");
        const auto error = testsupport::errorOf([&] {
            TrackRenderer::render(micRender(session.session(), manifest, target));
        });
        // Stops the test if nothing was thrown, before the error is dereferenced.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_FALSE(testsupport::entryExists(target));
        EXPECT_FALSE(testsupport::hasTemporaryFile(target.parent_path()));
    }

    // A failed render leaves an earlier render untouched.
    ASSERT_EQ(::truncate(second.c_str(), static_cast<off_t>(std::filesystem::file_size(second) - 2000)), 0);
    EXPECT_EQ(messageOf([&] {
                  TrackRenderer::render(micRender(fixture.session(), good, output));
              }),
              "Audio chunk audio/mic/000002.caf is shorter than the session manifest says.");
    EXPECT_EQ(testsupport::readFile(output), earlier);
}

TEST(TrackRenderer, ACancelledRenderPublishesNothing) {
    SessionFixture fixture;
    const SessionManifest manifest = record(fixture, {audioFrame("mic", 0, 30, 16000), audioFrame("mic", 30, 30, 16000)});
    const auto output = SessionPaths::render("mic", fixture.session());
    // Settings are checked before any file work, which is why even the output's folder must still
    // be absent afterwards.
    EXPECT_EQ(messageOf([&] {
                  TrackRenderer::render({.session = fixture.session(),
                                         .manifest = manifest,
                                         .track = "mic",
                                         .to = output,
                                         .compressGapsLongerThan = -1,
                                         .keptSilence = 5, .env = testsupport::testEnv()});
              }),
              "Render gap settings must be finite and not negative.");
    EXPECT_FALSE(testsupport::entryExists(output.parent_path()));  // nothing touched, not even the folder

    std::stop_source before;
    // The token shares its state with the source, so the render sees the request from its very
    // first check.
    before.request_stop();
    TrackRenderer::RenderRequest stopped = micRender(fixture.session(), manifest, output);
    stopped.stop = before.get_token();
    EXPECT_THROW(TrackRenderer::render(stopped), CancellationError);
    EXPECT_FALSE(testsupport::entryExists(output));

    // Cancelled while the first chunk is read: the second is never opened.
    std::stop_source during;
    TrackRenderer::RenderRequest reading = micRender(fixture.session(), manifest, output);
    reading.progress = [&](double fraction) {
        // The two chunks are equally long, so a tenth of the work falls within the first. The
        // comparison is `>=` because no report need land on exactly 0.1, and asking again on later
        // reports has no effect.
        if (fraction >= 0.1) during.request_stop();
    };
    reading.stop = during.get_token();
    EXPECT_THROW(TrackRenderer::render(reading), CancellationError);
    EXPECT_FALSE(testsupport::entryExists(output));
    // By now the render was under way, so the temporary name is checked as well as the final one.
    EXPECT_FALSE(testsupport::hasTemporaryFile(output.parent_path()));
}

// The folder, the temporary file, its bytes and its publication are steps of
// the request's environment: a test's seams there see them, and a refused
// step fails the render and leaves the earlier render as it was.
TEST(TrackRenderer, TakesItsFileStepsFromTheRequestsEnvironment) {
    SessionFixture fixture;
    const SessionManifest manifest = record(fixture, {audioFrame("mic", 0, 2, 16000, 1, 0.5F)});
    const auto output = SessionPaths::render("mic", fixture.session());
    // Replaces only the environment, so all renders in this test share one session, manifest and
    // output path.
    const auto renderWith = [&](const SystemEnv& env) {
        TrackRenderer::RenderRequest request = micRender(fixture.session(), manifest, output);
        request.env = env;
        return TrackRenderer::render(request);
    };

    std::vector<std::filesystem::path> folders;
    std::vector<std::string> calls;
    // The `failCall` hook returns 0 to let a step go ahead or an errno value to refuse it. This
    // first environment refuses nothing and just notes the steps.
    const SystemEnv watched = testsupport::envWithHooks(
        {.beforeFolderCreate = [&](const std::filesystem::path& folder) { folders.push_back(folder); },
         .failCall =
             [&](const std::string& call) {
                 calls.push_back(call);
                 return 0;
             }});
    EXPECT_EQ(renderWith(watched).frameCount, 2 * 16000);
    EXPECT_EQ(folders, std::vector<std::filesystem::path>{output.parent_path()});
    // The order matters: the rename that gives the file its final name comes after the write, so
    // the output path does not show a half-written render.
    EXPECT_EQ(calls, (std::vector<std::string>{"create mic-16k.caf", "write mic-16k.caf", "rename mic-16k.caf"}));

    const std::string earlier = testsupport::readFile(output);
    // Replays the recorded steps as failures, one per pass. A new file step in the renderer
    // changes the list above and is then covered here as well.
    for (const std::string& refused : calls) {
        SCOPED_TRACE(refused);
        // `refused` is captured by value, so the hook holds its own copy of the step's name.
        const SystemEnv failing = testsupport::envWithHooks(
            {.failCall = [refused](const std::string& call) { return call == refused ? ENOSPC : 0; }});
        const auto error = testsupport::errorOf([&] { renderWith(failing); });
        ASSERT_TRUE(error);
        // ENOSPC is expected to reach the message as the system's own text, so the user learns the
        // cause.
        EXPECT_NE(error->message().find("No space left on device"), std::string::npos) << error->message();
        EXPECT_EQ(testsupport::readFile(output), earlier);
        EXPECT_FALSE(testsupport::hasTemporaryFile(output.parent_path()));
    }
}

}  // namespace TrackRendererTests
}  // namespace auren
