#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "AurenDictation/Controller/DictationSpeech.hpp"
#include "AurenDictation/Live/VoiceActivityReader.hpp"

namespace auren {

class StreamingResampler;

// A recognizer session that hears only the speech of a key-held clip:
// recognizers invent or repeat text on the silence at both of its ends.
// Frames wait until the voice activity reader finds speech, then go on from
// `lead` seconds before it up to `lead` seconds after the last speech found;
// later frames wait and go when speech resumes (a pause inside is kept
// whole); finish() drops what still waits.
// Without a reader, or once it failed (logged once in "dictation"), frames
// pass unchanged. Frames keep their times. Calls as DictationSpeech.
class VoiceGatedSpeech final : public DictationSpeech {
public:
    static constexpr double defaultLead = 0.3;

    VoiceGatedSpeech(std::shared_ptr<DictationSpeech> session, std::unique_ptr<VoiceActivityReader> reader,
                     double lead = defaultLead);
    ~VoiceGatedSpeech() override;

    void append(const PCMFrame& frame) override;
    std::vector<TranscriptSegment> finish() override;
    void cancel() noexcept override { session_->cancel(); }

private:
    void read(const PCMFrame& frame);
    void release(bool finished);
    void giveUp(std::exception_ptr error);
    void send(const PCMFrame& frame);

    const std::shared_ptr<DictationSpeech> session_;
    std::unique_ptr<VoiceActivityReader> reader_;
    const double lead_;
    std::unique_ptr<StreamingResampler> resampler_;
    std::optional<double> origin_;  // the time of the reader's sample 0
    std::deque<PCMFrame> waiting_;
    std::vector<float> mono_;
    std::vector<float> resampled_;
};

}  // namespace auren
