#pragma once

#include <memory>

#include "AurenDictation/Controller/DictationSpeech.hpp"
#include "AurenSpeech/Sessions/SpeechSession.hpp"

namespace auren {

// A live speech session of the speech engine as a dictation's recognizer;
// its errors pass through unchanged.
class SessionDictationSpeech final : public DictationSpeech {
public:
    explicit SessionDictationSpeech(std::shared_ptr<SpeechSession> session) : session_(std::move(session)) {}

    void append(const PCMFrame& frame) override { session_->append(frame); }
    std::vector<TranscriptSegment> finish() override { return session_->finish(); }
    void cancel() noexcept override { session_->cancel(); }

private:
    const std::shared_ptr<SpeechSession> session_;
};

}  // namespace auren
