#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenAudio/Values/AudioFormat.hpp"
#include "AurenAudio/Values/PCMBuffer.hpp"
#include "AurenAudio/Values/StreamingResampler.hpp"
#include "AurenSpeech/Engine/AnalyzerInput.hpp"

namespace auren {

// Turns PCM buffers of any float format into the analyzer's input: mono
// (channels averaged) at the analyzer's sample rate, each block stamped with
// its start on the session timeline. Buffers that follow each other sample
// for sample are resampled as one signal; a buffer that does not (a gap, an
// overlap or another format) ends the run before it, and its audio starts a
// new run at its own time. How many inputs one conversion yields is not
// fixed: the resampler holds some audio back until the next buffer or
// `flush()`. Not safe for concurrent use.
class AnalyzerInputConverter {
public:
    explicit AnalyzerInputConverter(double outputSampleRate);

    double outputSampleRate() const noexcept { return outputRate_; }

    // Converts the first frameLength() frames of `buffer`, whose first frame
    // lies at `sampleTime` frames of its own rate. Throws
    // AurenError::invalidInput for a buffer without float samples or when
    // the resampler fails.
    std::vector<AnalyzerInput> convert(const PCMBuffer& buffer, std::int64_t sampleTime);

    // Everything still held back; the next buffer starts a new run.
    std::vector<AnalyzerInput> flush();

    // Reads `file` (an audio file decoder: its sample rate, channels and a
    // run over its interleaved float samples) to its end as the analyzer's
    // input at `outputSampleRate`, the file's first frame at time 0, handing
    // `feed` each conversion's inputs as they come, the flush's last. What
    // `feed` throws ends the reading. Throws AurenError::invalidInput for a
    // file whose format the analyzer cannot take.
    template <class File, class Feed>
    static void convertFile(File& file, double outputSampleRate, Feed&& feed) {
        const auto format = AudioFormat::make(SampleFormat::float32, file.sampleRate(), file.channels(), true);
        if (!format) throw unsupportedFormat();
        AnalyzerInputConverter converter(outputSampleRate);
        std::int64_t position = 0;
        file.run([&](std::span<const float> samples) {
            const auto frames = static_cast<std::int64_t>(samples.size()) / format->channels();
            std::optional<PCMBuffer> buffer = PCMBuffer::make(*format, frames);
            if (!buffer) throw unsupportedFormat();
            buffer->setFrameLength(frames);
            std::copy(samples.begin(), samples.end(), buffer->floatPlane(0).begin());
            feed(converter.convert(*buffer, position));
            position += frames;
        });
        feed(converter.flush());
    }

private:
    static AurenError unsupportedFormat();
    void endRun(std::vector<AnalyzerInput>& inputs);
    void emit(std::vector<float> samples, std::vector<AnalyzerInput>& inputs);

    double outputRate_;
    std::optional<AudioFormat> runFormat_;          // the format of the current run, none between runs
    std::unique_ptr<StreamingResampler> resampler_;  // none when the run is at the output rate already
    std::int64_t nextSampleTime_ = 0;               // where the next buffer of the run starts
    double runStart_ = 0;                           // session seconds of the run's first output sample
    std::int64_t produced_ = 0;                     // output samples of the run so far
};

}  // namespace auren
