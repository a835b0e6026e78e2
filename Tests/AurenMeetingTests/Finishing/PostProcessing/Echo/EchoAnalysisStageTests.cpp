/*
 * Tests the echo check of a recorded call from its chunks to its stored verdict. Sessions are
 * recorded with the real chunk writer; the stage then analyses prepared tracks, or prepares them
 * itself, and saves the result through EchoMaskStore, where later calls look it up to decide
 * whether the check is still needed. Other tests compare the two readers that serve audio in
 * session time, one over a rendered file and one over the chunks. Signals are generated with fixed
 * seeds, apart from one test that has speech spoken by flite.
 */
#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/ChunkEchoAudio.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/RenderedEchoAudio.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TestEnv.hpp"
#include "LiveSessionTestSupport.hpp"

namespace auren {
namespace EchoAnalysisStageTests {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::errorOf;
using testsupport::writeFile;
using Verdict = EchoAnalysis::Verdict;
using State = EchoAnalysisStage::Saved::State;

// An integer, so divisions need a floating-point side to keep fractions, as in 40.0 / rate. In
// rate / 4 the whole-number result is wanted: 4000 samples, a quarter of a second.
constexpr std::int64_t rate = 16000;

// A recorded session whose tracks hold the given 16 kHz samples from 0 s.
struct RecordedSession {
    testsupport::LiveSessionFixture fixture;
    // Read after the recording is closed, so it lists the finished chunks. It is a snapshot and
    // does not follow later changes to the session's files.
    SessionManifest manifest;

    // The microphone is written before the system audio, and a later test relies on the last chunk
    // being a system one. The writer has to finish and the fixture to close before the manifest is
    // read.
    RecordedSession(const std::vector<float>& microphone, const std::vector<float>& system) {
        AudioChunkWriter writer(fixture.archive(), 30, true);
        // An empty vector leaves the track out of the session altogether, which is how a session
        // with one track is made. Silence is different: zeros still record a track.
        if (!microphone.empty()) writer.append(CapturedAudio{"mic", PCMFrame(microphone, rate, 1, 0)});
        if (!system.empty()) writer.append(CapturedAudio{"system", PCMFrame(system, rate, 1, 0)});
        writer.finish();
        fixture.close();
        manifest = SessionArchive::readManifest(fixture.session(), testsupport::testEnv());
    }
    const fs::path& session() const { return fixture.session(); }
};

std::vector<float> tone(std::int64_t count, double hertz, float amplitude) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = amplitude * static_cast<float>(std::sin(2 * 3.141592653589793 * hertz * static_cast<double>(i) / rate));
    }
    return samples;
}

// A 16 kHz mono CAF file of `samples` (16-bit unless `format` says otherwise).
void writeCAF(const fs::path& file, const std::vector<short>& samples, int format = SF_FORMAT_PCM_16,
              int sampleRate = 16000) {
    // The function returns void because the ASSERT macros need that. A failed one leaves this
    // function only, and the calling test goes on.
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | format;
    SNDFILE* handle = sf_open(file.c_str(), SFM_WRITE, &info);
    // With a null handle, sf_strerror gives the reason of the last open that failed, which is the
    // only handle available here.
    ASSERT_NE(handle, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_write_short(handle, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    sf_close(handle);
}

// The rate is what the track claims, whatever the file holds. Each span of the time map gives the
// start in the render, the start in the session and the length, all in seconds; an empty map is
// allowed.
RenderedTrack trackOf(const fs::path& file, std::vector<RenderSpan> timeMap, std::string name = "mic") {
    RenderedTrack track;
    track.url = file;
    track.track = std::move(name);
    track.sampleRate = 16000;
    track.timeMap = std::move(timeMap);
    return track;
}

// Start and drift can be left out one by one, and without counts the record has no frames at all.
// The pair holds the echo frames first and the remaining ones second.
EchoMaskRecord echoRecord(std::optional<double> start, std::optional<double> drift,
                          std::optional<std::pair<std::int64_t, std::int64_t>> counts) {
    EchoMaskRecord record;
    record.verdict = Verdict::echo;
    record.delay = EchoAnalysis::DelayFit{5, 5, 4, start, drift};
    if (counts) record.frames = EchoMaskRecord::Frames{10, 0.016, 0.032, std::string(64, 'a'), counts->first, counts->second};
    return record;
}

TEST(EchoAnalysisStage, MessagesWordEachVerdict) {
    const auto plain = [](Verdict verdict) {
        EchoMaskRecord record;
        record.verdict = verdict;
        return record;
    };
    struct Case {
        EchoMaskRecord record;
        std::string message;
    };
    // The share is echo over both counts: 37 of 37 + 63 gives 37 %, and 1 of 8 is 12.5 %, shown as
    // 13 %. A sum of zero or a negative count drops the sentence about the share instead of
    // dividing. A delay that is infinite, or whose start or drift is missing, reads \"some time\"
    // and never a number.
    const std::vector<Case> cases{
        {plain(Verdict::noEcho), "The microphone did not pick up the call (headphones?), so nothing is hidden as echo."},
        {plain(Verdict::noSystemAudio), "The meeting has no system audio, so the microphone has no echo of it."},
        {plain(Verdict::tooLong), "The call is longer than the echo check handles (12 hours), so nothing is hidden as echo."},
        {echoRecord(84.24, 0, std::pair{37, 63}),
         "Microphone echo found, 84.2 ms behind the call: 37 % of the microphone's sound is echo."},
        {echoRecord(100, 3.5, std::pair{1, 7}),
         "Microphone echo found, 100.0 ms behind the call: 13 % of the microphone's sound is echo."},
        {echoRecord(-0.04, 7, std::pair{1, 1}),
         "Microphone echo found, -0.0 ms behind the call: 50 % of the microphone's sound is echo."},
        {echoRecord(84.2, std::nullopt, std::pair{1, 3}),
         "Microphone echo found, some time behind the call: 25 % of the microphone's sound is echo."},
        {echoRecord(std::nullopt, std::nullopt, std::nullopt), "Microphone echo found, some time behind the call."},
        {echoRecord(12, 0, std::pair{0, 0}), "Microphone echo found, 12.0 ms behind the call."},
        {echoRecord(12, 0, std::pair{-1, 5}), "Microphone echo found, 12.0 ms behind the call."},
        {echoRecord(std::numeric_limits<double>::infinity(), 0, std::nullopt),
         "Microphone echo found, some time behind the call."},
    };
    for (const auto& c : cases) EXPECT_EQ(EchoAnalysisStage::message(c.record), c.message);
}

TEST(EchoAnalysisStage, OnlyACallWithBothTracksAndNoCurrentResultNeedsTheCheck) {
    // A quarter of a second is enough, because these checks depend on which tracks and records
    // exist and not on what is heard.
    const auto samples = tone(rate / 4, 440, 0.2F);
    RecordedSession both(samples, samples);
    RecordedSession micOnly(samples, {});
    RecordedSession systemOnly({}, samples);

    const MeetingInfo call = SessionFiles::meetingInfo(both.session(), both.manifest, testsupport::testEnv());
    // The settings of this session give a call by default. The copy below changes just the mode,
    // so a different answer comes from the mode alone.
    ASSERT_EQ(call.mode, MeetingMode::call);
    MeetingInfo inPerson = call;
    inPerson.mode = MeetingMode::inPerson;
    EXPECT_TRUE(EchoAnalysisStage::applies(call, both.manifest));
    EXPECT_FALSE(EchoAnalysisStage::applies(inPerson, both.manifest));
    EXPECT_FALSE(EchoAnalysisStage::applies(call, systemOnly.manifest));
    EXPECT_EQ(EchoAnalysisStage::renderTracks(both.manifest), (std::vector<std::string>{"mic", "system"}));
    EXPECT_TRUE(EchoAnalysisStage::renderTracks(micOnly.manifest).empty());
    EXPECT_FALSE(EchoAnalysisStage::needed(micOnly.session(), testsupport::testEnv()));
    EXPECT_FALSE(EchoAnalysisStage::needed(systemOnly.session(), testsupport::testEnv()));
    // A folder that does not exist gives a plain no, not an error.
    EXPECT_FALSE(EchoAnalysisStage::needed(both.session() / "missing", testsupport::testEnv()));

    EXPECT_TRUE(EchoAnalysisStage::needed(both.session(), testsupport::testEnv()));
    EXPECT_EQ(EchoAnalysisStage::saved(both.session(), both.manifest, testsupport::testEnv()).state, State::missing);

    // A stored result of an older analysis counts as none; of a newer one as done.
    const auto stored = EchoAnalysisStage::analyze(
        {.session = both.session(), .manifest = both.manifest, .env = testsupport::testEnv()});
    const auto current = EchoAnalysisStage::saved(both.session(), both.manifest, testsupport::testEnv());
    EXPECT_EQ(current.state, State::current);
    ASSERT_TRUE(current.stored);
    EXPECT_EQ(current.stored->record.verdict, stored.record.verdict);
    EXPECT_EQ(current.stored->record.audio, EchoMaskStore::audioKey(both.manifest));
    EXPECT_FALSE(EchoAnalysisStage::needed(both.session(), testsupport::testEnv()));
    // The stored record as JSON, so that single fields can be changed and the file written back by
    // hand.
    json record = json::parse(AurenJSON::encode(stored.record, false));
    // Version 2 is the current one. A result of version 1 is treated as absent and the check is
    // wanted again, while one of version 3 is left alone so that it is not replaced by an older
    // analysis.
    for (const auto& [version, state, needed] : std::vector<std::tuple<int, State, bool>>{
             {1, State::missing, true}, {3, State::newer, false}}) {
        record["analysisVersion"] = version;
        writeFile(EchoMaskStore::recordURL(both.session()), record.dump());
        EXPECT_EQ(EchoAnalysisStage::saved(both.session(), both.manifest, testsupport::testEnv()).state, state) << version;
        EXPECT_EQ(EchoAnalysisStage::needed(both.session(), testsupport::testEnv()), needed) << version;
    }

    // Settings of a meeting in person, then deleted audio.
    record["analysisVersion"] = 1;
    writeFile(EchoMaskStore::recordURL(both.session()), record.dump());
    writeFile(both.session() / "meeting.json", AurenJSON::encode(inPerson, false));
    EXPECT_FALSE(EchoAnalysisStage::needed(both.session(), testsupport::testEnv()));
    // Removed again so that the session counts as a call once more and the record of deleted audio
    // alone decides.
    fs::remove(both.session() / "meeting.json");
    AudioDeletedRecord deleted;
    deleted.sessionID = both.manifest.id;
    deleted.chunkCount = static_cast<std::int64_t>(both.manifest.chunks.size());
    AtomicFile::writeJSON(json(deleted), SessionPaths::audioDeleted(both.session()), 0600, testsupport::testEnv());
    EXPECT_FALSE(EchoAnalysisStage::needed(both.session(), testsupport::testEnv()));
}

TEST(EchoAnalysisStage, ARenderIsReadInSessionTimeWithGapsAsSilence) {
    testsupport::LiveSessionFixture fixture;
    const fs::path file = fixture.session() / "render.caf";
    std::vector<short> samples(100);
    // Each value tells its own position: file sample 40 reads 1040/32768, so a shift by even one
    // sample is seen.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(1000 + i);
    writeCAF(file, samples);

    // Samples 0-39 at session 0, 40-99 at session 100; a span past the file's end is empty.
    const RenderedEchoAudio audio(trackOf(file, {{0, 0, 40.0 / rate}, {40.0 / rate, 100.0 / rate, 60.0 / rate},
                                                 {200.0 / rate, 500.0 / rate, 10.0 / rate}}));
    // Spans come back in samples as session start, file start and length, so the session time now
    // stands first. The third begins at file sample 200 of a file with 100, and its length is cut
    // to 0.
    EXPECT_EQ(audio.renderFrames(), 100);
    EXPECT_EQ(audio.spans(), (std::vector<RenderedEchoAudio::Span>{{0, 0, 40}, {100, 40, 60}, {500, 200, 0}}));
    EXPECT_EQ(audio.sampleCount(), 500);  // the empty span still reaches session sample 500

    // Filled with 9 beforehand, so a gap that the reader skips instead of setting to zero is
    // noticed.
    std::vector<float> buffer(80, 9.0F);
    audio.read(30, 80, buffer.data());
    // The range covers 30 to 109: file samples 30 to 39, then zeros for the gap from 40 to 99,
    // then file samples 40 to 49 at session samples 100 to 109.
    for (int i = 0; i < 80; ++i) {
        const int at = 30 + i;
        const float expected = at < 40 ? static_cast<float>(1000 + at) / 32768.0F
                               : at < 100 ? 0.0F
                                          : static_cast<float>(1000 + 40 + at - 100) / 32768.0F;
        EXPECT_EQ(buffer[static_cast<std::size_t>(i)], expected) << at;
    }
    // A count of zero or less must not touch the buffer, even when the start is negative too.
    std::vector<float> untouched(4, 9.0F);
    audio.read(0, 0, untouched.data());
    audio.read(-10, -1, untouched.data());
    EXPECT_EQ(untouched, std::vector<float>(4, 9.0F));
    audio.read(158, 4, untouched.data());  // runs past the last sample the file holds
    // Session samples 158 and 159 are file samples 98 and 99, the last two. The rest of the
    // request is filled with zeros.
    EXPECT_EQ(untouched, (std::vector<float>{1098 / 32768.0F, 1099 / 32768.0F, 0, 0}));

    // Without a time map the whole file is taken as one span from the start of the session.
    const RenderedEchoAudio whole(trackOf(file, {}));
    EXPECT_EQ(whole.spans(), (std::vector<RenderedEchoAudio::Span>{{0, 0, 100}}));
    EXPECT_EQ(whole.sampleCount(), 100);
}

TEST(EchoAnalysisStage, RendersThatCannotBeReadAreRefused) {
    testsupport::LiveSessionFixture fixture;
    const fs::path good = fixture.session() / "good.caf";
    const fs::path floats = fixture.session() / "floats.caf";
    writeCAF(good, std::vector<short>(10, 1));
    writeCAF(floats, std::vector<short>(10, 1), SF_FORMAT_FLOAT);
    // The file itself is at 16 kHz. The rate the track states is enough for the refusal.
    RenderedTrack slow = trackOf(good, {});
    slow.sampleRate = 8000;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string timing = "The prepared system audio's timing is out of range, so its echo cannot be analysed.";
    struct Case {
        RenderedTrack track;
        std::string message;
    };
    // The messages name the track they are about. A time of 1e13 s is 1.6e17 samples, far past
    // 2^53, beyond which a double no longer holds every whole number; one case sits right at about
    // that limit. Times that are negative by as much, NaN or infinite are refused in the same way,
    // whether they stand for the render or the session.
    const std::vector<Case> cases{
        {slow, "The echo analysis needs 16 kHz audio."},
        {trackOf(fixture.session() / "none.caf", {}, "mic"), "Cannot open the prepared mic audio for the echo analysis."},
        {trackOf(floats, {}, "system"), "Cannot read the prepared system audio for the echo analysis."},
        {trackOf(good, {{0, nan, 1}}, "system"), timing},
        {trackOf(good, {{0, 1e13, 1}}, "system"), timing},
        {trackOf(good, {{0, -1e13, 1}}, "system"), timing},
        {trackOf(good, {{0, std::ldexp(1.0, 53) / rate, 1}}, "system"), timing},
        {trackOf(good, {{std::numeric_limits<double>::infinity(), 0, 1}}, "system"), timing},
    };
    for (const auto& c : cases) {
        // The constructor does the checking, so a reader that exists has already passed all of
        // these.
        const auto error = errorOf([&] { RenderedEchoAudio audio(c.track); });
        ASSERT_TRUE(error) << c.message;
        EXPECT_EQ(std::string(error->what()), c.message);
    }
}

TEST(EchoAnalysisStage, AnalyzeStoresWhatItDecidedWithoutTheAnalysis) {
    RecordedSession s(tone(rate / 4, 440, 0.2F), tone(rate / 4, 440, 0.2F));
    const fs::path file = s.session() / "one.caf";
    writeCAF(file, {100});

    // No system track: nothing is opened.
    const auto none = EchoAnalysisStage::analyze(
        {.session = s.session(),
         .manifest = s.manifest,
         .microphone = trackOf(s.session() / "absent.caf", {}),
         .env = testsupport::testEnv()});
    EXPECT_EQ(none.record.verdict, Verdict::noSystemAudio);
    EXPECT_EQ(
        EchoAnalysisStage::message(EchoMaskStore::current(s.session(), s.manifest, testsupport::testEnv())->record),
        "The meeting has no system audio, so the microphone has no echo of it.");

    // The other way round is an error: with system audio given, a missing microphone track is a
    // mistake of the caller and gets no verdict.
    EXPECT_EQ(errorOf([&] {
                  EchoAnalysisStage::analyze({.session = s.session(),
                                              .manifest = s.manifest,
                                              .system = trackOf(file, {}),
                                              .env = testsupport::testEnv()});
              }),
              AurenError::invalidInput("The microphone audio was not prepared for the echo analysis."));

    // One sample past 12 hours on the system track.
    const auto late = trackOf(file, {{0, 12.0 * 3600, 1.0 / rate}}, "system");
    const auto tooLong = EchoAnalysisStage::analyze(
        {.session = s.session(),
         .manifest = s.manifest,
         .microphone = trackOf(file, {}),
         .system = late,
         .env = testsupport::testEnv()});
    EXPECT_EQ(tooLong.record.verdict, Verdict::tooLong);
    // The verdict is stored without a delay, frames or a mask, since none of them was worked out.
    EXPECT_FALSE(tooLong.record.delay);
    EXPECT_FALSE(tooLong.record.frames);
    EXPECT_FALSE(tooLong.mask);
    // Read back from disk, where this result has replaced the one without system audio from the
    // start of the test.
    const auto stored = EchoMaskStore::current(s.session(), s.manifest, testsupport::testEnv());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->record.verdict, Verdict::tooLong);
    EXPECT_EQ(stored->record.sessionID, s.manifest.id);
    EXPECT_EQ(stored->record.analysisVersion, 2);
    EXPECT_TRUE(stored->record.seconds);
}

TEST(EchoAnalysisStage, PreparingTheTracksNeedsRoomAndLeavesNoRenders) {
    const auto samples = tone(2 * rate, 440, 0.2F);
    RecordedSession s(samples, samples);
    const double seconds = 4;  // both tracks
    // Two tracks of 2 s at 32,000 bytes per second make 128,000 bytes, on top of the spare space
    // the stage wants to keep. Exactly this much must be enough, and one byte less must not be.
    const auto needed = static_cast<std::int64_t>(seconds * 32000 + EchoAnalysisStage::spareDiskBytes);

    std::vector<std::string> lines;
    const FixedFreeSpace room(needed);
    const auto stored = EchoAnalysisStage::analyzeSession(
        {.session = s.session(),
         .manifest = s.manifest,
         .freeSpace = room,
         .progress = [&](const std::string& line) { lines.push_back(line); },
         .env = testsupport::testEnv()});
    // The whole list is compared, so the order counts: both tracks are prepared before the search
    // begins, and no further line may appear.
    EXPECT_EQ(lines, (std::vector<std::string>{"Preparing the microphone audio…", "Preparing the system audio…",
                                                "Finding microphone echo…"}));
    const auto current = EchoMaskStore::current(s.session(), s.manifest, testsupport::testEnv());
    ASSERT_TRUE(current);
    // What was returned and what was stored have to agree, the mask included.
    EXPECT_EQ(current->record.verdict, stored.record.verdict);
    EXPECT_EQ(current->record.frames, stored.record.frames);
    EXPECT_EQ(current->mask, stored.mask);
    EXPECT_FALSE(fs::exists(s.session() / "derived"));

    // Clears the result of the first run. Without this, the check near the end that no record
    // exists would find the old one.
    fs::remove_all(EchoMaskStore::directory(s.session()));
    fs::create_directories(s.session() / "derived");
    // A leftover from before. The refused run has to clear it away as well, because the whole
    // derived folder must be gone afterwards.
    writeFile(s.session() / "derived" / "stale.caf", "x");
    const FixedFreeSpace tooLittle(needed - 1);
    EXPECT_EQ(errorOf([&] {
                  EchoAnalysisStage::analyzeSession({.session = s.session(),
                                                     .manifest = s.manifest,
                                                     .freeSpace = tooLittle,
                                                     .env = testsupport::testEnv()});
              }),
              AurenError::unavailable("Not enough disk space to prepare the audio. Free some space, then try again."));
    EXPECT_FALSE(fs::exists(s.session() / "derived"));

    // A system chunk that cannot be read: the render error, no renders, no record.
    fs::remove(s.session() / s.manifest.chunks.back().relativePath);
    // Confirms that the file just removed belonged to the system track, which holds as long as the
    // microphone is recorded first.
    ASSERT_EQ(s.manifest.chunks.back().track, "system");
    EXPECT_TRUE(errorOf([&] {
        EchoAnalysisStage::analyzeSession(
            {.session = s.session(), .manifest = s.manifest, .freeSpace = room, .env = testsupport::testEnv()});
    }));
    EXPECT_FALSE(fs::exists(s.session() / "derived"));
    // A failed run must not store a verdict, or the session would count as checked.
    EXPECT_FALSE(fs::exists(EchoMaskStore::recordURL(s.session())));

    // Without system audio nothing is rendered.
    RecordedSession micOnly(samples, {});
    // With no free space at all, asking for room would fail. The verdict has to be reached before
    // that question.
    const FixedFreeSpace none(0);
    const auto alone =
        EchoAnalysisStage::analyzeSession({.session = micOnly.session(),
                                           .manifest = micOnly.manifest,
                                           .freeSpace = none,
                                           .env = testsupport::testEnv()});
    EXPECT_EQ(alone.record.verdict, Verdict::noSystemAudio);
}

// A wall clock that always answers `date` and a boot clock that moves on by
// `step` at every read.
SystemEnv steppingEnv(Date date, std::chrono::nanoseconds step) {
    SystemEnv env;
    env.wallNow = [date] { return date; };
    // The counter is shared through a pointer, so copies of the environment go on counting
    // together. The first read gives 0 and the second one step later.
    env.bootNow = [step, reads = std::make_shared<std::int64_t>(0)] {
        return BootClock::time_point(step * (*reads)++);
    };
    return env;
}

TEST(EchoAnalysisStage, TheStoredResultIsDatedAndTimedOnThePassedClocks) {
    const auto samples = tone(rate / 2, 440, 0.2F);
    RecordedSession both(samples, samples);
    RecordedSession micOnly(samples, {});
    // Far more than these short tracks need, so space plays no part in this test.
    const FixedFreeSpace room(1LL << 40);
    struct Case {
        std::string name;
        // A reference, so the sessions above must outlive the table.
        const RecordedSession& session;
        std::function<EchoMaskStore::Stored(const SystemEnv&)> run;
    };
    const std::vector<Case> cases{
        {"analysis of no tracks", both,
         [&](const SystemEnv& env) {
             return EchoAnalysisStage::analyze({.session = both.session(), .manifest = both.manifest, .env = env});
         }},
        {"session without system audio", micOnly,
         [&](const SystemEnv& env) {
             return EchoAnalysisStage::analyzeSession(
                 {.session = micOnly.session(), .manifest = micOnly.manifest, .freeSpace = room, .env = env});
         }},
        {"session with both tracks rendered", both,
         [&](const SystemEnv& env) {
             return EchoAnalysisStage::analyzeSession(
                 {.session = both.session(), .manifest = both.manifest, .freeSpace = room, .env = env});
         }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Each case gets its own second. Two cases use the same session, and a result left by the
        // earlier one would carry the wrong date.
        const Date date = dateFromUnixSeconds(1'600'000'000 + static_cast<std::int64_t>(i));
        // Every read moves the clock by 1.5 s, so a duration of exactly 1.5 means the clock was
        // read once at the start and once at the end. One more read in between would make it 3.
        const SystemEnv env = steppingEnv(date, std::chrono::milliseconds(1500));
        const auto returned = c.run(env);
        EXPECT_EQ(returned.record.createdAt, date) << c.name;
        EXPECT_EQ(returned.record.seconds, 1.5) << c.name;
        // Looked up with the ordinary test environment, so the date and the duration can only come
        // from the stored record.
        const auto stored = EchoMaskStore::current(c.session.session(), c.session.manifest, testsupport::testEnv());
        ASSERT_TRUE(stored) << c.name;
        EXPECT_EQ(stored->record.createdAt, date) << c.name;
        EXPECT_EQ(stored->record.seconds, 1.5) << c.name;
    }
}

// One sentence from flite at 16 kHz, as floats.
std::vector<float> spoken(const std::string& voice, const std::string& text) {
    // The process number in the name keeps test processes that run at the same time out of each
    // other's files.
    const auto folder = fs::temp_directory_path() / ("echo-stage-voices-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto wav = folder / (voice + ".wav");
    // Needs flite installed at this path. The status is kept and looked at only after the folder
    // has been cleaned up.
    const int status = testsupport::ChildProcess::run("/usr/bin/flite", {"-voice", voice, "-t", text, "-o", wav.string()});
    std::vector<float> samples;
    SF_INFO info{};
    // A file that cannot be opened leaves the samples empty, which the check below turns into an
    // error.
    if (SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info); file != nullptr) {
        samples.resize(static_cast<std::size_t>(info.frames * info.channels));
        sf_read_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);
    }
    fs::remove_all(folder);
    // The rate is checked too: the samples are used as they are, and at another rate every time in
    // the test would be off.
    if (status != 0 || samples.empty() || info.samplerate != rate) throw std::runtime_error("flite failed");
    return samples;
}

TEST(EchoAnalysisStage, FindsTheCallInTheMicrophoneOfARecordedCall) {
    // Every 9 s the far side (slt) speaks from 0.5 s and the person in the
    // room (awb) from 5 s; the microphone hears the far side at 0.3 × 100 ms late.
    const auto far = spoken("slt", "the quarterly numbers look good and we should ship the release on friday");
    const auto near = spoken("awb", "i agree but we still need to test the installer first");
    // Four rounds of 9 s give 36 s of audio, so the recording also runs past the first 30-second
    // chunk.
    const std::int64_t period = 9 * rate;
    const std::int64_t count = 4 * period;
    std::vector<float> system(static_cast<std::size_t>(count), 0.0F);
    std::vector<float> microphone(static_cast<std::size_t>(count), 0.0F);
    // The fixed seed makes the hiss the same in every run. At ±0.0001 it is about three steps of
    // 16 bits, far below the speech.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> hiss(-1e-4F, 1e-4F);
    for (std::int64_t k = 0; k < 4; ++k) {
        // The copies do not check for room. In the last round the near sentence starts 4 s before
        // the end of the buffer, so a longer text there would write past it. The far sentence
        // should also end before 5 s, or the two would overlap.
        std::copy(far.begin(), far.end(), system.begin() + k * period + rate / 2);
        std::copy(near.begin(), near.end(), microphone.begin() + k * period + 5 * rate);
    }
    for (std::size_t i = 0; i < microphone.size(); ++i) {
        // The far side is added 1600 samples late, which is 100 ms at 16 kHz. The condition keeps
        // the unsigned index from wrapping around during the first 100 ms.
        microphone[i] += hiss(random) + (i >= 1600 ? 0.3F * system[i - 1600] : 0.0F);
    }
    RecordedSession s(microphone, system);
    const FixedFreeSpace room(1LL << 40);
    const auto stored =
        EchoAnalysisStage::analyzeSession(
            {.session = s.session(), .manifest = s.manifest, .freeSpace = room, .env = testsupport::testEnv()});
    ASSERT_EQ(stored.record.verdict, Verdict::echo);
    ASSERT_TRUE(stored.mask && stored.record.delay && stored.record.frames);
    // A missing start becomes 0 and so fails the comparison with 100.
    EXPECT_NEAR(stored.record.delay->startMilliseconds.value_or(0), 100, 1);
    const auto& mask = *stored.mask;
    // The stretches lie inside the sentences. The echo of the far side begins at 0.6 s of each
    // round and is asked about from 1 to 3 s; the near speech begins at 5 s and is asked about
    // from 5.5 to 7.5 s.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(mask.isEcho(9.0 * k + 1.0, 9.0 * k + 3.0), true) << k;
        EXPECT_EQ(mask.isEcho(9.0 * k + 5.5, 9.0 * k + 7.5), false) << k;
    }
    // Only the first digits are compared, because the delay may differ from 100 ms by a fraction.
    EXPECT_TRUE(EchoAnalysisStage::message(stored.record).starts_with("Microphone echo found, 10"));
    EXPECT_EQ(EchoMaskStore::usable(s.session(), s.manifest, testsupport::testEnv()), stored.mask);
    EXPECT_FALSE(EchoAnalysisStage::needed(s.session(), testsupport::testEnv()));
}

// A call whose microphone did not hear it, or heard it in too few of the
// search's windows for a delay line, or during which the call was silent, is
// told from the delay search over the chunks: the tracks are not prepared (no
// progress line, no disk space asked for). A microphone that hears the call
// in the windows alike has its tracks prepared and analysed whole.
TEST(EchoAnalysisStage, ACallTheMicrophoneDidNotHearIsToldWithoutPreparingTheTracks) {
    // Three windows of the delay search: from 0 s, 10 s and 20 s.
    const std::int64_t count = 32 * rate;
    // Call and room are drawn as separate values from one seeded generator, so they have nothing
    // in common that could look like an echo.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-0.1F, 0.1F);
    std::vector<float> call(static_cast<std::size_t>(count));
    std::vector<float> room(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < call.size(); ++i) {
        call[i] = noise(random);
        room[i] = noise(random);
    }
    std::vector<float> heard(room);
    // The call arrives 1600 samples late, at 0.3 of its level, over a room turned down to 0.02.
    // The first 1600 samples keep the room at full level, since no call has arrived by then.
    for (std::size_t i = 1600; i < heard.size(); ++i) heard[i] = 0.02F * room[i] + 0.3F * call[i - 1600];
    std::vector<float> heardAtFirst(room);
    // Only the first 10 s hold the call and the rest is the bare room, so one window of three
    // finds a delay.
    std::copy(heard.begin(), heard.begin() + 10 * rate, heardAtFirst.begin());
    struct Case {
        std::string name;
        std::vector<float> microphone;
        std::vector<float> system;
        std::optional<Verdict> verdict;  // none: the tracks are prepared (and refused for want of room)
    };
    // The silent call does have a system track, but all of it is zeros, and it gets the same
    // verdict as a session without one.
    const std::vector<Case> cases{
        {"the microphone heard only the room", room, call, Verdict::noEcho},
        {"the call was silent", room, std::vector<float>(call.size(), 0.0F), Verdict::noSystemAudio},
        {"the microphone heard the call in the first window only", heardAtFirst, call, Verdict::noEcho},
        {"the microphone heard the call", heard, call, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedSession s(c.microphone, c.system);
        std::vector<std::string> lines;
        // Reports no free space at all, so an attempt to prepare the tracks ends in an error. A
        // verdict without an error therefore shows that they were not prepared.
        const FixedFreeSpace none(0);
        const EchoAnalysisStage::SessionRequest request{
            .session = s.session(),
            .manifest = s.manifest,
            .freeSpace = none,
            .progress = [&](const std::string& line) { lines.push_back(line); },
            .env = testsupport::testEnv()};
        // Here the refusal is the expected outcome: it shows that the search over the chunks found
        // enough to go on to the full analysis.
        if (!c.verdict) {
            EXPECT_EQ(errorOf([&] { EchoAnalysisStage::analyzeSession(request); }),
                      AurenError::unavailable(
                          "Not enough disk space to prepare the audio. Free some space, then try again."));
            continue;
        }
        const auto stored = EchoAnalysisStage::analyzeSession(request);
        EXPECT_EQ(stored.record.verdict, *c.verdict);
        EXPECT_FALSE(stored.mask);
        EXPECT_EQ(lines, std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(s.session() / "derived"));
        const auto current = EchoMaskStore::current(s.session(), s.manifest, testsupport::testEnv());
        ASSERT_TRUE(current);
        EXPECT_EQ(current->record.verdict, *c.verdict);
        // A verdict reached early is stored like any other, so the check is not run a second time.
        EXPECT_FALSE(EchoAnalysisStage::needed(s.session(), testsupport::testEnv()));
    }
}

// The chunks read in session time are what the render gives at the same
// times, held to 16 bits as the render is: a faint microphone (room noise a
// few steps of 16 bits loud) reads as its render, a step at the resampler's
// edges aside.
TEST(EchoAnalysisStage, TheChunksReadInSessionTimeAsTheirRender) {
    // Recorded at 48 kHz, in 30-second chunks, as a call's microphone is.
    constexpr std::int64_t recorded = 48000;
    std::mt19937 random(5);
    // A spread of 0.00015 is about five steps of 16 bits, so rounding to whole steps changes such
    // a signal noticeably.
    std::normal_distribution<float> hiss(0.0F, 1.5e-4F);
    struct Case {
        std::string name;
        std::function<float(std::size_t)> sample;
        double largest;  // the largest difference allowed
    };
    // The tone may differ by up to 0.001, about 33 steps of 16 bits. For the noise the limit is
    // 1.5 steps, so a difference of one step passes and one of two does not.
    const std::vector<Case> cases{
        {"a tone",
         [](std::size_t i) {
             const double t = static_cast<double>(i) / recorded;
             return 0.2F * static_cast<float>(std::sin(2 * 3.141592653589793 * 440 * t));
         },
         1e-3},
        {"faint room noise", [&](std::size_t) { return hiss(random); }, 1.5 / 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forty seconds make two chunks, one of 30 s and one of 10 s, so there is a border to read
        // across.
        std::vector<float> samples(static_cast<std::size_t>(40 * recorded));
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = c.sample(i);
        // Built here and not with RecordedSession, because that one records at 16 kHz, and this
        // test needs audio that has to be resampled.
        struct {
            testsupport::LiveSessionFixture fixture;
            SessionManifest manifest;
            const fs::path& session() const { return fixture.session(); }
        } s;
        {
            // The block ends the writer's life before the fixture is closed and the manifest is
            // read.
            AudioChunkWriter writer(s.fixture.archive(), 30, true);
            writer.append(CapturedAudio{"mic", PCMFrame(samples, recorded, 1, 0)});
            writer.finish();
        }
        s.fixture.close();
        s.manifest = SessionArchive::readManifest(s.session(), testsupport::testEnv());
        const fs::path rendered = s.session() / "render.caf";
        const RenderedTrack track =
            TrackRenderer::render({.session = s.session(),
                                   .manifest = s.manifest,
                                   .track = "mic",
                                   .to = rendered,
                                   .compressGapsLongerThan = EchoAnalysisStage::renderGapSeconds,
                                   .keptSilence = EchoAnalysisStage::renderKeptSilence,
                                   .env = testsupport::testEnv()});
        const RenderedEchoAudio render(track);
        // Takes the same gap length and kept silence as the render above. With other values the
        // two could place sound after a gap at different times, and the comparison would mean
        // nothing.
        const ChunkEchoAudio chunks(s.session(), s.manifest, "mic", EchoAnalysisStage::renderGapSeconds,
                                    EchoAnalysisStage::renderKeptSilence, testsupport::testEnv());
        EXPECT_EQ(chunks.sampleCount(), render.sampleCount());
        // Across the first chunk's end at 30 s too.
        for (const std::int64_t from : {std::int64_t{0}, 5 * rate + 17, 30 * rate - 2000, 39 * rate + 15000}) {
            // The third start lies 2000 samples before the border at 30 s, so the read crosses it.
            // The last one begins at sample 639,000 of 640,000, so most of that read lies past the
            // end of the recording. The second is off a whole second by 17 samples.
            std::vector<float> fromChunks(4096);
            std::vector<float> fromRender(4096);
            chunks.read(from, 4096, fromChunks.data());
            render.read(from, 4096, fromRender.data());
            double largest = 0;
            std::size_t offGrid = 0;
            for (std::size_t i = 0; i < fromChunks.size(); ++i) {
                largest = std::max(largest, static_cast<double>(std::fabs(fromChunks[i] - fromRender[i])));
                // Counts samples that are not whole steps of 16 bits. Multiplying by 32768, a
                // power of two, is exact for these floats, so comparing with the rounded value is
                // reliable.
                offGrid += fromChunks[i] * 32768.0F != std::round(fromChunks[i] * 32768.0F) ? 1 : 0;
            }
            EXPECT_LT(largest, c.largest) << from;
            EXPECT_EQ(offGrid, 0U) << from;
        }
        // A stretch read after others is read as by a reader that read nothing before.
        const ChunkEchoAudio fresh(s.session(), s.manifest, "mic", EchoAnalysisStage::renderGapSeconds,
                                   EchoAnalysisStage::renderKeptSilence, testsupport::testEnv());
        // The used reader has just been near 39 s and now jumps back to 5 s. Its answer has to
        // equal the fresh reader's exactly, so nothing kept from earlier reads may colour a later
        // one.
        std::vector<float> again(4096);
        std::vector<float> first(4096);
        chunks.read(5 * rate + 17, 4096, again.data());
        fresh.read(5 * rate + 17, 4096, first.data());
        EXPECT_EQ(again, first);
    }
}

}  // namespace EchoAnalysisStageTests
}  // namespace auren
