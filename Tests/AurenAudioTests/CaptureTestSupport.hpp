#pragma once

#include <chrono>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "AurenAudio/Capture/CaptureInterruption.hpp"
#include "AurenAudio/Capture/CapturedAudioStream.hpp"

namespace auren::testsupport {

// The next frame of a stream, or a failure after `seconds` without one.
inline std::optional<CapturedAudio> nextWithin(CapturedAudioStream& stream, double seconds = 20) {
    std::stop_source timeout;
    std::jthread timer([&timeout, seconds](std::stop_token stop) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!stop.stop_requested()) timeout.request_stop();
    });
    return stream.next(timeout.get_token());
}

// Reads the frames to their end; the error they ended with, or none when
// they ended normally.
inline std::exception_ptr endOf(CapturedAudioStream& stream) {
    try {
        while (nextWithin(stream)) {
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The error of an ending as an `Error`, or none when it is something else.
template <class Error>
std::optional<Error> endingAs(const std::exception_ptr& ended) {
    try {
        if (ended) std::rethrow_exception(ended);
    } catch (const Error& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

// Whether the frames end with CaptureInterruption's configurationChanged.
inline bool endsWithConfigurationChange(CapturedAudioStream& stream) {
    const auto interruption = endingAs<CaptureInterruption>(endOf(stream));
    return interruption && interruption->kind() == CaptureInterruption::Kind::configurationChanged;
}

// The frames of one track until they hold `seconds` of audio.
inline std::vector<CapturedAudio> collect(CapturedAudioStream& stream, const std::string& track, double seconds) {
    std::vector<CapturedAudio> frames;
    double total = 0;
    while (total < seconds) {
        auto frame = nextWithin(stream);
        if (!frame) throw std::runtime_error("the frames ended early");
        if (frame->track != track) continue;
        total += frame->frame.duration();
        frames.push_back(std::move(*frame));
    }
    return frames;
}

// The first channel of the frames, one after another.
inline std::vector<float> firstChannel(const std::vector<CapturedAudio>& frames) {
    std::vector<float> samples;
    for (const auto& frame : frames) {
        const auto channels = static_cast<std::size_t>(frame.frame.channels());
        for (std::size_t i = 0; i < frame.frame.samples().size(); i += channels) {
            samples.push_back(frame.frame.samples()[i]);
        }
    }
    return samples;
}

inline double rms(const std::vector<float>& samples, std::size_t skip = 0) {
    double sum = 0;
    for (std::size_t i = skip; i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return samples.size() > skip ? std::sqrt(sum / static_cast<double>(samples.size() - skip)) : 0;
}

// The frequency of a tone, from its rising zero crossings.
inline double frequency(const std::vector<float>& samples, double sampleRate, std::size_t skip = 0) {
    std::size_t crossings = 0;
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t i = skip + 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (!first) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return static_cast<double>(crossings - 1) * sampleRate / static_cast<double>(last - *first);
}

}  // namespace auren::testsupport
