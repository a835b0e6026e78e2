/*
 * Tests the JSON form of a float vector: one base64 string over the little-endian bytes of its
 * values. Writing and reading are checked against fixed texts, then malformed texts are refused
 * with one common message, and special values are followed bit by bit through a round trip. Bits
 * and float equality are kept apart throughout, because NaN makes them disagree.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "AurenCore/Base/Base64.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/People/FloatVector.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace FloatVectorTests {

using nlohmann::json;

using testsupport::decodeFailure;

constexpr const char* kBase64Message = "Expected base64 of little-endian Float32 values.";

TEST(FloatVector, WritesLittleEndianFloatsAsBase64) {
    struct Case {
        std::vector<float> values;
        const char* text;
    };
    // 1.0F is 0x3F800000, stored as the bytes 00 00 80 3F, which base64 writes as "AACAPw==". Two
    // floats are eight bytes and need a single "=". An empty vector is an empty string, not null.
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
    // This is valid base64, but five bytes are one float and a byte left over.
    const std::string fiveBytes = Base64::encode(std::vector<std::uint8_t>{0, 0, 0x80, 0x3F, 0x01});
    // Decoding is strict: line breaks, spaces, missing padding and data after padding are all
    // refused. "AACAPx==" differs from the valid "AACAPw==" only in bits that belong to no byte,
    // and they must be zero.
    for (const std::string& text : {fiveBytes, std::string("AACA\nPwAAIMA="), std::string("AACAPw==\n"),
                                    std::string(" AACAPw=="), std::string("AACAPw"), std::string("AACAP*=="),
                                    std::string("AACAPw=A"), std::string("AA==AACA"), std::string("AACAPx==")}) {
        EXPECT_EQ(decodeFailure<FloatVector>(json(text).dump()), kBase64Message) << text;
    }
    // The helper answers "decoded" on success; this control shows that the refusals above come
    // from the texts and not from the way they are wrapped.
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
    // Stops the test on a wrong count, since the loop indexes back.values by the length of the
    // original.
    ASSERT_EQ(back.count(), vector.count());
    for (std::size_t i = 0; i < vector.count(); ++i) {
        // Comparing the bits keeps the NaN's payload and the sign of -0 in the test; comparing
        // floats would reject the first and overlook the second.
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
    // Only the second value is compared: the first is a NaN, so it would not equal itself even
    // after a perfect round trip.
    EXPECT_EQ(JSONReader(back).required<FloatVector>("embedding").values[1], 1.0F);
}

}  // namespace FloatVectorTests
}  // namespace auren
