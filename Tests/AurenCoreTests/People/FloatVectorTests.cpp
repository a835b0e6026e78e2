#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include "AurenCore/Base/Base64.hpp"
#include "AurenCore/Speakers/DiarizationEngineInfo.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/People/FloatVector.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace {

using testsupport::decodeFailure;

constexpr const char* kBase64Message = "Expected base64 of little-endian Float32 values.";

TEST(FloatVector, WritesLittleEndianFloatsAsBase64) {
    struct Case {
        std::vector<float> values;
        const char* text;
    };
    const Case cases[] = {
        {{}, "\"\""},
        {{1.0F}, "\"AACAPw==\""},
        {{1.0F, -2.5F}, "\"AACAPwAAIMA=\""},
    };
    for (const auto& c : cases) {
        const FloatVector vector{c.values};
        EXPECT_EQ(AurenJSON::encode(vector, false), c.text);
        EXPECT_EQ(AurenJSON::decode<FloatVector>(c.text), vector) << c.text;
    }
}

TEST(FloatVector, RefusesTextThatIsNotWholeFloats) {
    const std::string valid = "AACAPwAAIMA=";
    const std::string fiveBytes = Base64::encode(std::vector<std::uint8_t>{0, 0, 0x80, 0x3F, 0x01});
    for (const std::string& text : {fiveBytes, std::string("AACA\nPwAAIMA="), std::string("AACAPw==\n"),
                                    std::string(" AACAPw=="), std::string("AACAPw"), std::string("AACAP*=="),
                                    std::string("AACAPw=A"), std::string("AA==AACA"), std::string("AACAPx==")}) {
        EXPECT_EQ(decodeFailure<FloatVector>(json(text).dump()), kBase64Message) << text;
    }
    EXPECT_EQ(decodeFailure<FloatVector>(json(valid).dump()), "decoded");
}

TEST(FloatVector, AnArrayOfNumbersIsATypeMismatchNotABase64Error) {
    const auto message = decodeFailure<FloatVector>("[1.0, 2.0]");
    EXPECT_NE(message, "decoded");
    EXPECT_EQ(message.find("base64"), std::string::npos) << message;
}

TEST(FloatVector, SpecialValuesSurviveBitForBit) {
    const float nanWithPayload = std::bit_cast<float>(std::uint32_t{0x7FC01234});
    const FloatVector vector{{nanWithPayload, -0.0F, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()}};
    const auto back = testsupport::roundTrip(vector);
    ASSERT_EQ(back.count(), vector.count());
    for (std::size_t i = 0; i < vector.count(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back.values[i]), std::bit_cast<std::uint32_t>(vector.values[i])) << i;
    }
    // Equality is that of floats: NaN differs from itself, -0 equals +0.
    EXPECT_NE(back, vector);
    EXPECT_EQ(FloatVector{{-0.0F}}, FloatVector{{0.0F}});
}

TEST(FloatVector, SlashesInTheTextAreNotEscapedAndReadBack) {
    // 0xFF bytes give "/" characters.
    const FloatVector vector{{std::bit_cast<float>(std::uint32_t{0xFFFFFFFF}), 1.0F}};
    json object = json::object();
    object["embedding"] = vector;
    const auto text = AurenJSON::encode(object, false);
    EXPECT_NE(text.find('/'), std::string::npos);
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    const auto back = AurenJSON::parse(text);
    EXPECT_EQ(JSONReader(back).required<FloatVector>("embedding").values[1], 1.0F);
}

TEST(Base64, MatchesTheStandardVectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
    };
    for (const auto& [plain, encoded] : cases) {
        const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(Base64::encode(bytes), encoded);
        EXPECT_EQ(Base64::decode(encoded), bytes) << encoded;
    }
}

TEST(EmbeddingModelID, BothFieldsMakeTheIdentity) {
    const EmbeddingModelID a{"org/speaker-model/embedding.onnx", "0123456789abcdef0123456789abcdef01234567"};
    const EmbeddingModelID b{a.id, "fedcba9876543210fedcba9876543210fedcba98"};
    EXPECT_NE(a, b);
    const std::unordered_set<EmbeddingModelID> models{a, b, a};
    EXPECT_EQ(models.size(), 2U);
    EXPECT_EQ(AurenJSON::encode(a, false),
              R"({"id":"org/speaker-model/embedding.onnx","revision":"0123456789abcdef0123456789abcdef01234567"})");
    EXPECT_EQ(testsupport::roundTrip(a), a);
    EXPECT_EQ(decodeFailure<EmbeddingModelID>(R"({"id":"x"})"), "revision: missing");
}

TEST(DiarizationEngineInfo, EmptyListsAreWrittenAndConfigurationIsRequired) {
    const DiarizationEngineInfo info{"engine", "1.2", {}, {"m", "r"}, 256, {}};
    const auto text = AurenJSON::encode(info, false);
    EXPECT_EQ(text, R"({"configuration":{},"embeddingDimension":256,"embeddingModel":{"id":"m","revision":"r"},)"
                    R"("engine":"engine","engineVersion":"1.2","models":[]})");
    EXPECT_EQ(AurenJSON::decode<DiarizationEngineInfo>(text), info);

    const DiarizationEngineInfo full{"engine", "1.2", {{"repo", "rev", "abc"}}, {"m", "r"}, 256, {{"threshold", "0.7"}}};
    EXPECT_EQ(testsupport::roundTrip(full), full);

    EXPECT_EQ(decodeFailure<DiarizationEngineInfo>(
                  R"({"embeddingDimension":256,"embeddingModel":{"id":"m","revision":"r"},"engine":"e","engineVersion":"1","models":[]})"),
              "configuration: missing");
    EXPECT_EQ(decodeFailure<DiarizationEngineInfo>(
                  R"({"configuration":{"k":1},"embeddingDimension":256,"embeddingModel":{"id":"m","revision":"r"},"engine":"e","engineVersion":"1","models":[]})"),
              "configuration.k: expected a string");
}

}  // namespace
}  // namespace auren
