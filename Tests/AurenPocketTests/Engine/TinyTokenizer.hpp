#pragma once

#include <sentencepiece_trainer.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace auren {
namespace TinyTokenizer {

// Vocabulary size of the tiny model.
constexpr int vocabulary = 36;

// Trains a tiny unigram SentencePiece model from a few lines into `folder`;
// returns its path (throws when the trainer fails).
inline std::filesystem::path train(const std::filesystem::path& folder, const std::string& name = "tokenizer") {
    const auto corpus = folder / (name + ".corpus.txt");
    std::ofstream(corpus) << "hello world, this is a test.\nbonjour, ceci est un essai.\n"
                             "the voice reads the text aloud.\nla voix lit le texte.\n"
                             "a quiet voice, a loud voice.\n";
    const std::string prefix = (folder / name).string();
    const auto status = sentencepiece::SentencePieceTrainer::Train(
        "--input=" + corpus.string() + " --model_prefix=" + prefix + " --vocab_size=" + std::to_string(vocabulary) +
        " --model_type=unigram --character_coverage=1.0 --minloglevel=2 --num_threads=1");
    if (!status.ok()) throw std::runtime_error("the tiny tokenizer did not train: " + status.ToString());
    std::filesystem::remove(corpus);
    std::filesystem::remove(prefix + ".vocab");
    return prefix + ".model";
}

}  // namespace TinyTokenizer
}  // namespace auren
