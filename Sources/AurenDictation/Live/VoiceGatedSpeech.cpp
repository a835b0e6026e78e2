/*
 * Holds microphone frames back until a voice activity reader finds speech, then sends the session
 * those from shortly before the first speech to shortly after the last. Each frame is queued
 * unchanged while a mono 16 kHz copy goes to the reader; release then compares the reader's ranges
 * with the times of the queued frames and sends or drops them in arrival order. If the reader
 * fails, the queue is flushed and later frames go straight to the session.
 */
#include "AurenDictation/Live/VoiceGatedSpeech.hpp"

#include <exception>

#include "AurenAudio/Values/StreamingResampler.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"

namespace auren {

namespace {

const Log& voiceGateLog() {
    static const Log log("dictation");
    return log;
}

// How far before the audio read so far speech found later may still start:
// a range shows once it is a quarter of a second long, well within this.
constexpr double voiceGateReach = 2.0;

double frameEnd(const PCMFrame& frame) { return frame.startTime() + frame.duration(); }

}  // namespace

VoiceGatedSpeech::VoiceGatedSpeech(std::shared_ptr<DictationSpeech> session,
                                   std::unique_ptr<VoiceActivityReader> reader, double lead)
    : session_(std::move(session)), reader_(std::move(reader)), lead_(lead) {}

VoiceGatedSpeech::~VoiceGatedSpeech() = default;

void VoiceGatedSpeech::append(const PCMFrame& frame) {
    // Reached when the gate was made without a reader, and for later frames once giveUp has
    // dropped it.
    if (!reader_) {
        send(frame);
        return;
    }
    // Queued before it is read, so a frame on which the detector fails is still among those giveUp
    // sends.
    waiting_.push_back(frame);
    // Only the detector's failures are caught: the session's pass through.
    std::exception_ptr failure;
    try {
        read(frame);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        giveUp(failure);
        return;
    }
    release(false);
}

std::vector<TranscriptSegment> VoiceGatedSpeech::finish() {
    if (reader_) {
        std::exception_ptr failure;
        try {
            // The resampler may still hold the last samples of the clip; the reader must get them
            // before its own finish.
            if (resampler_) {
                resampled_.clear();
                resampler_->finish(resampled_);
                reader_->append(resampled_);
            }
            reader_->finish();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            giveUp(failure);
        } else {
            release(true);
        }
    }
    // The queue has been emptied by now, so the session has received all it will hear.
    return session_->finish();
}

void VoiceGatedSpeech::read(const PCMFrame& frame) {
    // The reader counts samples from the first one fed; this start time lets release turn its
    // positions back into frame times.
    if (!origin_) origin_ = frame.startTime();
    const auto channels = static_cast<std::size_t>(frame.channels());
    const std::vector<float>& samples = frame.samples();
    mono_.resize(frame.frameCount());
    for (std::size_t index = 0; index < mono_.size(); ++index) {
        float sum = 0;
        for (std::size_t channel = 0; channel < channels; ++channel) sum += samples[index * channels + channel];
        // Interleaved channels are averaged: stereo samples 0.2 and 0.6 give 0.4.
        mono_[index] = sum / static_cast<float>(channels);
    }
    // Once a resampler exists even 16 kHz frames go through the branch below, because it may hold
    // earlier samples that must reach the reader first.
    if (frame.sampleRate() == VoiceActivityReader::sampleRate && !resampler_) {
        reader_->append(mono_);
        return;
    }
    if (!resampler_ || resampler_->inputRate() != frame.sampleRate()) {
        resampled_.clear();
        // On a change of rate the old resampler's tail is fed ahead of the new samples, which
        // keeps the reader's sample count in step with time.
        if (resampler_) resampler_->finish(resampled_);
        resampler_ = StreamingResampler::make(frame.sampleRate(), VoiceActivityReader::sampleRate, 1);
        // Caught in append like a detector failure, so the dictation goes on ungated.
        if (!resampler_) throw std::runtime_error("no resampler for the microphone's sample rate");
        reader_->append(resampled_);
    }
    resampled_.clear();
    resampler_->process(mono_, resampled_);
    reader_->append(resampled_);
}

void VoiceGatedSpeech::release(bool finished) {
    if (!origin_) return;
    const auto seconds = [&](std::int64_t sample) {
        return *origin_ + static_cast<double>(sample) / VoiceActivityReader::sampleRate;
    };
    const std::vector<SampleRange> speech = reader_->speech();
    if (speech.empty()) {
        // Speech found later may start this far back, and its lead is wanted too: with origin 0, a
        // lead of 0.5 and 10 s analysed, only frames ending by 7.5 s are dropped.
        const double reach = seconds(reader_->analysed()) - voiceGateReach - lead_;
        while (!waiting_.empty() && (finished || frameEnd(waiting_.front()) <= reach)) waiting_.pop_front();
        return;
    }
    // Only the outer edges count, so pauses between ranges are sent as well. With origin 0, a lead
    // of 0.5 and speech over samples 16000 to 32000, the window runs from 0.5 s to 2.5 s.
    const double from = seconds(speech.front().start) - lead_;
    // What follows the speech by at most `lead` goes at once, whatever comes
    // next (it would go at the end or when speech resumes): so little waits
    // for the recognizer after the key's release.
    const double until = seconds(speech.back().end) + lead_;
    while (!waiting_.empty()) {
        const PCMFrame& frame = waiting_.front();
        // Later frames stay queued in case speech resumes; if it does not, the clear below drops
        // them at the end.
        if (frame.startTime() >= until) break;
        // The reference points into the queue, so the frame must be sent before it is popped.
        if (frameEnd(frame) > from) send(frame);
        waiting_.pop_front();
    }
    if (finished) waiting_.clear();
}

void VoiceGatedSpeech::giveUp(std::exception_ptr error) {
    voiceGateLog().error("Voice activity detection failed; the recognizer hears every frame: %{public}s",
                         {errorDescription(error)});
    // A null reader is what makes append and finish bypass the gate from now on.
    reader_.reset();
    resampler_.reset();
    while (!waiting_.empty()) {
        // Taken off the queue before it is sent, so a frame the session refuses is not left behind
        // in it.
        const PCMFrame frame = std::move(waiting_.front());
        waiting_.pop_front();
        send(frame);
    }
}

void VoiceGatedSpeech::send(const PCMFrame& frame) { session_->append(frame); }

}  // namespace auren
