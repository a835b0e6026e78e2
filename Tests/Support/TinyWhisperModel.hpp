#pragma once

#include <whisper.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace auren::testsupport {

// A whisper.cpp model of random weights in whisper.cpp's own (legacy "ggml")
// format: the real vocabulary size and mel layout of the multilingual
// models, by default a 32-wide network of one layer on each side (7 MB); the
// network's shape can be that of a real model instead (`base`). It loads and
// runs through the real code path; what it transcribes is noise. Every
// tensor the loader expects is written: the loader's empty-model path would
// leave the weights uninitialised.
struct TinyWhisperModel {
    static constexpr std::int32_t vocabularySize = 51865;  // multilingual: special tokens from 50257
    static constexpr std::int32_t audioContext = 1500;
    static constexpr std::int32_t textContext = 448;
    static constexpr std::int32_t width = 32;
    static constexpr std::int32_t heads = 2;
    static constexpr std::int32_t layers = 1;
    static constexpr std::int32_t melBands = 80;
    static constexpr std::int32_t fftBins = 201;
    // The tokens written before the loader fills in the rest of the
    // vocabulary (the special tokens among them).
    static constexpr std::int32_t writtenTokens = 1000;

    // The network's width, attention heads and layers (the same on each side).
    struct Shape {
        std::int32_t width = 0;
        std::int32_t heads = 0;
        std::int32_t layers = 0;
    };
    static constexpr Shape tiny{width, heads, layers};
    // The shape of whisper.cpp's "base" models (about 290 MB in 32-bit floats).
    static constexpr Shape base{512, 8, 6};

    // Writes the model of `seed` and `shape` at `path`. The bytes of a tiny
    // model are made once per process and kept: making them (1.7 million
    // random weights) takes a second in the sanitized build, and a suite
    // writes the same model for many cases.
    static void write(const std::filesystem::path& path, std::uint32_t seed = 1, const Shape& shape = tiny) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot create " + path.string());
        if (shape.width == tiny.width && shape.heads == tiny.heads && shape.layers == tiny.layers) {
            const std::string& bytes = tinyBytes(seed);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        } else {
            const std::string bytes = made(seed, shape);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + path.string());
    }

    // Greedy decoding bounded for random weights: a few tokens, no
    // temperature fallback (which would decode again and again), no
    // timestamp tokens (random weights end a timed segment before any text)
    // and what is decoded kept (to the no-speech check they hear silence).
    static whisper_full_params decodingParameters() {
        whisper_full_params parameters = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        parameters.language = "en";
        parameters.n_threads = 1;
        parameters.max_tokens = 8;
        parameters.temperature_inc = 0.0F;
        parameters.no_speech_thold = 1.0F;
        parameters.no_timestamps = true;
        parameters.print_progress = false;
        parameters.print_realtime = false;
        parameters.print_timestamps = false;
        parameters.print_special = false;
        return parameters;
    }

private:
    // The tiny model's bytes for `seed`, made on first use.
    static const std::string& tinyBytes(std::uint32_t seed) {
        static std::mutex mutex;
        static std::map<std::uint32_t, std::string> kept;
        const std::lock_guard lock(mutex);
        auto found = kept.find(seed);
        if (found == kept.end()) found = kept.emplace(seed, made(seed, tiny)).first;
        return found->second;
    }

    static std::string made(std::uint32_t seed, const Shape& shape) {
        std::string out;
        Writer writer{out, std::mt19937(seed), shape.width};
        writer.int32(0x67676d6c);  // "ggml"
        for (const std::int32_t value : {vocabularySize, audioContext, shape.width, shape.heads, shape.layers, textContext,
                                         shape.width, shape.heads, shape.layers, melBands, 0 /* 32-bit floats */})
            writer.int32(value);
        writer.int32(melBands);
        writer.int32(fftBins);
        for (int index = 0; index < melBands * fftBins; ++index) writer.float32(index % fftBins == index / fftBins ? 1.0F : 0.0F);
        writer.int32(writtenTokens);
        for (int token = 0; token < writtenTokens; ++token) {
            // The printable ASCII characters, the blank the decoder suppresses
            // at the start (it must exist), then made-up words.
            const std::string word = token < 94    ? std::string(1, static_cast<char>('!' + token))
                                     : token == 94 ? std::string(" ")
                                                   : " w" + std::to_string(token);
            writer.uint32(static_cast<std::uint32_t>(word.size()));
            out.append(word);
        }
        const std::int32_t width = shape.width;
        writer.tensor("encoder.positional_embedding", {width, audioContext});
        writer.tensor("encoder.conv1.weight", {3, melBands, width});
        writer.tensor("encoder.conv1.bias", {1, width});
        writer.tensor("encoder.conv2.weight", {3, width, width});
        writer.tensor("encoder.conv2.bias", {1, width});
        writer.tensor("encoder.ln_post.weight", {width}, 1.0F);
        writer.tensor("encoder.ln_post.bias", {width}, 0.0F);
        for (int layer = 0; layer < shape.layers; ++layer) writer.block("encoder.blocks." + std::to_string(layer) + ".", false);
        writer.tensor("decoder.positional_embedding", {width, textContext});
        writer.tensor("decoder.token_embedding.weight", {width, vocabularySize});
        writer.tensor("decoder.ln.weight", {width}, 1.0F);
        writer.tensor("decoder.ln.bias", {width}, 0.0F);
        for (int layer = 0; layer < shape.layers; ++layer) writer.block("decoder.blocks." + std::to_string(layer) + ".", true);
        return out;
    }

    struct Writer {
        std::string& out;
        std::mt19937 random;
        std::int32_t width;

        void int32(std::int32_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }
        void uint32(std::uint32_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }
        void float32(float value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

        // A 32-bit float tensor, dimensions innermost first: random values
        // of a small spread, or `fill` everywhere.
        void tensor(const std::string& name, const std::vector<std::int32_t>& ne, std::optional<float> fill = std::nullopt) {
            int32(static_cast<std::int32_t>(ne.size()));
            int32(static_cast<std::int32_t>(name.size()));
            int32(0);
            std::int64_t count = 1;
            for (const auto dim : ne) {
                int32(dim);
                count *= dim;
            }
            out.append(name);
            std::normal_distribution<float> spread(0.0F, 0.2F);
            for (std::int64_t index = 0; index < count; ++index) float32(fill ? *fill : spread(random));
        }

        void attention(const std::string& prefix) {
            tensor(prefix + "_ln.weight", {width}, 1.0F);
            tensor(prefix + "_ln.bias", {width}, 0.0F);
            tensor(prefix + ".query.weight", {width, width});
            tensor(prefix + ".query.bias", {width});
            tensor(prefix + ".key.weight", {width, width});
            tensor(prefix + ".value.weight", {width, width});
            tensor(prefix + ".value.bias", {width});
            tensor(prefix + ".out.weight", {width, width});
            tensor(prefix + ".out.bias", {width});
        }

        void block(const std::string& prefix, bool crossAttention) {
            tensor(prefix + "mlp_ln.weight", {width}, 1.0F);
            tensor(prefix + "mlp_ln.bias", {width}, 0.0F);
            tensor(prefix + "mlp.0.weight", {width, 4 * width});
            tensor(prefix + "mlp.0.bias", {4 * width});
            tensor(prefix + "mlp.2.weight", {4 * width, width});
            tensor(prefix + "mlp.2.bias", {width});
            attention(prefix + "attn");
            if (crossAttention) attention(prefix + "cross_attn");
        }
    };
};

}  // namespace auren::testsupport
