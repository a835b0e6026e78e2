/*
 * Replays the saved chunks of one track through speech sessions and checks what is fed, where the
 * resulting segments land in meeting time, and how a replay ends early. The table, stall, damage
 * and cancel tests build a session folder of generated tones, script fake sessions through a
 * factory and call the shared replay helper. Fakes are configured before the replay starts, and
 * their doors hold a call until the test opens them or the session is cancelled. A stall or an
 * unreadable chunk surfaces as ReplayIncomplete carrying the segments gathered so far, while a
 * stop request surfaces as CancellationError. The last two tests name no factory and check real
 * speech.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/Replay/TrackReplayer.hpp"
#include "AurenStorageTests/Session/SessionRecoveryFixture.hpp"
#include "AurenSpeechTests/SpeechTestSupport.hpp"
#include "LiveSpeechFakes.hpp"
#include "ReplayTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "SpokenSegments.hpp"

namespace auren {
namespace TrackReplayerTests {

using namespace auren::testsupport;
using namespace std::chrono_literals;

// Fixes the track, locale and backend so that a test varies only what it is about. Without
// timeouts the replay runs with no limits; env can be swapped to make file steps fail.
std::vector<TranscriptSegment> replay(const ReplaySessionFixture& fixture, FakeSpeechFactory& factory, double from,
                                      std::optional<StopTimeouts> timeouts = std::nullopt,
                                      std::stop_token token = {}, const SystemEnv& env = testEnv(),
                                      std::function<void(double)> progress = {}) {
    return TrackReplayer::replay({.directory = fixture.folder(),
                                  .track = "mic",
                                  .locale = "en-US",
                                  .backend = SpeechBackend::speech,
                                  .contextualStrings = {"Murmel"},
                                  .from = from,
                                  .makeSpeech = factory.function(),
                                  .timeouts = timeouts,
                                  .workers = WorkerPool::current(),
                                  .env = env,
                                  .progress = std::move(progress)},
                                 token);
}

// Counts frames rather than samples: each buffer's sample count covers all its channels, so it is
// divided by the channel count before summing.
std::size_t framesFed(const FakeSpeechSession& session) {
    std::size_t total = 0;
    for (const auto& frame : session.appended()) total += frame.samples / static_cast<std::size_t>(frame.channels);
    return total;
}

struct Chunk {
    const char* id;
    double start;
    double seconds;
    int rate = 16000;
    bool removed = false;  // listed, but its file is gone
};

TEST(TrackReplayer, EntersChunksAtTheStartPointAndStartsASessionAfterEachGap) {
    struct Case {
        const char* name;
        double from;
        std::vector<Chunk> chunks;
        // One entry per expected session, so the length of this list is also the expected number
        // of sessions.
        std::vector<std::size_t> framesPerSession;
        std::vector<double> origins;  // where each session's segments land
    };
    // In the first row c2 starts at 1.0 and the replay at 1.3, so 0.3 x 44100 = 13230 frames are
    // skipped and 30870 fed. In binary 1.3 - 1.0 comes out slightly above 0.3, and a plain ceil
    // would skip 13231; the 1e-6 absorbs that. In the overlap row c1 has been fed up to 1.0, so
    // c2, which starts at 0.5, is entered 8000 frames in and adds its last 8000. In the
    // shared-session row the 1.0 s gap adds no frames: 32000 is just the two chunks.
    const std::vector<Case> cases{
        {"a chunk ending at the start point is never opened; the next is entered at ceil(rate x delta - 1e-6)",
         1.3,
         {{"c1", 0, 1.3, 44100, true}, {"c2", 1.0, 1.0, 44100}},
         {44100 - 13230},
         {1.0 + 13230.0 / 44100}},
        {"chunks 1.0 s apart share a session", 0, {{"c1", 0, 1.0}, {"c2", 2.0, 1.0}}, {32000}, {0}},
        {"chunks 1.001 s apart start a second session",
         0,
         {{"c1", 0, 1.0}, {"c2", 2.001, 1.0}},
         {16000, 16000},
         {0, 2.001}},
        {"an overlapping chunk is entered where the fed audio ends",
         0,
         {{"c1", 0, 1.0}, {"c2", 0.5, 1.0}},
         {16000 + 8000},
         {0}},
        {"a start of -5 counts as 0", -5, {{"c1", 0, 1.0}}, {16000}, {0}},
        {"nothing after the start point: one session, started and finished", 5, {{"c1", 0, 1.0}}, {0}, {5}},
    };
    // With the standard limits the appends of a chunk run as one batch on a
    // worker; what is fed, and where, stays the same.
    for (const auto& c : cases) for (const bool limited : {false, true}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(limited ? "with the standard limits" : "without limits");
        ReplaySessionFixture fixture;
        for (const auto& chunk : c.chunks) {
            const auto path = fixture.addTone("mic", chunk.id, chunk.start, chunk.seconds, chunk.rate);
            // The chunk is removed after it was listed, so an attempt to open it would end the
            // replay with an error. Passing therefore shows that a chunk ending exactly at the
            // start point is skipped unopened.
            if (chunk.removed) std::filesystem::remove(path);
        }
        fixture.addTone("system", "other", 0, 3.0);  // another track is never read
        FakeSpeechFactory factory;
        // Each session returns one segment at its own time 0, so the start seen after the replay
        // is exactly that session's origin in meeting time.
        factory.configure = [](FakeSpeechSession& session) { session.finishResult = {segment("s", 0, 0.1)}; };

        // The lock lets the progress callback run on whichever thread does the feeding.
        std::mutex progressMutex;
        std::vector<double> progress;
        const auto segments =
            replay(fixture, factory, c.from, limited ? std::optional(StopTimeouts::standard) : std::nullopt, {},
                   testEnv(), [&](double fraction) {
                       std::lock_guard lock(progressMutex);
                       progress.push_back(fraction);
                   });

        // The share of the audio from the start point fed, overlaps counted once.
        const std::size_t fedFrames =
            std::accumulate(c.framesPerSession.begin(), c.framesPerSession.end(), std::size_t{0});
        // When no audio lies after the start point there is no share to report, so the callback
        // must stay silent rather than report 0 or divide by zero.
        EXPECT_EQ(progress.empty(), fedFrames == 0);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        if (!progress.empty()) EXPECT_NEAR(progress.back(), 1.0, 1e-9);

        const auto sessions = factory.sessions();
        ASSERT_EQ(sessions.size(), c.framesPerSession.size());
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            EXPECT_EQ(framesFed(*sessions[i]), c.framesPerSession[i]) << "session " << i;
            // Every session is finished exactly once, including the one that was fed nothing.
            EXPECT_EQ(sessions[i]->finishCalls(), 1);
            const auto fed = sessions[i]->appended();
            if (!fed.empty()) {
                // Session time starts at the first audio fed, not at the meeting's start. A
                // session whose audio begins at 2.001 s still sees its first frame at 0, and the
                // offset is added back to its segments.
                EXPECT_EQ(fed.front().start, 0.0);
            }
        }
        ASSERT_EQ(segments.size(), c.origins.size());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_DOUBLE_EQ(segments[i].start, c.origins[i]);
            EXPECT_EQ(segments[i].track, "mic");
        }
        EXPECT_EQ(factory.lastContextualStrings(), std::vector<std::string>{"Murmel"});
    }
}

TEST(TrackReplayer, AStartTimeThatIsNotFiniteFailsBeforeTheManifestIsRead) {
    FakeSpeechFactory factory;
    // The folder does not exist, so reading the manifest first would give a different error. The
    // exact message and the zero factory calls together show that the start time is checked before
    // anything else is touched.
    for (const double from : {std::nan(""), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(thrownMessage([&] {
                      TrackReplayer::replay({.directory = "/nonexistent/session.auren",
                                             .track = "mic",
                                             .locale = "en-US",
                                             .backend = SpeechBackend::speech,
                                             .from = from,
                                             .makeSpeech = factory.function(),
                                             .workers = WorkerPool::current(),
                                             .env = testsupport::testEnv()});
                  }),
                  "The replay start time must be a finite number.");
    }
    EXPECT_EQ(factory.calls(), 0);
}

TEST(TrackReplayer, AStalledStepEndsTheReplayWithWhatWasTranscribed) {
    // The 500 ms value is the one that runs out in both cases below, which is why their messages
    // say 0.5 s.
    const StopTimeouts limits{5000ms, 500ms, 0};
    const std::string respond =
        "Speech did not respond within 0.5 s while transcribing the saved audio; the rest of the track is not "
        "transcribed.";
    {
        SCOPED_TRACE("an append that does not return");
        ReplaySessionFixture fixture;
        fixture.addTone("mic", "c1", 10.0, 1.0);
        FakeSpeechFactory factory;
        // The first append delivers a final, then the second blocks at the closed door and ignores
        // stop requests. The replay has to give up on the call by its limit instead of waiting for
        // it to return.
        factory.configure = [](FakeSpeechSession& session) {
            session.finalsOnAppend[0] = segment("F", 0.1, 0.2, "said before the stall");
            session.holdAppendFrom = 1;
            session.appendDoor.close();
            session.appendIgnoresStop = true;
        };
        try {
            replay(fixture, factory, 0, limits);
            FAIL() << "no error";
        } catch (const ReplayIncomplete& incomplete) {
            EXPECT_EQ(incomplete.message(), respond);
            EXPECT_STREQ(incomplete.what(), respond.c_str());
            ASSERT_EQ(incomplete.segments().size(), 1u);
            EXPECT_EQ(incomplete.segments()[0].id, "F");
            // The salvaged segment is already in meeting time: 0.1 s into a session whose audio
            // starts at 10.0 gives 10.1. Salvage goes through the same shift and track labelling
            // as a complete result.
            EXPECT_DOUBLE_EQ(incomplete.segments()[0].start, 10.1);
            EXPECT_EQ(incomplete.segments()[0].track, "mic");
        }
        // The unresponsive session is cancelled in the background.
        EXPECT_TRUE(waitUntil([&] { return factory.session(0)->cancels() >= 1; }));
    }
    {
        SCOPED_TRACE("a first session that does not start");
        ReplaySessionFixture fixture;
        fixture.addTone("mic", "c1", 0, 1.0);
        FakeSpeechFactory factory;
        // Here the making of the first session is what hangs, so there is no session to cancel
        // when the limit passes and no segment to salvage.
        factory.holdFrom = 0;
        factory.makeIgnoresStop = true;
        factory.makeDoor.close();
        try {
            replay(fixture, factory, 0, limits);
            FAIL() << "no error";
        } catch (const ReplayIncomplete& incomplete) {
            EXPECT_EQ(incomplete.message(),
                      "Speech did not start within 0.5 s while transcribing the saved audio; the rest of the track is "
                      "not transcribed.");
            EXPECT_TRUE(incomplete.segments().empty());
        }
        // Opening the door lets the abandoned creation complete after the replay has already
        // thrown. The wait below checks for a null session first, since the late one appears on
        // another thread.
        factory.makeDoor.open();
        // The session that arrives late is cancelled.
        EXPECT_TRUE(waitUntil([&] { return factory.session(0) && factory.session(0)->cancels() == 1; }));
    }
}

TEST(TrackReplayer, AChunkThatCannotBeReadEndsTheReplayWithTheSalvagedFinals) {
    // The three ways c2 fails: no file, a symbolic link in its place, or a regular file whose open
    // is refused. c1 stays readable in each, so a final exists to be salvaged.
    enum class Damage { missing, linked, refused };
    const std::pair<Damage, std::string> cases[] = {
        {Damage::missing, "The audio chunk audio/mic/c2.caf is missing or is not a regular file."},
        {Damage::linked, "The audio chunk audio/mic/c2.caf is missing or is not a regular file."},
        // The chunk is opened through the caller's file steps.
        {Damage::refused, "Could not open the audio chunk audio/mic/c2.caf."},
    };
    for (const auto& [damage, message] : cases) {
        SCOPED_TRACE(message);
        ReplaySessionFixture fixture;
        const auto first = fixture.addTone("mic", "c1", 0, 1.0);
        const auto second = fixture.addTone("mic", "c2", 1.0, 1.0);
        // The link case needs the original removed too, because a symlink cannot be created over
        // an existing file. The link points at c1, which is valid audio, so it is refused for
        // being a link and not for its content.
        if (damage != Damage::refused) std::filesystem::remove(second);
        if (damage == Damage::linked) std::filesystem::create_symlink(first, second);
        SystemEnv env = SystemEnv::system();
        // Only c2.caf is refused; other opens go to the system, so the manifest and c1 are read
        // normally. As with a real failed open, the replacement returns -1 with errno set.
        env.files.open = [damage](int folder, const char* name, int flags, mode_t mode) {
            if (damage == Damage::refused && std::string(name) == "c2.caf") {
                errno = EACCES;
                return -1;
            }
            return FileSteps::systemOpen(folder, name, flags, mode);
        };
        FakeSpeechFactory factory;
        factory.configure = [](FakeSpeechSession& session) { session.finalsOnAppend[0] = segment("F", 0.1, 0.2); };
        try {
            replay(fixture, factory, 0, std::nullopt, {}, env);
            FAIL() << "no error";
        } catch (const ReplayIncomplete& incomplete) {
            EXPECT_EQ(incomplete.message(), message);
            EXPECT_EQ(idsOf(incomplete.segments()), std::vector<std::string>{"F"});
        }
        // After a read failure the session is cancelled, not finished. The salvaged final must
        // therefore come from what was delivered during the appends, not from a finish result.
        EXPECT_EQ(factory.session(0)->cancels(), 1);
        EXPECT_EQ(factory.session(0)->finishCalls(), 0);
    }
}

TEST(TrackReplayer, CancellingDuringAnAppendIsACancellation) {
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "with limits" : "without limits");
        ReplaySessionFixture fixture;
        fixture.addTone("mic", "c1", 0, 1.0);
        FakeSpeechFactory factory;
        factory.configure = [](FakeSpeechSession& session) {
            session.finalsOnAppend[0] = segment("F", 0.1, 0.2);
            session.holdAppendFrom = 1;
            session.appendDoor.close();
            session.appendIgnoresStop = true;  // only a cancel of the session ends it
        };
        std::stop_source stop;
        // The replay blocks inside the held append, so it runs on another thread while this one
        // requests the stop. The future carries its exception back to get().
        auto replaying = std::async(std::launch::async, [&] {
            return replay(fixture, factory, 0, limited ? std::optional(StopTimeouts::standard) : std::nullopt,
                          stop.get_token());
        });
        // Waiting until the door is holding places the stop inside the append. Requested earlier,
        // it could end the replay before the append began and leave this path untested.
        ASSERT_TRUE(waitUntil([&] { return factory.session(0) && factory.session(0)->appendDoor.holding(); }));
        stop.request_stop();
        // One final was already delivered, yet the outcome is a cancellation and not a
        // ReplayIncomplete with salvaged segments. This holds with and without limits.
        EXPECT_THROW(replaying.get(), CancellationError);
        EXPECT_GE(factory.session(0)->cancels(), 1);
    }
}

TEST(TrackReplayer, TranscribesASavedChunkWithPocketsphinxInMeetingTime) {
    TemporaryFolder speech;
    writeSpeech(speech / "speech.wav", testSentence);
    const Sound sound = readSound(speech / "speech.wav");
    ReplaySessionFixture fixture;
    fixture.addChunk("mic", "speech", 200.0, sound.samples, static_cast<int>(sound.sampleRate));

    // The replay starts at 190, ten seconds before the chunk at 200, so the words must be placed
    // by the chunk's own start and not by the requested start time.
    const auto segments = TrackReplayer::replay({.directory = fixture.folder(),
                                                 .track = "mic",
                                                 .locale = "en-US",
                                                 .backend = SpeechBackend::speech,
                                                 .from = 190.0,
                                                 .timeouts = StopTimeouts::standard,
                                                 .workers = WorkerPool::current(),
                                             .env = testsupport::testEnv()});

    expectSpokenAt(segments, sound, 200);
}

// A chunk its recorder never finished (killed while it was open) is repaired
// by recovery; replay and render then read it as any finished chunk.
TEST(TrackReplayer, ARecoveredOpenChunkIsReplayedAndRenderedLikeAFinishedOne) {
    TemporaryFolder speech;
    writeSpeech(speech / "speech.wav", testSentence);
    const Sound sound = readSound(speech / "speech.wav");
    // Samples are clamped before scaling so that none can overflow a short. Full scale maps to
    // 32767 or -32767, and 0.5 becomes 16384 after rounding.
    std::vector<short> pcm(sound.samples.size());
    std::transform(sound.samples.begin(), sound.samples.end(), pcm.begin(),
                   [](float sample) { return static_cast<short>(std::lround(std::clamp(sample, -1.0F, 1.0F) * 32767)); });
    TemporaryFolder root;
    fs::path folder;
    {
        // Leaves a folder as an interrupted recorder would: the chunk's opening is recorded, its
        // file is written in the open form, and no closing event follows. The lock is released and
        // the archive goes out of scope before recovery works on the same folder.
        const auto archive = SessionArchive::create(root.path(), {.name = "Standup",
                                                                  .source = AudioSource::microphone,
                                                                  .locale = "en-US",
                                                                  .backend = SpeechBackend::speech,
                                                                  .env = testsupport::testEnv()});
        folder = archive->directory();
        archive->recordEvent(MeetingEventKind::chunkOpened,
                             recovery::chunkOpenedDetails(recovery::chunkPath(1), "mic", 200.0, sound.sampleRate, 1));
        ASSERT_TRUE(recovery::writeOpenCAF(folder / recovery::chunkPath(1), static_cast<int>(sound.sampleRate), 1, pcm, 1));
        archive->releaseLock();
    }
    const RecoveryReport report = SessionArchive::recover(folder, testsupport::testEnv());
    ASSERT_TRUE(report.manifest);
    ASSERT_EQ(report.manifest->chunks.size(), 1u);
    // The chunk is mono, so one sample is one frame and recovery must account for each sample
    // written.
    EXPECT_EQ(report.manifest->chunks[0].frameCount, static_cast<std::int64_t>(pcm.size()));

    const auto segments = TrackReplayer::replay({.directory = folder,
                                                 .track = "mic",
                                                 .locale = "en-US",
                                                 .backend = SpeechBackend::speech,
                                                 .from = 190.0,
                                                 .timeouts = StopTimeouts::standard,
                                                 .workers = WorkerPool::current(),
                                             .env = testsupport::testEnv()});
    expectSpokenAt(segments, sound, 200);

    const auto rendered = root / "mic.caf";
    // The 60 and 5 given here must match those passed to renderedSeconds below, or the predicted
    // length would describe a different compression of the gaps.
    TrackRenderer::render({.session = folder,
                           .manifest = *report.manifest,
                           .track = "mic",
                           .to = rendered,
                           .compressGapsLongerThan = 60,
                           .keptSilence = 5, .env = testsupport::testEnv()});
    const Sound render = readSound(rendered);
    EXPECT_EQ(render.sampleRate, TrackRenderer::sampleRate);
    // The length may differ from the prediction by one sample, which leaves room for rounding
    // seconds to whole samples.
    EXPECT_NEAR(static_cast<double>(render.samples.size()),
                TrackRenderer::renderedSeconds(*report.manifest, "mic", 60, 5) * TrackRenderer::sampleRate, 1.0);
    // The length alone would also fit a silent file; a peak above 0.05 shows that the recovered
    // speech reached the render.
    EXPECT_GT(*std::max_element(render.samples.begin(), render.samples.end()), 0.05F);
}

}  // namespace TrackReplayerTests
}  // namespace auren
