#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Reading/Preview/SystemSpeaker.hpp"
#include "AurenCore/Concurrency/Executor.hpp"

class QAudioSink;
class QBuffer;

namespace auren {

class SystemSpeechEngine;

// The system voices spoken live: the engine (espeak-ng or flite) speaks the
// utterance into memory on its own serial worker, then Qt Multimedia's audio
// sink plays the samples on the default output. Without a voice it speaks
// with the best system voice for English. A voice no engine has, or an
// engine that fails, ends the utterance silently as finished (system speech
// has no error path). Used on the main executor, where its end is told.
class SystemVoiceSpeaker final : public SystemSpeaker, public std::enable_shared_from_this<SystemVoiceSpeaker> {
public:
    struct Request {
        std::shared_ptr<Executor> main;  // required
        std::vector<std::shared_ptr<SystemSpeechEngine>> engines;
        // The voice used when none is named; none: nothing is spoken.
        std::optional<std::string> defaultVoice;
        Ended ended;
    };

    static std::shared_ptr<SystemVoiceSpeaker> make(Request request);
    ~SystemVoiceSpeaker() override;
    SystemVoiceSpeaker(const SystemVoiceSpeaker&) = delete;
    SystemVoiceSpeaker& operator=(const SystemVoiceSpeaker&) = delete;

    void speak(SystemUtterance utterance) override;
    void stopSpeaking() override;

    // Whether the sink plays now (tests).
    bool isPlaying() const;

private:
    struct Render;
    explicit SystemVoiceSpeaker(Request request);
    void rendered(std::vector<std::int16_t> samples, int sampleRate, int channels);
    void report(bool cancelled);
    void releaseSink();

    Request request_;
    std::shared_ptr<Render> render_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QAudioSink> sink_;
    bool reported_ = false;
};

}  // namespace auren
