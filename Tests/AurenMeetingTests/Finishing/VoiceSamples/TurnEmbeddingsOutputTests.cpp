/*
 * Pins down the JSON text in which the tool hands its turn embeddings to the app. Writing is
 * checked character by character, and reading is checked for which keys it insists on and which
 * differences it lets pass.
 */
#include "AurenMeeting/Finishing/VoiceSamples/TurnEmbeddingsOutput.hpp"

#include <gtest/gtest.h>

#include <string>

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {
namespace TurnEmbeddingsOutputTests {

TEST(TurnEmbeddingsOutput, IsOneCompactLineWithSortedKeysAndReadsBackEqual) {
    const TurnEmbeddingsOutput output{1, {{"T1", 1.5, FloatVector{{1.0F}}}, {"T2", 0.25, FloatVector{{-2.0F, 0.5F}}}}};
    const std::string line = AurenJSON::line(output);
    // Compared as a whole, so a change in key order, spacing or the closing line break shows up
    // here.
    EXPECT_EQ(line,
              "{\"schemaVersion\":1,\"turnEmbeddings\":["
              "{\"speechSeconds\":1.5,\"turnID\":\"T1\",\"vector\":\"AACAPw==\"},"
              "{\"speechSeconds\":0.25,\"turnID\":\"T2\",\"vector\":\"AAAAwAAAAD8=\"}]}\n");
    EXPECT_EQ(AurenJSON::decode<TurnEmbeddingsOutput>(line), output);
    // A default output has version 1 and writes its empty list as [], since a missing or null list
    // would not read back.
    EXPECT_EQ(AurenJSON::line(TurnEmbeddingsOutput{}), "{\"schemaVersion\":1,\"turnEmbeddings\":[]}\n");
}

// Version 2 must decode, because the extractor can only report a newer tool once it has read the
// number. The version must still be whole, so 1.5 fails.
TEST(TurnEmbeddingsOutput, NeedsEveryKeyButIgnoresOthersAndReadsAnyVersion) {
    const std::string embedding = "{\"speechSeconds\":1,\"turnID\":\"T1\",\"vector\":\"AACAPw==\"}";
    const struct {
        std::string text;
        bool reads;
    } cases[] = {
        {"{\"schemaVersion\":1,\"turnEmbeddings\":[" + embedding + "],\"extra\":true}", true},
        {"{\"schemaVersion\":2,\"turnEmbeddings\":[]}", true},
        {"{\"turnEmbeddings\":[]}", false},
        {"{\"schemaVersion\":1}", false},
        {"{\"schemaVersion\":1,\"turnEmbeddings\":null}", false},
        {"{\"schemaVersion\":1.5,\"turnEmbeddings\":[]}", false},
        {"{\"schemaVersion\":1,\"turnEmbeddings\":[{\"turnID\":\"T1\",\"vector\":\"AACAPw==\"}]}", false},
        {"{\"schemaVersion\":1,\"turnEmbeddings\":[{\"speechSeconds\":1,\"vector\":\"AACAPw==\"}]}", false},
        {"{\"schemaVersion\":1,\"turnEmbeddings\":[{\"speechSeconds\":1,\"turnID\":\"T1\"}]}", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AurenJSON::decodeIfValid<TurnEmbeddingsOutput>(c.text).has_value(), c.reads) << c.text;
    }
}

}  // namespace TurnEmbeddingsOutputTests
}  // namespace auren
