#pragma once

// A natural speech backend for tests: flite's voice (slt unless told) in
// place of the neural engine, resampled to natural speech's 24 kHz with
// libsoxr and handed back in whole 80 ms frames as the engine gives them.
// Never part of the product.

#include <sndfile.h>
#include <soxr.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenPocket/Synthesis/NaturalSpeechBackend.hpp"
#include "AurenPocket/Synthesis/NaturalSpeechFormat.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {

class FliteSpeechBackend : public NaturalSpeechBackend {
public:
    static constexpr std::size_t frameSamples = 1920;

    explicit FliteSpeechBackend(std::string fliteVoice = "slt") : fliteVoice_(std::move(fliteVoice)) {}

    // The voice and seed are not used: flite speaks the same way every time.
    std::vector<float> synthesize(const std::string& text, const NaturalVoice&, std::uint64_t,
                                  std::stop_token stopToken) override {
        if (stopToken.stop_requested()) throw CancellationError();
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) return {};
        const testsupport::TemporaryFolder folder;
        // The text goes in a file, so no text is ever read as one of flite's options.
        const auto textFile = folder / "text.txt";
        const auto wavFile = folder / "speech.wav";
        std::ofstream(textFile, std::ios::binary) << text;
        if (testsupport::ChildProcess::run("/usr/bin/flite",
                                           {"-voice", fliteVoice_, "-f", textFile.string(), "-o", wavFile.string()}) !=
            0) {
            throw std::runtime_error("flite could not speak the text");
        }
        if (stopToken.stop_requested()) throw CancellationError();
        double rate = 0.0;
        const std::vector<float> spoken = read(wavFile, rate);
        std::vector<float> samples = resampled(spoken, rate);
        samples.resize((samples.size() + frameSamples - 1) / frameSamples * frameSamples, 0.0f);
        return samples;
    }

    // flite's mono samples from `file` and their rate.
    static std::vector<float> read(const std::filesystem::path& file, double& rate) {
        SF_INFO info{};
        SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
        if (sound == nullptr || info.channels != 1 || info.samplerate <= 0) {
            if (sound != nullptr) sf_close(sound);
            throw std::runtime_error("flite wrote no mono WAV");
        }
        std::vector<float> samples(static_cast<std::size_t>(info.frames));
        samples.resize(static_cast<std::size_t>(sf_readf_float(sound, samples.data(), info.frames)));
        sf_close(sound);
        rate = info.samplerate;
        return samples;
    }

    // `samples` at `rate` as natural speech's rate, in one pass of libsoxr.
    static std::vector<float> resampled(const std::vector<float>& samples, double rate) {
        const double target = NaturalSpeechFormat::sampleRate;
        if (samples.empty()) return {};
        std::vector<float> output(static_cast<std::size_t>(std::ceil(samples.size() * target / rate)) + 64);
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        std::size_t written = 0;
        const soxr_error_t error = soxr_oneshot(rate, target, 1, samples.data(), samples.size(), nullptr,
                                                output.data(), output.size(), &written, &io, &quality, nullptr);
        if (error != nullptr) throw std::runtime_error(std::string("libsoxr: ") + error);
        output.resize(written);
        return output;
    }

private:
    std::string fliteVoice_;
};

}  // namespace auren
