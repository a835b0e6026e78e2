/*
 * Records short sessions with the real chunk writer, bends a copy of the manifest in memory, and
 * checks what playback is built from it. `build` takes the folder, that manifest and an
 * environment, and returns the placed tracks; `makePlayback` adds the microphone's volume plan or
 * throws when nothing can play. Chunks that are dropped show up only as lines in the "review" log,
 * so most tests compare placements and captured lines together. A `LogCapture` therefore has to be
 * in place before the call whose lines it checks.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenMeeting/Workspace/Review/Playback/SessionAudioComposition.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenMeetingTests/Workspace/Review/PlaybackSessionFixture.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SessionAudioCompositionTests {

namespace fs = std::filesystem;
using testsupport::level;
using testsupport::PlaybackSession;
using testsupport::timeCode;

// Placements count in ticks while manifest starts and `Range` values count in seconds, so expected
// positions are written as seconds times this.
constexpr std::int64_t tps = PlaybackComposition::ticksPerSecond;

// Builds only the manifest entry; no file is written. The defaults describe one usable second
// (48000 frames at 48000 Hz from 0), so a case can spoil a single value and leave the rest valid.
AudioChunkRecord record(std::string id, std::string path, double start = 0, double rate = 48000,
                        std::int64_t frames = 48000, std::string track = "mic") {
    AudioChunkRecord chunk;
    chunk.id = std::move(id);
    chunk.track = std::move(track);
    chunk.relativePath = std::move(path);
    chunk.start = start;
    chunk.sampleRate = rate;
    chunk.frameCount = frames;
    return chunk;
}

std::vector<std::string> reviewLines(const LogCapture& capture) { return capture.messages("review"); }

TEST(SessionAudioComposition, WithoutAnyPlaceableChunkThereIsNothingToPlay) {
    PlaybackSession session;
    SessionManifest manifest = session.manifest();
    // The same message is expected for a manifest with no chunks and for one whose only chunk
    // cannot be placed: playback throws in both cases rather than returning an empty composition.
    const std::string expected = "This meeting has no saved audio to play.";
    EXPECT_EQ(testsupport::thrownMessage(
                  [&] { SessionAudioComposition::makePlayback(session.folder(), manifest, testsupport::testEnv()); }),
              expected);
    // Nothing was recorded in this session, so the entry names a file that is not on disk.
    manifest.chunks = {record("c1", "audio/mic/000001.caf")};
    LogCapture capture;
    EXPECT_EQ(testsupport::thrownMessage(
                  [&] { SessionAudioComposition::makePlayback(session.folder(), manifest, testsupport::testEnv()); }),
              expected);
    EXPECT_EQ(reviewLines(capture),
              std::vector<std::string>{"Audio chunk c1 is missing; left out of playback"});
}

TEST(SessionAudioComposition, PlacesEachChunkAtItsTimeAndNeverPlaysAudioTwice) {
    PlaybackSession session;
    // The gaps at 30 to 40 s and 70 to 72 s make the writer close a chunk each time, giving three
    // files of 30, 30 and 2 s. The overlaps the test needs cannot be recorded, since the fixture
    // wants later starts on each track, so the starts are moved in the manifest afterwards.
    session.record("mic", 0, level(30, 0.1f)).record("mic", 40, level(30, 0.2f)).record("mic", 72, level(2, 0.3f));
    SessionManifest manifest = session.manifest();
    ASSERT_EQ(manifest.chunks.size(), 3U);
    manifest.chunks[1].start = 29;  // B starts a second before A ends
    manifest.chunks[2].start = 61;  // C after a 2 s gap
    LogCapture capture;
    const auto built = SessionAudioComposition::build(session.folder(), manifest, testsupport::testEnv());
    ASSERT_EQ(built.composition.tracks.size(), 1U);
    const auto& placements = built.composition.tracks[0].placements;
    ASSERT_EQ(placements.size(), 3U);
    EXPECT_EQ(placements[0].destination, 0);
    EXPECT_EQ(placements[0].length, 30 * tps);
    // B's first second repeats A: it is dropped and B follows A.
    EXPECT_EQ(placements[1].firstFrame, 48000);
    // B now runs from 29 to 59 s and A ends at 30 s, so one second, 48000 frames at 48 kHz, is
    // skipped in the file. The start moves to 30 s by the same amount and the end stays at 59 s:
    // dropping repeated audio does not shift what follows it.
    EXPECT_EQ(placements[1].destination, 30 * tps);
    EXPECT_EQ(placements[1].end(), 59 * tps);
    EXPECT_EQ(placements[2].destination, 61 * tps);
    using Range = SessionAudioComposition::Range;
    // The same layout in seconds. Touching ranges stay separate, one for each placed chunk, and
    // the silence from 59 to 61 s belongs to none.
    EXPECT_EQ(built.placed.at("mic"), (std::vector<Range>{{0, 30}, {30, 59}, {61, 63}}));
    EXPECT_EQ(built.trackIDs.at("mic"), 1);
    EXPECT_DOUBLE_EQ(built.composition.duration(), 63);
    EXPECT_EQ(reviewLines(capture), std::vector<std::string>{"Playback track mic: 3 of 3 chunks"});

    // A chunk inside audio already placed follows that audio; one wholly
    // inside it is left out.
    manifest.chunks[1].start = 10;
    // B now covers 10 to 40 s, so its first 20 s are dropped and 30 to 40 s remain. C covers 20 to
    // 22 s, which ends before the 40 s already placed, so nothing of it is left to play.
    manifest.chunks[2].start = 20;
    LogCapture again;
    const auto inside = SessionAudioComposition::build(session.folder(), manifest, testsupport::testEnv());
    EXPECT_EQ(inside.placed.at("mic"), (std::vector<Range>{{0, 30}, {30, 40}}));
    EXPECT_EQ(reviewLines(again),
              (std::vector<std::string>{
                  "Audio chunk " + manifest.chunks[2].id +
                      " holds no audio after what is already placed; left out of playback",
                  "Playback track mic: 2 of 3 chunks"}));
}

// Each case adds one bad chunk to two good ones and expects the two good ones to play on. One
// unusable chunk must not cost the listener the rest of the track.
TEST(SessionAudioComposition, LeavesOutChunksItCannotPlayWithALineEach) {
    PlaybackSession session;
    session.record("mic", 0, level(1, 0.1f)).record("mic", 5, level(1, 0.1f));
    const SessionManifest base = session.manifest();
    fs::create_directories(session.folder() / "audio" / "other");
    testsupport::writeFile(session.folder() / "audio" / "mic" / "text.caf", "not audio at all");
    // The link points at a recorded chunk that plays well under its own path, so leaving it out
    // can only be due to the link and not to the audio behind it.
    fs::create_symlink(session.folder() / base.chunks[0].relativePath, session.folder() / "audio" / "mic" / "link.caf");
    struct Case {
        std::string name;
        AudioChunkRecord bad;
        std::optional<std::string> line;  // the bad chunk's line, if any
        std::string summary;
    };
    const std::string outside = "Audio chunk bad has a path outside its session; left out of playback";
    // Nearly all bad chunks start at 9 s, clear of the good ones at 0 to 1 s and 5 to 6 s, so
    // overlap cannot be why they are missing. Chunks that are tried and rejected still count in
    // the total ("2 of 3"); those whose rate, start or frame count rules them out beforehand get
    // no line and do not count ("2 of 2").
    const std::vector<Case> cases = {
        {"empty path", record("bad", "", 9), outside, "Playback track mic: 2 of 3 chunks"},
        {"absolute path", record("bad", "/a", 9), outside, "Playback track mic: 2 of 3 chunks"},
        {"two slashes", record("bad", "audio//mic/000001.caf", 9), outside, "Playback track mic: 2 of 3 chunks"},
        {"a dot", record("bad", "./audio/mic/000001.caf", 9), outside, "Playback track mic: 2 of 3 chunks"},
        {"two dots", record("bad", "audio/../audio/mic/000001.caf", 9), outside, "Playback track mic: 2 of 3 chunks"},
        {"missing", record("bad", "audio/mic/000099.caf", 9), "Audio chunk bad is missing; left out of playback",
         "Playback track mic: 2 of 3 chunks"},
        {"not audio", record("bad", "audio/mic/text.caf", 9), "Audio chunk bad is not readable audio; left out of playback",
         "Playback track mic: 2 of 3 chunks"},
        {"a rate of 0: never tried", record("bad", "audio/mic/000001.caf", 9, 0), std::nullopt,
         "Playback track mic: 2 of 2 chunks"},
        {"a start before 0: never tried", record("bad", "audio/mic/000001.caf", -1), std::nullopt,
         "Playback track mic: 2 of 2 chunks"},
        {"no frames: never tried", record("bad", "audio/mic/000001.caf", 9, 48000, 0), std::nullopt,
         "Playback track mic: 2 of 2 chunks"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case starts from a fresh copy, so bad chunks do not pile up from one case to the
        // next.
        SessionManifest manifest = base;
        manifest.chunks.push_back(each.bad);
        LogCapture capture;
        const auto built = SessionAudioComposition::build(session.folder(), manifest, testsupport::testEnv());
        EXPECT_EQ(built.composition.tracks.at(0).placements.size(), 2U);
        std::vector<std::string> expected;
        if (each.line) expected.push_back(*each.line);
        expected.push_back(each.summary);
        // The whole list is compared, so an extra line fails the case as much as a missing one;
        // the chunk's line comes before the track's summary.
        EXPECT_EQ(reviewLines(capture), expected);
    }
    // A link is never followed.
    SessionManifest linked = base;
    linked.chunks.push_back(record("bad", "audio/mic/link.caf", 9));
    LogCapture capture;
    SessionAudioComposition::build(session.folder(), linked, testsupport::testEnv());
    // Stops the test here when nothing was logged, because the next line indexes the first entry.
    // Only the start of that entry is compared, which leaves the reason in the parentheses open.
    ASSERT_FALSE(reviewLines(capture).empty());
    EXPECT_TRUE(reviewLines(capture)[0].starts_with("Audio chunk bad cannot be opened (")) << reviewLines(capture)[0];
}

TEST(SessionAudioComposition, PlaysTracksInOrderAndPlansTheMicrophoneOnlyBesideSystemAudio) {
    SessionManifest manifest;
    // Tracks are added out of order, and within each track the "2" chunk comes before the "1"
    // chunk at the same start. The expected front chunk therefore has to come from breaking the
    // tie, not from manifest order.
    for (const std::string track : {"zeta", "system", "mic", "alpha"}) {
        manifest.chunks.push_back(record(track + "2", "b", 5, 48000, 1, track));
        manifest.chunks.push_back(record(track + "1", "a", 5, 48000, 1, track));
    }
    // A rate of 0 makes this chunk unusable, yet its track is still listed, with no chunks;
    // callers of `order` must cope with an empty list.
    manifest.chunks.push_back(record("unusable", "x", 0, 0, 1, "beta"));
    std::vector<std::string> names;
    for (const auto& [name, chunks] : SessionAudioComposition::order(manifest)) {
        names.push_back(name + ":" + (chunks.empty() ? std::string("-") : chunks.front().id));
    }
    // The microphone comes first, then system audio, then the other tracks by name.
    EXPECT_EQ(names, (std::vector<std::string>{"mic:mic1", "system:system1", "alpha:alpha1", "beta:-", "zeta:zeta1"}));

    PlaybackSession micOnly;
    micOnly.record("mic", 0, level(1, 0.1f));
    const auto mic = SessionAudioComposition::makePlayback(micOnly.folder(), micOnly.manifest(),
                                                           testsupport::testEnv());
    // Without system audio there is no echo to turn down, so both the plan and the mix stay empty
    // and the microphone plays unchanged.
    EXPECT_EQ(mic.micTrackID, std::optional<std::int32_t>(1));
    EXPECT_FALSE(mic.systemPlaced);
    EXPECT_FALSE(mic.micVolume);
    EXPECT_FALSE(mic.audioMix());

    PlaybackSession call(AudioSource::microphoneAndSystem);
    // System audio is recorded first here, and the microphone still gets track 1: the number
    // follows the playback order, not the order of recording.
    call.record("system", 0, level(2, 0.2f)).record("mic", 0, level(2, 0.1f));
    const auto unmasked = SessionAudioComposition::makePlayback(call.folder(), call.manifest(), testsupport::testEnv());
    EXPECT_EQ(unmasked.micTrackID, std::optional<std::int32_t>(1));
    EXPECT_EQ(unmasked.systemPlaced, (std::vector<SessionAudioComposition::Range>{{0, 2}}));
    // System audio alone is not enough for a plan; until a mask is stored the microphone is left
    // as it is.
    EXPECT_FALSE(unmasked.micVolume);

    // With a stored echo mask the microphone gets a plan, and its mix.
    std::vector<std::uint8_t> classes(125, 1);
    const AcousticEchoMask mask = *AcousticEchoMask::make(classes, std::vector<std::int8_t>(125, 0));
    const auto bytes = mask.bytes();
    EchoMaskRecord stored;
    stored.sessionID = call.manifest().id;
    stored.analysisVersion = EchoAnalysis::version;
    // The record is filled from the same manifest and mask that playback will meet: session id,
    // audio key, 125 frames for the 2 s of audio, and a digest of the mask's bytes. Change the
    // recording above and these have to change with it.
    stored.audio = EchoMaskStore::audioKey(call.manifest());
    stored.verdict = EchoAnalysis::Verdict::echo;
    stored.delay = EchoAnalysis::DelayFit{10, 9, 8, 100.0, 0.0};
    stored.frames = EchoMaskRecord::Frames{
        125, AcousticEchoMask::hopSeconds, AcousticEchoMask::firstCentreSeconds,
        SHA256::hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())), 125, 0};
    stored.seconds = 2;
    EchoMaskStore::write(stored, mask, call.folder(), testsupport::testEnv());
    const auto masked = SessionAudioComposition::makePlayback(call.folder(), call.manifest(), testsupport::testEnv());
    ASSERT_TRUE(masked.micVolume);
    EXPECT_EQ(*masked.micVolume, (ReviewMicVolume{0, {}}));  // all echo, and system audio throughout
    ASSERT_TRUE(masked.audioMix());
    EXPECT_EQ(masked.audioMix()->trackID, 1);
    {
        // The mask is read through the environment the playback is given: in
        // one whose file layer cannot read it, the microphone has no plan.
        LogCapture capture;
        // The hook returns an error number for the one call named and 0, meaning go ahead, for the
        // others. The stored mask is still good, as the call above has just used it, so only the
        // environment differs.
        const SystemEnv failingRead = testsupport::envWithHooks(
            {.failCall = [](const std::string& call) { return call == "read mask.json" ? EIO : 0; }});
        EXPECT_FALSE(SessionAudioComposition::makePlayback(call.folder(), call.manifest(), failingRead).micVolume);
    }

    // A mask that cannot be used is logged and the microphone plays as it is.
    nlohmann::json newer = nlohmann::json::parse(testsupport::readFile(EchoMaskStore::recordURL(call.folder())));
    // Only the version changes; the other fields are those accepted above, so the refusal comes
    // from the version alone.
    newer["schemaVersion"] = 3;  // made by a newer version
    testsupport::writeFile(EchoMaskStore::recordURL(call.folder()), newer.dump());
    LogCapture capture;
    const auto unreadable = SessionAudioComposition::makePlayback(call.folder(), call.manifest(),
                                                                  testsupport::testEnv());
    EXPECT_FALSE(unreadable.micVolume);
    bool logged = false;
    // Other "review" lines may be captured as well, so the expected one is searched for, and by
    // its beginning only, leaving the reason after the colon open.
    for (const std::string& line : reviewLines(capture)) {
        logged = logged || line.starts_with("Session " + call.manifest().id + ": echo mask not used for playback: ");
    }
    EXPECT_TRUE(logged);
}

TEST(SessionAudioComposition, AStoppedLoadEndsWithCancellation) {
    PlaybackSession session;
    // One playable chunk is recorded so that the error cannot be the one for a session without
    // audio.
    session.record("mic", 0, level(1, 0.1f));
    std::stop_source stop;
    // The stop is requested before the load begins, so the outcome does not depend on timing.
    stop.request_stop();
    EXPECT_THROW(SessionAudioComposition::makePlayback(session.folder(), session.manifest(), testsupport::testEnv(),
                                                       stop.get_token()),
                 CancellationError);
}

}  // namespace SessionAudioCompositionTests
}  // namespace auren
