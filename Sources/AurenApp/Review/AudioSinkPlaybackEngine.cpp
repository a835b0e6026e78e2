#include "AurenApp/Review/AudioSinkPlaybackEngine.hpp"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <span>
#include <utility>
#include <vector>

#include "AurenAudio/Capture/PulseConnection.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/Review/Playback/PlaybackComposition.hpp"

namespace auren {

namespace {

const Log& sinkEngineLog() {
    static const Log instance("review");
    return instance;
}

constexpr std::int64_t sinkTicksPerFrame =
    PlaybackComposition::ticksPerSecond / static_cast<std::int64_t>(PlaybackFeed::rate);
static_assert(sinkTicksPerFrame * static_cast<std::int64_t>(PlaybackFeed::rate) == PlaybackComposition::ticksPerSecond);
// The output's own buffer: what plays after a pause before it is heard.
constexpr qsizetype sinkBufferBytes = static_cast<qsizetype>(PlaybackFeed::rate / 10) * sizeof(float);

// The sound server's sink `wanted`, else its default sink; none without a
// server.
std::optional<std::string> chosenSinkName(const std::optional<std::string>& wanted) {
    try {
        PulseConnection connection("Murmel", "auren-review-io");
        const std::vector<PulseSinkInfo> sinks = connection.sinks();
        const std::string name = wanted ? *wanted : connection.serverInfo().defaultSinkName;
        const bool known = std::any_of(sinks.begin(), sinks.end(), [&](const PulseSinkInfo& sink) { return sink.name == name; });
        if (known) return name;
        if (!sinks.empty()) return sinks.front().name;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

QAudioDevice outputDevice(const std::optional<std::string>& sinkName) {
    if (sinkName) {
        for (const QAudioDevice& device : QMediaDevices::audioOutputs()) {
            if (device.id().toStdString() == *sinkName) return device;
        }
    }
    return QMediaDevices::defaultAudioOutput();
}

// Silence given at each start of the output and after the last frame: a
// new stream's first frames are mixed in where the server rewinds what it
// already made, and its last ones played before it idles, so neither end
// of the audio is cut.
constexpr std::size_t sinkPaddingFrames = static_cast<std::size_t>(PlaybackFeed::rate / 20);

// The feed as the sink reads it: float frames, silence while the feed waits
// for a seek or fell behind, nothing once every frame has played.
class FeedSource final : public QIODevice {
public:
    explicit FeedSource(PlaybackFeed& feed) : feed_(feed) { open(QIODevice::ReadOnly); }

    // Called as the output starts: silence first, then the feed.
    void starting() {
        leadIn_ = sinkPaddingFrames;
        leadOut_ = sinkPaddingFrames;
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return feed_.finished() ? QIODevice::bytesAvailable() : QIODevice::bytesAvailable() + sinkBufferBytes;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const auto frames = static_cast<std::size_t>(std::max<qint64>(maxSize, 0) / static_cast<qint64>(sizeof(float)));
        if (frames == 0) return 0;
        scratch_.assign(frames, 0.0f);
        std::size_t given = std::min(leadIn_, frames);
        leadIn_ -= given;
        if (given < frames) {
            const std::size_t pulled = feed_.pull(std::span<float>(scratch_).subspan(given));
            if (pulled == 0 && feed_.finished()) {
                if (leadOut_ == 0) return 0;
                const std::size_t tail = std::min(leadOut_, frames);
                leadOut_ -= tail;
                std::memset(data, 0, tail * sizeof(float));
                return static_cast<qint64>(tail * sizeof(float));
            }
        }
        std::memcpy(data, scratch_.data(), frames * sizeof(float));
        return static_cast<qint64>(frames * sizeof(float));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    PlaybackFeed& feed_;
    std::vector<float> scratch_;
    std::size_t leadIn_ = 0;
    std::size_t leadOut_ = 0;
};

}  // namespace

AudioSinkPlaybackEngine::AudioSinkPlaybackEngine(Request request)
    : observers_(std::move(request.observers)),
      feed_(PlaybackFeed::Request{.playback = request.playback, .env = request.env}),
      source_(std::make_unique<FeedSource>(feed_)),
      timer_(std::make_unique<QTimer>()) {
    const std::optional<std::string> sinkName = chosenSinkName(request.sinkName);
    const QAudioDevice device = outputDevice(sinkName);
    deviceID_ = device.id().toStdString();
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(PlaybackFeed::rate));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->setBufferSize(sinkBufferBytes);
    timer_->setInterval(100);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { timerFired(); });
    if (device.isNull()) sinkEngineLog().error("Playback has no audio output device");
}

AudioSinkPlaybackEngine::~AudioSinkPlaybackEngine() {
    timer_->stop();
    stopSink();
    sink_.reset();
    source_.reset();
}

PlaybackEngineFactory AudioSinkPlaybackEngine::factory(const SystemEnv& env) {
    return [&env](const SessionAudioComposition::Playback& playback, Observers observers) {
        return std::make_unique<AudioSinkPlaybackEngine>(
            Request{.playback = playback, .observers = std::move(observers), .env = env, .sinkName = std::nullopt});
    };
}

void AudioSinkPlaybackEngine::setStatus(Status status) {
    if (status == status_) return;
    status_ = status;
    if (observers_.statusChanged) observers_.statusChanged();
}

void AudioSinkPlaybackEngine::startSink() {
    if (sinkRunning_) {
        sink_->resume();
        return;
    }
    static_cast<FeedSource*>(source_.get())->starting();
    sink_->start(source_.get());
    sinkRunning_ = true;
    if (sink_->error() == QAudio::OpenError) sinkEngineLog().error("Playback could not open its audio output");
}

void AudioSinkPlaybackEngine::stopSink() {
    if (!sinkRunning_) return;
    sink_->stop();
    sinkRunning_ = false;
}

void AudioSinkPlaybackEngine::play() {
    if (feed_.finished()) {
        // At the end it stays paused, and says so to whoever took it for
        // playing.
        if (observers_.statusChanged) observers_.statusChanged();
        return;
    }
    rate_ = defaultRate_;
    feed_.setTempo(rate_);
    startSink();
    timer_->start();
    setStatus(Status::playing);
}

void AudioSinkPlaybackEngine::pause() {
    timer_->stop();
    if (sinkRunning_) sink_->suspend();
    setStatus(Status::paused);
}

void AudioSinkPlaybackEngine::setRate(double rate) {
    if (!std::isfinite(rate) || rate <= 0) {
        pause();
        return;
    }
    rate_ = rate;
    feed_.setTempo(rate);
}

std::int64_t AudioSinkPlaybackEngine::currentTicks() const { return feed_.position() * sinkTicksPerFrame; }

void AudioSinkPlaybackEngine::seek(std::int64_t ticks, std::function<void(bool finished)> completion) {
    // The frame holding `ticks`, to the frame; what the output still holds
    // of the old position is dropped with it.
    const std::int64_t frame = ticks / sinkTicksPerFrame;
    const bool playing = status_ != Status::paused;
    stopSink();
    // The audio of the new position is made at the speed it will play at
    // (the one play() takes), told before the seek: told after it, the
    // feed's thread could make its first blocks at the old speed, and they
    // would play at it.
    feed_.setTempo(defaultRate_);
    feed_.seek(frame, std::move(completion));
    if (playing) startSink();
}

void AudioSinkPlaybackEngine::setMicVolume(std::optional<ReviewMicVolume> plan) { feed_.setMicVolume(std::move(plan)); }

void AudioSinkPlaybackEngine::timerFired() {
    if (status_ == Status::paused) return;
    if (feed_.finished()) {
        // The output plays what it holds and then idles.
        timer_->stop();
        setStatus(Status::paused);
        return;
    }
    if (observers_.tick) observers_.tick(currentTicks());
}

}  // namespace auren
