#pragma once

#include <llama.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Support/TinyLlamaModel.hpp"

namespace auren::llamatestsupport {

// Silences llama.cpp's log lines (and ggml's beneath them) for the tests.
inline void quietLlama() {
    llama_log_set([](lm_ggml_log_level, const char*, void*) {}, nullptr);
}

// The vocabulary of a GGUF file as tests edit it: token texts, their types
// and the end-of-generation token.
struct TinyVocabulary {
    std::vector<std::string> tokens;
    std::vector<std::int32_t> types;
    std::uint32_t endToken = 2;

    // Gives token `index` the text and type of a byte token for `byte`, and
    // the byte token's own entry the old text and type of `index`.
    void swapWithByte(std::int32_t index, unsigned char byte) {
        const auto other = static_cast<std::size_t>(3 + byte);
        std::swap(tokens[static_cast<std::size_t>(index)], tokens[other]);
        std::swap(types[static_cast<std::size_t>(index)], types[other]);
    }
};

// Copies the GGUF file `from` to `to` with its vocabulary changed by `edit`;
// the weights stay the same, so the model answers with the same token ids.
inline void rewriteVocabulary(const std::filesystem::path& from, const std::filesystem::path& to,
                              const std::function<void(TinyVocabulary&)>& edit) {
    lm_ggml_context* tensors = nullptr;
    lm_gguf_context* read = lm_gguf_init_from_file(from.c_str(), lm_gguf_init_params{false, &tensors});
    if (read == nullptr) throw std::runtime_error("cannot read " + from.string());
    // A new file of the same keys and of the tensors as read into memory.
    lm_gguf_context* gguf = lm_gguf_init_empty();
    lm_gguf_set_kv(gguf, read);
    for (std::int64_t index = 0; index < lm_gguf_get_n_tensors(read); ++index)
        lm_gguf_add_tensor(gguf, lm_ggml_get_tensor(tensors, lm_gguf_get_tensor_name(read, index)));
    TinyVocabulary vocabulary;
    const auto tokensKey = lm_gguf_find_key(read, "tokenizer.ggml.tokens");
    const auto typesKey = lm_gguf_find_key(read, "tokenizer.ggml.token_type");
    const auto count = lm_gguf_get_arr_n(read, tokensKey);
    const auto* types = static_cast<const std::int32_t*>(lm_gguf_get_arr_data(read, typesKey));
    for (std::size_t index = 0; index < count; ++index) {
        vocabulary.tokens.emplace_back(lm_gguf_get_arr_str(read, tokensKey, index));
        vocabulary.types.push_back(types[index]);
    }
    edit(vocabulary);
    std::vector<const char*> texts;
    for (const auto& token : vocabulary.tokens) texts.push_back(token.c_str());
    lm_gguf_set_arr_str(gguf, "tokenizer.ggml.tokens", texts.data(), texts.size());
    lm_gguf_set_arr_data(gguf, "tokenizer.ggml.token_type", LM_GGUF_TYPE_INT32, vocabulary.types.data(),
                         vocabulary.types.size());
    lm_gguf_set_val_u32(gguf, "tokenizer.ggml.eos_token_id", vocabulary.endToken);
    const bool written = lm_gguf_write_to_file(gguf, to.c_str(), false);
    lm_gguf_free(gguf);
    lm_gguf_free(read);
    lm_ggml_free(tensors);
    if (!written) throw std::runtime_error("cannot write " + to.string());
}

// Copies the GGUF file `from` to `to` with the context length it says it
// was trained with set to `length`; weights and vocabulary stay the same.
inline void rewriteContextLength(const std::filesystem::path& from, const std::filesystem::path& to,
                                 std::uint32_t length) {
    lm_ggml_context* tensors = nullptr;
    lm_gguf_context* read = lm_gguf_init_from_file(from.c_str(), lm_gguf_init_params{false, &tensors});
    if (read == nullptr) throw std::runtime_error("cannot read " + from.string());
    lm_gguf_context* gguf = lm_gguf_init_empty();
    lm_gguf_set_kv(gguf, read);
    for (std::int64_t index = 0; index < lm_gguf_get_n_tensors(read); ++index)
        lm_gguf_add_tensor(gguf, lm_ggml_get_tensor(tensors, lm_gguf_get_tensor_name(read, index)));
    const std::string architecture = lm_gguf_get_val_str(read, lm_gguf_find_key(read, "general.architecture"));
    lm_gguf_set_val_u32(gguf, (architecture + ".context_length").c_str(), length);
    const bool written = lm_gguf_write_to_file(gguf, to.c_str(), false);
    lm_gguf_free(gguf);
    lm_gguf_free(read);
    lm_ggml_free(tensors);
    if (!written) throw std::runtime_error("cannot write " + to.string());
}

// Copies the GGUF file `from` to `to` with the text values of `texts` set
// (an empty value removes its key); weights and vocabulary stay the same.
inline void rewriteTexts(const std::filesystem::path& from, const std::filesystem::path& to,
                         const std::vector<std::pair<std::string, std::string>>& texts) {
    lm_ggml_context* tensors = nullptr;
    lm_gguf_context* read = lm_gguf_init_from_file(from.c_str(), lm_gguf_init_params{false, &tensors});
    if (read == nullptr) throw std::runtime_error("cannot read " + from.string());
    lm_gguf_context* gguf = lm_gguf_init_empty();
    lm_gguf_set_kv(gguf, read);
    for (std::int64_t index = 0; index < lm_gguf_get_n_tensors(read); ++index)
        lm_gguf_add_tensor(gguf, lm_ggml_get_tensor(tensors, lm_gguf_get_tensor_name(read, index)));
    for (const auto& [key, value] : texts) {
        if (value.empty()) {
            lm_gguf_remove_key(gguf, key.c_str());
        } else {
            lm_gguf_set_val_str(gguf, key.c_str(), value.c_str());
        }
    }
    const bool written = lm_gguf_write_to_file(gguf, to.c_str(), false);
    lm_gguf_free(gguf);
    lm_gguf_free(read);
    lm_ggml_free(tensors);
    if (!written) throw std::runtime_error("cannot write " + to.string());
}

// A ChatML template llama.cpp recognises.
inline const std::string chatMLTemplate =
    "{% for message in messages %}{{'<|im_start|>' + message['role'] + '\\n' + message['content'] + "
    "'<|im_end|>' + '\\n'}}{% endfor %}{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}";

// The token a model picks first, greedily, after `prompt`: the test's own
// llama.cpp calls, beside the code under test.
inline std::int32_t firstGreedyToken(const std::filesystem::path& file, std::vector<std::int32_t> prompt) {
    quietLlama();
    llama_model* model = llama_model_load_from_file(file.c_str(), llama_model_default_params());
    if (model == nullptr) throw std::runtime_error("cannot load " + file.string());
    llama_context_params parameters = llama_context_default_params();
    parameters.n_ctx = 256;
    parameters.n_threads = 1;
    parameters.n_threads_batch = 1;
    llama_context* context = llama_init_from_model(model, parameters);
    llama_sampler* sampler = llama_sampler_chain_init(llama_sampler_chain_default_params());
    llama_sampler_chain_add(sampler, llama_sampler_init_greedy());
    llama_decode(context, llama_batch_get_one(prompt.data(), static_cast<std::int32_t>(prompt.size())));
    const llama_token token = llama_sampler_sample(sampler, context, -1);
    llama_sampler_free(sampler);
    llama_free(context);
    llama_model_free(model);
    return token;
}

// The answer llama.cpp's own sampler chain (the grammar, then greedy) gives
// after `prompt`, at most `count` tokens up to an end token: the test's
// own calls, beside the code under test.
inline std::string greedyUnderGrammar(const std::filesystem::path& file, std::vector<std::int32_t> prompt,
                                      const std::string& grammar, int count) {
    quietLlama();
    llama_model* model = llama_model_load_from_file(file.c_str(), llama_model_default_params());
    if (model == nullptr) throw std::runtime_error("cannot load " + file.string());
    const llama_vocab* vocab = llama_model_get_vocab(model);
    llama_context_params parameters = llama_context_default_params();
    parameters.n_ctx = 256;
    parameters.n_threads = 1;
    parameters.n_threads_batch = 1;
    llama_context* context = llama_init_from_model(model, parameters);
    llama_sampler* sampler = llama_sampler_chain_init(llama_sampler_chain_default_params());
    llama_sampler_chain_add(sampler, llama_sampler_init_grammar(vocab, grammar.c_str(), "root"));
    llama_sampler_chain_add(sampler, llama_sampler_init_greedy());
    llama_decode(context, llama_batch_get_one(prompt.data(), static_cast<std::int32_t>(prompt.size())));
    std::string answer;
    for (int made = 0; made < count; ++made) {
        llama_token token = llama_sampler_sample(sampler, context, -1);
        if (llama_vocab_is_eog(vocab, token)) break;
        char piece[64];
        const std::int32_t length = llama_token_to_piece(vocab, token, piece, sizeof piece, 0, false);
        answer.append(piece, static_cast<std::size_t>(std::max(length, 0)));
        llama_decode(context, llama_batch_get_one(&token, 1));
    }
    llama_sampler_free(sampler);
    llama_free(context);
    llama_model_free(model);
    return answer;
}

}  // namespace auren::llamatestsupport
