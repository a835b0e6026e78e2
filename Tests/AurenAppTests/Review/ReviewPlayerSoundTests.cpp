#include <QTimer>

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenApp/Review/AudioSinkPlaybackEngine.hpp"
#include "AurenAppModel/Review/ReviewPlayer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenAppModelTests/Review/ReviewAudioSession.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReviewPlayerSoundTests {

using apptests::amplitudeAt;
using apptests::loudNoise;
using apptests::ReviewAudioSession;
using apptests::tone;
using testsupport::PrivatePulseServer;

// One sound server for the whole program: Qt's audio keeps the server it
// first reached for the process. Qt Multimedia's FFmpeg backend plays
// through it (its GStreamer backend lacks its elements here).
PrivatePulseServer& soundServer() {
    static PrivatePulseServer* server = [] {
        ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
        return &PrivatePulseServer::forTheProgram();
    }();
    return *server;
}

// What the null sink plays, recorded from its monitor (48 kHz mono float).
class MonitorRecording {
public:
    explicit MonitorRecording(const PrivatePulseServer& server)
        : path_(folder_ / "monitor.raw"),
          recorder_("/usr/bin/parec",
                    std::vector<std::string>{"--server=" + server.serverAddress(), "--raw", "--format=float32le",
                                             "--rate=48000", "--channels=1", "--latency-msec=20", "-d",
                                             std::string(PrivatePulseServer::sinkName) + ".monitor", path_.string()}) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return samples().size() > 4800; })) << "the monitor records nothing";
    }
    ~MonitorRecording() { stop(); }

    void stop() {
        if (stopped_) return;
        stopped_ = true;
        ::kill(recorder_.pid(), SIGINT);
        recorder_.wait();
    }

    std::vector<float> samples() const {
        std::ifstream file(path_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<float> values(bytes.size() / sizeof(float));
        if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
        return values;
    }

    // Waits until the recording holds `frames` after its first loud sample;
    // that sample's index.
    std::optional<std::size_t> awaitSignal(std::size_t frames) const {
        std::optional<std::size_t> start;
        testsupport::waitUntil([&] {
            const std::vector<float> recorded = samples();
            start = firstLoud(recorded);
            return start && recorded.size() >= *start + frames;
        });
        return start;
    }

    static std::optional<std::size_t> firstLoud(const std::vector<float>& recorded) {
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            if (std::abs(recorded[i]) > 0.1f) return i;
        }
        return std::nullopt;
    }

private:
    testsupport::TemporaryFolder folder_;
    std::filesystem::path path_;
    testsupport::ChildProcess recorder_;
    bool stopped_ = false;
};

// A player on the app's executor playing through the sound server; each load
// gives the session's playback, its microphone plan replaced by `plan`
// when one is set.
class SoundRig {
public:
    SoundRig() : application_(apptests::testApplication()) {
        soundServer();
        player = ReviewPlayer::make(ReviewPlayerServices{
            .main = main_,
            .makeEngine = AudioSinkPlaybackEngine::factory(env_),
            .makePlayback = [this](const std::filesystem::path& folder, const SessionManifest& manifest,
                                   std::stop_token stop) {
                auto playback = SessionAudioComposition::makePlayback(folder, manifest, env_, stop);
                if (plan) playback.micVolume = plan;
                return playback;
            },
            .env = env_});
    }
    ~SoundRig() {
        player.reset();
        workers_.shutdown();
    }

    // Runs the event loop until `condition` holds (false after 60 s).
    bool runUntil(const std::function<bool()>& condition) {
        if (condition()) return true;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (condition()) application_.exit(0);
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] { application_.exit(1); });
        poll.start();
        guard.start(60000);
        return application_.exec() == 0;
    }

    bool load(ReviewAudioSession& session) {
        player->load(session.folder(), session.manifest(), false);
        return runUntil([&] { return player->state() != ReviewPlayer::State::loading(); }) &&
               player->state() == ReviewPlayer::State::ready();
    }

    std::optional<ReviewMicVolume> plan;
    std::shared_ptr<ReviewPlayer> player;

private:
    QApplication& application_;
    SystemEnv env_ = testsupport::testEnv();
    WorkerPool workers_{2, "player-sound"};
    std::shared_ptr<QtMainExecutor> main_ = std::make_shared<QtMainExecutor>(&workers_);
};

TEST(ReviewPlayerSound, ASeekStartsTheSoundAtExactlyThatSampleOfTheChunks) {
    SoundRig rig;
    ReviewAudioSession session;
    const std::vector<float> noise = loudNoise(63);
    session.record("mic", 0, noise);
    ASSERT_TRUE(rig.load(session));
    rig.player->seek(61.25);
    ASSERT_TRUE(rig.runUntil([&] { return !rig.player->seeking(); }));
    MonitorRecording monitor(soundServer());
    rig.player->togglePlayPause();
    ASSERT_TRUE(rig.player->isPlaying());
    ASSERT_TRUE(rig.runUntil([&] { return !rig.player->isPlaying(); }));
    EXPECT_EQ(rig.player->currentTime(), 63);
    const std::optional<std::size_t> start = monitor.awaitSignal(84000 + 24000);
    monitor.stop();
    ASSERT_TRUE(start);
    const std::vector<float> recorded = monitor.samples();
    // The chunks hold 16-bit samples, and so does the null sink.
    const auto differs = [&](std::ptrdiff_t shift) {
        float worst = 0;
        for (std::size_t k = 0; k < 4800; ++k) {
            const auto source = static_cast<std::size_t>(2'940'000 + static_cast<std::ptrdiff_t>(k) + shift);
            worst = std::max(worst, std::abs(recorded[*start + k] - noise[source]));
        }
        return worst;
    };
    EXPECT_LT(differs(0), 2e-3f);
    EXPECT_GT(differs(1), 0.1f);
    EXPECT_GT(differs(-1), 0.1f);
    ASSERT_GT(*start, 0U);
    EXPECT_LT(std::abs(recorded[*start - 1]), 0.01f);
    // It played on to the end of the chunks: 1.75 s of them.
    std::size_t loud = 0;
    for (std::size_t i = *start; i < recorded.size(); ++i) loud += std::abs(recorded[i]) > 0.1f ? 1 : 0;
    EXPECT_EQ(loud, 84000U);
}

TEST(ReviewPlayerSound, ASeekWhilePlayingGoesOnFromExactlyThatSample) {
    SoundRig rig;
    ReviewAudioSession session;
    const std::vector<float> noise = loudNoise(20);
    session.record("mic", 0, noise);
    ASSERT_TRUE(rig.load(session));
    MonitorRecording monitor(soundServer());
    rig.player->play(1.0);
    ASSERT_TRUE(rig.runUntil([&] { return rig.player->currentTime() >= 1.5; }));
    rig.player->seek(12.5);
    EXPECT_TRUE(rig.player->isPlaying());
    ASSERT_TRUE(rig.runUntil([&] { return rig.player->currentTime() >= 13.2; }));
    rig.player->pause();
    monitor.stop();
    const std::vector<float> recorded = monitor.samples();
    // Whether `count` recorded samples from `at` are the chunks' own from
    // `source`.
    const auto sameFrom = [&](std::size_t at, std::size_t source, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            if (at + k >= recorded.size() || source + k >= noise.size() ||
                std::abs(recorded[at + k] - noise[source + k]) > 2e-3f) {
                return false;
            }
        }
        return true;
    };
    // Where the sound of 12.5 s begins: the first sample after which 480
    // samples are the chunks' own from there.
    constexpr std::size_t target = 600'000;
    std::optional<std::size_t> found;
    for (std::size_t at = 0; at < recorded.size() && !found; ++at) {
        if (sameFrom(at, target, 480)) found = at;
    }
    ASSERT_TRUE(found) << "the sound of 12.5 s was never heard";
    // What came just before it was not the chunks' sample before 12.5 s.
    EXPECT_GT(std::abs(recorded[*found - 1] - noise[target - 1]), 2e-3f);
    // And it went on from there, sample after sample. The noise is never
    // quiet: a stretch of silence is the sound server's, put in where a
    // loaded machine let its buffer run dry, not the player's, and is passed
    // over. After such a stretch the recording may go on later in the
    // chunks, by no more than the stretch: the sound server keeps time, and
    // the samples that came too late for their place are not in the
    // recording after the silence either (beside busy loops: 843 quiet
    // samples, then sample 603,350 where 602,528 was due). Never earlier,
    // never other sound.
    // Where it did not, the message says where the recording went on from.
    const auto wentOnFrom = [&](std::size_t at) -> std::string {
        for (std::size_t source = 0; source + 240 <= noise.size(); ++source) {
            if (sameFrom(at, source, 240)) return "the chunks' sample " + std::to_string(source);
        }
        return "no sample of the chunks";
    };
    std::size_t heard = 0;
    std::size_t quiet = 0;
    std::size_t stretch = 0;
    for (std::size_t at = *found; at < recorded.size() && heard < 24000; ++at) {
        if (std::abs(recorded[at]) < 0.1f) {
            ++quiet;
            ++stretch;
            continue;
        }
        if (stretch > 0 && !sameFrom(at, target + heard, 48)) {
            for (std::size_t later = 1; later <= stretch; ++later) {
                if (sameFrom(at, target + heard + later, 48)) {
                    heard += later;
                    break;
                }
            }
        }
        stretch = 0;
        ASSERT_LT(std::abs(recorded[at] - noise[target + heard]), 2e-3f)
            << heard << " samples of the chunks passed (" << quiet << " quiet ones passed over), then "
            << wentOnFrom(at) << " where " << target + heard << " was due";
        ++heard;
    }
}

TEST(ReviewPlayerSound, TheMicrophonePlanMutesTheMicrophoneWhereItSays) {
    SoundRig rig;
    ReviewAudioSession session(AudioSource::microphoneAndSystem);
    session.record("system", 0, tone(3, 440, 0.3f)).record("mic", 0, tone(3, 1000, 0.3f));
    ReviewMicVolume muted;  // silent from 0, back at 1 s
    muted.ramps.push_back({1.0, 1.0 + ReviewMicVolume::rampSeconds, 0, 1});
    rig.plan = muted;
    ASSERT_TRUE(rig.load(session));
    ASSERT_EQ(rig.player->micVolume(), muted);
    MonitorRecording monitor(soundServer());
    rig.player->play(0.0);
    ASSERT_TRUE(rig.runUntil([&] { return !rig.player->isPlaying(); }));
    const std::optional<std::size_t> start = monitor.awaitSignal(3 * 48000);
    monitor.stop();
    ASSERT_TRUE(start);
    const std::vector<float> recorded = monitor.samples();
    // 0.1 to 0.9 s: the system's tone alone.
    EXPECT_LT(amplitudeAt(recorded, *start + 4800, 38400, 1000), 0.01);
    EXPECT_NEAR(amplitudeAt(recorded, *start + 4800, 38400, 440), 0.3, 0.03);
    // 1.2 to 2.6 s: both.
    EXPECT_NEAR(amplitudeAt(recorded, *start + 57600, 67200, 1000), 0.3, 0.03);
    EXPECT_NEAR(amplitudeAt(recorded, *start + 57600, 67200, 440), 0.3, 0.03);
}

TEST(ReviewPlayerSound, AtOneAndAHalfTheToneKeepsItsPitchAndPlaysInTwoThirdsOfTheTime) {
    SoundRig rig;
    ReviewAudioSession session;
    session.record("mic", 0, tone(6, 440, 0.4f));
    ASSERT_TRUE(rig.load(session));
    rig.player->setRate(1.5);
    MonitorRecording monitor(soundServer());
    rig.player->play(0.0);
    ASSERT_TRUE(rig.runUntil([&] { return !rig.player->isPlaying(); }));
    EXPECT_EQ(rig.player->currentTime(), 6);
    const std::optional<std::size_t> start = monitor.awaitSignal(4 * 48000 + 4800);
    monitor.stop();
    ASSERT_TRUE(start);
    const std::vector<float> recorded = monitor.samples();
    const int peak = apptests::peakFrequency(recorded, *start + 48000, 400, 480);
    EXPECT_LE(std::abs(peak - 440), 1) << peak << " Hz";
    // How long the tone sounded, from its first loud sample to its last,
    // less any stretch of silence (1 ms or more) in between: that is the
    // sound server's, put in where a loaded machine let its buffer run dry,
    // not the player's. The tone itself is near silence for a sample at most
    // at each zero crossing.
    std::size_t last = *start;
    for (std::size_t i = *start; i < recorded.size(); ++i) {
        if (std::abs(recorded[i]) > 0.1f) last = i;
    }
    std::size_t silent = 0;
    std::size_t quietRun = 0;
    for (std::size_t i = *start; i <= last; ++i) {
        if (std::abs(recorded[i]) < 0.01f) {
            ++quietRun;
            continue;
        }
        if (quietRun >= 48) silent += quietRun;
        quietRun = 0;
    }
    const std::size_t sounding = last - *start - silent;
    EXPECT_NEAR(static_cast<double>(sounding), 4.0 * 48000, 0.05 * 48000) << silent << " samples of silence left out";
}

}  // namespace ReviewPlayerSoundTests
}  // namespace auren
