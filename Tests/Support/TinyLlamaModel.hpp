/*
 * Builds one GGUF file in memory and writes it to disk in a single call. `write` puts the
 * hyperparameters, the vocabulary and then the tensors into one GGUF context, while a separate
 * ggml context holds the weights. The same constants give the metadata and the tensor shapes, so
 * the two agree when a constant changes. `words` sets both the token list and the size of the
 * embedding and output tensors.
 */
#pragma once

#include <llama.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace auren::testsupport {

// A llama.cpp model of random weights, written with llama.cpp's own GGUF
// writer: the "llama" architecture two blocks deep and 64 wide, with a
// SentencePiece vocabulary of the three special tokens, the 256 byte tokens
// and a few words (about 450 KB). It loads and generates through the real
// code path; what it says is noise.
struct TinyLlamaModel {
    static constexpr std::uint32_t width = 64;
    static constexpr std::uint32_t feedForward = 128;
    static constexpr std::uint32_t blocks = 2;
    // Must divide `width` evenly: 64 / 4 gives 16 values per head, which is also the rope
    // dimension count.
    static constexpr std::uint32_t heads = 4;
    // Half of `heads`, so two query heads share each key and value head.
    static constexpr std::uint32_t keyValueHeads = 2;
    // Metadata only: no tensor has this size, so changing it leaves the weights as they are.
    static constexpr std::uint32_t contextLength = 128;

    // The words of the vocabulary after the special and byte tokens.
    static std::vector<std::string> words() {
        // "▁" is SentencePiece's blank and marks the start of a word. The order matters: it sets
        // the ids, from 259 on, and the scores.
        return {"▁hello", "▁world", "▁this", "▁is", "▁a", "▁test", "▁of", "▁the", "▁meeting", "▁recorder",
                "▁please", "▁call", "▁me", "▁tomorrow", "▁and", "▁nine", "▁h", "▁w", "el", "lo", "or", "ld"};
    }

    // 3 + 256 + 22 = 281. It must equal the number of tokens `writeVocabulary` lists, since the
    // embedding and output tensors have one row per token.
    static std::int32_t vocabularySize() { return 3 + 256 + static_cast<std::int32_t>(words().size()); }

    static void write(const std::filesystem::path& path, std::uint32_t seed = 1) {
        lm_gguf_context* gguf = lm_gguf_init_empty();
        // The tensors take about 440 KB of this 4 MiB pool. With no_alloc false the pool also
        // holds their data, which `add` fills through tensor->data.
        lm_ggml_init_params memory{/*.mem_size =*/ 4u << 20, /*.mem_buffer =*/ nullptr, /*.no_alloc =*/ false};
        lm_ggml_context* tensors = lm_ggml_init(memory);
        if (gguf == nullptr || tensors == nullptr) throw std::runtime_error("cannot start a GGUF file");
        writeHyperParameters(gguf);
        writeVocabulary(gguf);
        std::mt19937 random(seed);
        // `inner` is the dimension that lies contiguous in memory, the input length of a weight
        // matrix; an `outer` of 0 makes a vector. All tensors draw from the one generator, so the
        // order of the calls decides which weights each gets for a seed. Tensors of ones draw
        // nothing.
        const auto add = [&](const std::string& name, std::int64_t inner, std::int64_t outer, bool ones = false) {
            lm_ggml_tensor* tensor = outer == 0 ? lm_ggml_new_tensor_1d(tensors, LM_GGML_TYPE_F32, inner)
                                                : lm_ggml_new_tensor_2d(tensors, LM_GGML_TYPE_F32, inner, outer);
            std::normal_distribution<float> spread(0.0F, 0.2F);
            auto* values = static_cast<float*>(tensor->data);
            for (std::int64_t index = 0; index < lm_ggml_nelements(tensor); ++index)
                values[index] = ones ? 1.0F : spread(random);
            // The name has to be set before the tensor is added, because the GGUF context files it
            // under that name.
            lm_ggml_set_name(tensor, name.c_str());
            lm_gguf_add_tensor(gguf, tensor);
        };
        // 64 / 4 * 2 = 32, the combined width of the two key and value heads.
        const std::int64_t keyValueWidth = width / heads * keyValueHeads;
        add("token_embd.weight", width, vocabularySize());
        // Norm weights are ones, so they leave the normalized values unscaled.
        add("output_norm.weight", width, 0, true);
        add("output.weight", width, vocabularySize());
        for (std::uint32_t block = 0; block < blocks; ++block) {
            const std::string prefix = "blk." + std::to_string(block) + ".";
            add(prefix + "attn_norm.weight", width, 0, true);
            add(prefix + "attn_q.weight", width, width);
            add(prefix + "attn_k.weight", width, keyValueWidth);
            add(prefix + "attn_v.weight", width, keyValueWidth);
            add(prefix + "attn_output.weight", width, width);
            add(prefix + "ffn_norm.weight", width, 0, true);
            add(prefix + "ffn_gate.weight", width, feedForward);
            add(prefix + "ffn_up.weight", width, feedForward);
            add(prefix + "ffn_down.weight", feedForward, width);
        }
        // The false asks for the tensor data as well as the metadata. The data is still read from
        // the pool here, so `tensors` may be freed only afterwards.
        const bool written = lm_gguf_write_to_file(gguf, path.c_str(), false);
        lm_ggml_free(tensors);
        lm_gguf_free(gguf);
        // Thrown after both contexts are freed, so a failed write does not keep them.
        if (!written) throw std::runtime_error("cannot write " + path.string());
    }

private:
    static void writeHyperParameters(lm_gguf_context* gguf) {
        lm_gguf_set_val_str(gguf, "general.architecture", "llama");
        lm_gguf_set_val_str(gguf, "general.name", "tiny random llama");
        lm_gguf_set_val_u32(gguf, "llama.context_length", contextLength);
        lm_gguf_set_val_u32(gguf, "llama.embedding_length", width);
        lm_gguf_set_val_u32(gguf, "llama.block_count", blocks);
        lm_gguf_set_val_u32(gguf, "llama.feed_forward_length", feedForward);
        lm_gguf_set_val_u32(gguf, "llama.attention.head_count", heads);
        lm_gguf_set_val_u32(gguf, "llama.attention.head_count_kv", keyValueHeads);
        lm_gguf_set_val_u32(gguf, "llama.rope.dimension_count", width / heads);
        lm_gguf_set_val_f32(gguf, "llama.attention.layer_norm_rms_epsilon", 1e-5F);
    }

    static void writeVocabulary(lm_gguf_context* gguf) {
        // A token's position is its id, and `types` and `scores` run parallel to this list.
        std::vector<std::string> tokens{"<unk>", "<s>", "</s>"};
        std::vector<std::int32_t> types{LLAMA_TOKEN_TYPE_UNKNOWN, LLAMA_TOKEN_TYPE_CONTROL, LLAMA_TOKEN_TYPE_CONTROL};
        const char* hex = "0123456789ABCDEF";
        for (int byte = 0; byte < 256; ++byte) {
            // Two uppercase hex digits, the spelling by which llama.cpp finds byte tokens: byte 10
            // becomes "<0x0A>" with id 13.
            tokens.push_back(std::string("<0x") + hex[byte / 16] + hex[byte % 16] + ">");
            types.push_back(LLAMA_TOKEN_TYPE_BYTE);
        }
        for (const auto& word : words()) {
            tokens.push_back(word);
            types.push_back(LLAMA_TOKEN_TYPE_NORMAL);
        }
        std::vector<float> scores(tokens.size(), 0.0F);
        // Starts after the 3 + 256 special and byte tokens, which keep 0. The tokenizer merges the
        // higher score first, so a word listed earlier wins: "el" at 277 goes before "lo" at 278.
        for (std::size_t index = 259; index < tokens.size(); ++index) scores[index] = -static_cast<float>(index);
        std::vector<const char*> texts;
        // The pointers refer to the strings in `tokens`, which must not change until they are
        // handed over below.
        for (const auto& token : tokens) texts.push_back(token.c_str());
        lm_gguf_set_val_str(gguf, "tokenizer.ggml.model", "llama");
        lm_gguf_set_arr_str(gguf, "tokenizer.ggml.tokens", texts.data(), texts.size());
        lm_gguf_set_arr_data(gguf, "tokenizer.ggml.scores", LM_GGUF_TYPE_FLOAT32, scores.data(), scores.size());
        lm_gguf_set_arr_data(gguf, "tokenizer.ggml.token_type", LM_GGUF_TYPE_INT32, types.data(), types.size());
        lm_gguf_set_val_u32(gguf, "tokenizer.ggml.unknown_token_id", 0);
        lm_gguf_set_val_u32(gguf, "tokenizer.ggml.bos_token_id", 1);
        lm_gguf_set_val_u32(gguf, "tokenizer.ggml.eos_token_id", 2);
    }
};

}  // namespace auren::testsupport
