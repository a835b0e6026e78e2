#include <gtest/gtest.h>

#include <sentencepiece_trainer.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenPocket/Engine/PocketTokenizer.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace PocketTokenizerTests {

// Trains a tiny unigram SentencePiece model from a few lines; returns its path.
std::filesystem::path trainTinyModel(const testsupport::TemporaryFolder& folder) {
    const auto corpus = folder / "corpus.txt";
    std::ofstream(corpus) << "hello world, this is a test.\nbonjour, ceci est un essai.\n"
                             "the voice reads the text aloud.\nla voix lit le texte.\n"
                             "a quiet voice, a loud voice.\n";
    const std::string prefix = (folder / "tokenizer").string();
    const auto status = sentencepiece::SentencePieceTrainer::Train(
        "--input=" + corpus.string() + " --model_prefix=" + prefix +
        " --vocab_size=36 --model_type=unigram --character_coverage=1.0 --minloglevel=2 --num_threads=1");
    EXPECT_TRUE(status.ok()) << status.ToString();
    return prefix + ".model";
}

TEST(PocketTokenizer, EncodesTextIntoIdsOfItsVocabularyAndBack) {
    const testsupport::TemporaryFolder folder;
    const PocketTokenizer tokenizer = PocketTokenizer::load(trainTinyModel(folder));
    EXPECT_EQ(tokenizer.vocabularySize(), 36u);
    for (const std::string text : {"hello world, this is a test.", "la voix lit le texte.", "an unseen word"}) {
        const std::vector<std::int32_t> ids = tokenizer.encode(text);
        ASSERT_FALSE(ids.empty()) << text;
        for (const std::int32_t id : ids) {
            EXPECT_GE(id, 0);
            EXPECT_LT(static_cast<std::size_t>(id), tokenizer.vocabularySize());
        }
        EXPECT_EQ(tokenizer.decode(ids), text);
    }
    EXPECT_TRUE(tokenizer.encode("").empty());
    EXPECT_EQ(tokenizer.encode("the voice"), tokenizer.encode("the voice"));
}

TEST(PocketTokenizer, RefusesAMissingOrDamagedModel) {
    const testsupport::TemporaryFolder folder;
    std::ofstream(folder / "damaged.model") << "not a model";
    for (const std::string name : {"missing.model", "damaged.model"}) {
        try {
            PocketTokenizer::load(folder / name);
            ADD_FAILURE() << name;
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
            EXPECT_NE(error.message().find(name), std::string::npos);
            EXPECT_NE(error.message().find("murmel setup --natural-voices"), std::string::npos);
        }
    }
}

}  // namespace PocketTokenizerTests
}  // namespace auren
