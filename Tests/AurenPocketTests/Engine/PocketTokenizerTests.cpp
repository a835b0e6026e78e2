/*
 * Trains a tiny SentencePiece model in a temporary folder, loads it through PocketTokenizer and
 * checks that text survives encoding and decoding. The train call returns the path that load is
 * given. Files that are missing or damaged must be refused with an error naming them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenPocket/Engine/PocketTokenizer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "TinyTokenizer.hpp"

namespace auren {
namespace PocketTokenizerTests {

TEST(PocketTokenizer, EncodesTextIntoIdsOfItsVocabularyAndBack) {
    const testsupport::TemporaryFolder folder;
    const PocketTokenizer tokenizer = PocketTokenizer::load(TinyTokenizer::train(folder.path()));
    EXPECT_EQ(tokenizer.vocabularySize(), 36u);
    for (const std::string text : {"hello world, this is a test.", "la voix lit le texte.", "an unseen word"}) {
        const std::vector<std::int32_t> ids = tokenizer.encode(text);
        ASSERT_FALSE(ids.empty()) << text;
        // The ids select rows of the embedding table, so one outside 0 to 35 would point at no
        // token.
        for (const std::int32_t id : ids) {
            EXPECT_GE(id, 0);
            EXPECT_LT(static_cast<std::size_t>(id), tokenizer.vocabularySize());
        }
        // Holds for "an unseen word" too, so text must not be lost just because its words are new
        // to the vocabulary.
        EXPECT_EQ(tokenizer.decode(ids), text);
    }
    EXPECT_TRUE(tokenizer.encode("").empty());
    EXPECT_EQ(tokenizer.encode("the voice"), tokenizer.encode("the voice"));
}

TEST(PocketTokenizer, RefusesAMissingOrDamagedModel) {
    const testsupport::TemporaryFolder folder;
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before it is loaded.
    std::ofstream(folder / "damaged.model") << "not a model";
    for (const std::string name : {"missing.model", "damaged.model"}) {
        try {
            PocketTokenizer::load(folder / name);
            // Reached only when load accepts the file; without it a missing exception would pass
            // unnoticed.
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
