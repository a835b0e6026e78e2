/*
 * Holds a checkpoint as editable members and turns them into files on request. The defaults come
 * from `tokens` and `shapes`; `write` dumps the two JSON members and has `safetensors` lay out the
 * weights from the tensor map. Nothing ties the members together, so a changed size in `config`
 * needs the matching shapes changed too.
 */
#pragma once

// A transformers Whisper checkpoint small enough to write in a test: one
// encoder and one decoder layer of width 4, 80 mel bands, the 50257 text
// tokens in GPT-2's byte form ("Ġ" the blank at 220), float32 weights, in
// the files a published checkpoint has (model.safetensors, config.json,
// vocab.json). Tests change what they need before `write`.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace auren::testsupport {

struct TinyWhisperCheckpoint {
    // The sizes repeat those in `shapes`: d_model is its `d`, both ffn dims its `ffn`, and the
    // vocabulary and position counts the first dimensions of the embeddings.
    nlohmann::json config = {
        {"model_type", "whisper"},        {"vocab_size", 51865},       {"max_source_positions", 2},
        {"d_model", 4},                   {"encoder_attention_heads", 1}, {"encoder_layers", 1},
        {"encoder_ffn_dim", 8},           {"max_target_positions", 3}, {"decoder_attention_heads", 1},
        {"decoder_layers", 1},            {"decoder_ffn_dim", 8},      {"num_mel_bins", 80},
    };
    // token → id.
    nlohmann::json vocabulary = tokens();
    // name → shape; every value is the tensor's index plus its element's
    // index / 1000.
    std::map<std::string, std::vector<std::uint64_t>> tensors = shapes();

    // Text tokens 0..50256 as characters that stand for bytes: the 188
    // printable bytes as themselves, 220 (the blank) as "Ġ", the rest as two
    // printable characters.
    static nlohmann::json tokens() {
        nlohmann::json vocabulary = nlohmann::json::object();
        // Every id gets a distinct token, so no entry overwrites another: single characters, "Ġ"
        // and "t" followed by digits never coincide.
        for (int id = 0; id < 50257; ++id) {
            std::string token;
            if (id == 220) {
                // The two UTF-8 bytes of the character, escaped so that they do not depend on the
                // source encoding.
                token = "\xC4\xA0";  // Ġ
            } else if (id >= '!' && id <= '~') {
                // The id is the character code, so 65 becomes "A". The range stops at ASCII
                // because a lone byte above 127 is not valid UTF-8 and would make the JSON dump
                // throw.
                token = std::string(1, static_cast<char>(id));
            } else {
                token = "t" + std::to_string(id);
            }
            vocabulary[token] = id;
        }
        // Takes the id right after the text tokens.
        vocabulary["<|endoftext|>"] = 50257;
        return vocabulary;
    }

    static std::map<std::string, std::vector<std::uint64_t>> shapes() {
        std::map<std::string, std::vector<std::uint64_t>> shapes;
        const std::uint64_t d = 4;
        const std::uint64_t ffn = 8;
        // Adds the tensors of one layer under `prefix`; `cross` adds the decoder's second
        // attention, over the encoder's output.
        const auto layer = [&](const std::string& prefix, bool cross) {
            std::vector<std::string> attentions{"self_attn"};
            if (cross) attentions.push_back("encoder_attn");
            for (const std::string& attention : attentions) {
                for (const char* part : {"q_proj", "k_proj", "v_proj", "out_proj"}) {
                    shapes[prefix + attention + "." + part + ".weight"] = {d, d};
                    // Whisper's key projection has no bias, so each attention has four weights but
                    // three biases.
                    if (std::string(part) != "k_proj") shapes[prefix + attention + "." + part + ".bias"] = {d};
                }
                shapes[prefix + attention + "_layer_norm.weight"] = {d};
                shapes[prefix + attention + "_layer_norm.bias"] = {d};
            }
            // Linear weights are stored output first: fc1 widens 4 to 8 and is {8, 4}, fc2 is the
            // reverse.
            shapes[prefix + "fc1.weight"] = {ffn, d};
            shapes[prefix + "fc1.bias"] = {ffn};
            shapes[prefix + "fc2.weight"] = {d, ffn};
            shapes[prefix + "fc2.bias"] = {d};
            shapes[prefix + "final_layer_norm.weight"] = {d};
            shapes[prefix + "final_layer_norm.bias"] = {d};
        };
        // Convolution weights are output channels, input channels, kernel width.
        shapes["model.encoder.conv1.weight"] = {d, 80, 3};
        shapes["model.encoder.conv1.bias"] = {d};
        shapes["model.encoder.conv2.weight"] = {d, d, 3};
        shapes["model.encoder.conv2.bias"] = {d};
        shapes["model.encoder.embed_positions.weight"] = {2, d};
        shapes["model.encoder.layer_norm.weight"] = {d};
        shapes["model.encoder.layer_norm.bias"] = {d};
        layer("model.encoder.layers.0.", false);
        shapes["model.decoder.embed_tokens.weight"] = {51865, d};
        shapes["model.decoder.embed_positions.weight"] = {3, d};
        shapes["model.decoder.layer_norm.weight"] = {d};
        shapes["model.decoder.layer_norm.bias"] = {d};
        layer("model.decoder.layers.0.", true);
        return shapes;
    }

    // The bytes of model.safetensors, F32 little-endian.
    std::string safetensors() const {
        nlohmann::json header = nlohmann::json::object();
        std::string data;
        int index = 0;
        // The map iterates in name order, which fixes each tensor's index and place in the data.
        // Adding or removing a name shifts the index of those sorted after it.
        for (const auto& [name, shape] : tensors) {
            // Starts at 1, so an empty shape counts as a scalar with one element.
            std::uint64_t count = 1;
            for (const std::uint64_t dim : shape) count *= dim;
            const std::size_t begin = data.size();
            for (std::uint64_t element = 0; element < count; ++element) {
                // The remainder keeps the values of tensor n from n up to, but not including, n +
                // 1, however large it is. Element 2 of model.decoder.embed_tokens.weight, at index
                // 1, is 1.002, and so is element 1002.
                const float value = static_cast<float>(index) + static_cast<float>(element % 1000) / 1000.0F;
                char bytes[4];
                std::memcpy(bytes, &value, 4);
                data.append(bytes, 4);
            }
            // Offsets count from the start of the data section, not of the file, and the end is
            // exclusive. The first tensor, 3 by 4 floats, gets [0, 48] and the next begins at 48.
            header[name] = {{"dtype", "F32"}, {"shape", shape}, {"data_offsets", {begin, data.size()}}};
            ++index;
        }
        const std::string text = header.dump();
        std::string file(8, '\0');
        const std::uint64_t length = text.size();
        // The header length goes first as eight little-endian bytes: 300 becomes 2C 01 and six
        // zeros.
        for (int byte = 0; byte < 8; ++byte) file[static_cast<std::size_t>(byte)] = static_cast<char>((length >> (8 * byte)) & 0xFF);
        return file + text + data;
    }

    void write(const std::filesystem::path& folder) const {
        std::filesystem::create_directories(folder);
        // Each stream is a temporary that closes at the end of its statement, so its file is
        // flushed before the next one is opened.
        std::ofstream(folder / "config.json", std::ios::binary) << config.dump();
        std::ofstream(folder / "vocab.json", std::ios::binary) << vocabulary.dump();
        std::ofstream(folder / "model.safetensors", std::ios::binary) << safetensors();
    }
};

}  // namespace auren::testsupport
