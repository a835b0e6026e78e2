/*
 * Speaks an utterance in two stages: an engine makes all its samples on a worker, then an audio
 * sink plays them from memory. speak() picks the engine and queues the job, whose result is posted
 * to the main executor and reaches rendered(), which starts the sink. render_ marks the current
 * utterance, so a stopped or replaced one is dropped when its samples arrive. report() tells the
 * end, once in the speaker's life.
 */
#include "AurenApp/Reading/Preview/SystemVoiceSpeaker.hpp"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>

#include <atomic>
#include <cstring>
#include <exception>

#include "AurenSynthesis/SystemVoices/SystemSpeechEngine.hpp"

namespace auren {

// One utterance on its engine's worker: the samples made so far and whether
// it was stopped.
struct SystemVoiceSpeaker::Render {
    // Set on the main thread and read by the worker, hence atomic.
    std::atomic<bool> stopped{false};
};

std::shared_ptr<SystemVoiceSpeaker> SystemVoiceSpeaker::make(Request request) {
    return std::shared_ptr<SystemVoiceSpeaker>(new SystemVoiceSpeaker(std::move(request)));
}

SystemVoiceSpeaker::SystemVoiceSpeaker(Request request) : request_(std::move(request)) {}

SystemVoiceSpeaker::~SystemVoiceSpeaker() {
    // Set before the engines are released, so that a running synthesis breaks off early instead of
    // keeping the engine's destructor waiting.
    if (render_) render_->stopped = true;
    releaseSink();
}

void SystemVoiceSpeaker::speak(SystemUtterance utterance) {
    const std::optional<std::string> identifier = utterance.voice ? utterance.voice : request_.defaultVoice;
    std::shared_ptr<SystemSpeechEngine> engine;
    std::string name;
    if (identifier) {
        // The first colon splits engine from voice: with an engine named flite, "flite:slt" gives
        // that engine and the name "slt". An identifier without a colon matches no engine.
        const std::size_t colon = identifier->find(':');
        for (const auto& candidate : request_.engines) {
            if (colon != std::string::npos && candidate->engineName() == identifier->substr(0, colon)) {
                engine = candidate;
                name = identifier->substr(colon + 1);
            }
        }
    }
    const std::weak_ptr<SystemVoiceSpeaker> weak = weak_from_this();
    const std::shared_ptr<Executor> main = request_.main;
    if (!engine) {
        // Posted, so that `ended` is not called from inside speak().
        main->post([weak] {
            if (const auto self = weak.lock()) self->report(false);
        });
        return;
    }
    auto render = std::make_shared<Render>();
    render_ = render;
    // The job holds no reference to the engine: were it the last one (the
    // speaker gone while the engine speaks), the engine would end on its own
    // worker, whose queue cannot join itself. The speaker lets go of it on
    // the main thread, and the engine's destructor waits for this job.
    SystemSpeechEngine* const speaking = engine.get();
    speaking->worker().async([engine = speaking, render, weak, main, text = std::move(utterance.text), name,
                              rate = utterance.rate] {
        std::vector<std::int16_t> samples;
        int sampleRate = 0;
        int channels = 1;
        try {
            if (!render->stopped) {
                engine->synthesize(EngineUtterance{text, name, rate}, [&](const EngineChunk& chunk) {
                    if (render->stopped) return false;
                    samples.insert(samples.end(), chunk.samples.begin(), chunk.samples.end());
                    sampleRate = chunk.sampleRate;
                    channels = chunk.channels;
                    return !render->stopped.load();
                });
            }
        } catch (const std::exception&) {
            // Half an utterance is not played: with no samples, rendered() reports the end at
            // once.
            samples.clear();
        }
        main->post([weak, render, samples = std::move(samples), sampleRate, channels]() mutable {
            const auto self = weak.lock();
            if (!self || self->render_ != render || render->stopped) return;
            self->rendered(std::move(samples), sampleRate, channels);
        });
    });
}

void SystemVoiceSpeaker::rendered(std::vector<std::int16_t> samples, int sampleRate, int channels) {
    if (samples.empty() || sampleRate <= 0 || channels <= 0) {
        report(false);
        return;
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    // Two bytes a sample: 24000 samples take 48000 bytes, one second of mono at 24000 Hz.
    QByteArray bytes(static_cast<qsizetype>(samples.size() * sizeof(std::int16_t)), Qt::Uninitialized);
    std::memcpy(bytes.data(), samples.data(), static_cast<std::size_t>(bytes.size()));
    buffer_ = std::make_unique<QBuffer>();
    buffer_->setData(bytes);
    buffer_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), format);
    QObject::connect(sink_.get(), &QAudioSink::stateChanged, [this](QAudio::State state) {
        // Played to the end of the samples, or the output failed: either way
        // this utterance is over.
        if (state == QAudio::IdleState || (state == QAudio::StoppedState && sink_->error() != QAudio::NoError)) {
            // Posted because releaseSink() deletes the sink, which is still emitting this signal.
            request_.main->post([weak = weak_from_this()] {
                if (const auto self = weak.lock()) {
                    self->releaseSink();
                    self->report(false);
                }
            });
        }
    });
    sink_->start(buffer_.get());
    // A sink that cannot start ends the utterance here; if its signal has also posted an end, that
    // one finds no sink and reported_ set.
    if (sink_->state() == QAudio::StoppedState) {
        releaseSink();
        report(false);
    }
}

void SystemVoiceSpeaker::stopSpeaking() {
    if (render_) render_->stopped = true;
    releaseSink();
    request_.main->post([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->report(true);
    });
}

bool SystemVoiceSpeaker::isPlaying() const { return sink_ && sink_->state() == QAudio::ActiveState; }

void SystemVoiceSpeaker::releaseSink() {
    if (!sink_) return;
    // Disconnected first so that stop() cannot report an end, and the sink goes before the buffer
    // it reads from.
    QObject::disconnect(sink_.get(), nullptr, nullptr, nullptr);
    sink_->stop();
    sink_.reset();
    buffer_.reset();
}

void SystemVoiceSpeaker::report(bool cancelled) {
    // Stopping just as playback ends can lead here twice; the first call wins, and the flag is not
    // set back afterwards.
    if (reported_) return;
    reported_ = true;
    if (request_.ended) request_.ended(*this, cancelled);
}

}  // namespace auren
