/*
 * Builds safetensors bytes in memory and checks what SafetensorsFile::parse makes of them. fileOf
 * lays out a length prefix, the JSON header and counting data bytes; a test then looks either at
 * the tensors of the parsed file or at the AurenError. refusal turns that error into its message,
 * which the table of damaged inputs searches for a fragment. goodHeader serves the reading test,
 * the wrong-type test and the random edits, so a change to it touches all three.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Weights/SafetensorsFile.hpp"

namespace auren {
namespace SafetensorsFileTests {

// A file of the given header text followed by `dataSize` data bytes 0, 1, 2, ...
std::vector<std::byte> fileOf(const std::string& header, std::size_t dataSize) {
    // The 8 extra bytes hold the header length that precedes the JSON text.
    std::vector<std::byte> bytes(8 + header.size() + dataSize);
    std::uint64_t length = header.size();
    // Writes the length lowest byte first: a header of 300 bytes (0x012C) starts the file with 2C
    // 01 and six zero bytes.
    for (int index = 0; index < 8; ++index) bytes[index] = static_cast<std::byte>((length >> (8 * index)) & 0xFF);
    std::memcpy(bytes.data() + 8, header.data(), header.size());
    for (std::size_t index = 0; index < dataSize; ++index) {
        // Each data byte equals its own offset in the data, modulo 256, so a test can tell from a
        // value where a tensor begins.
        bytes[8 + header.size() + index] = static_cast<std::byte>(index & 0xFF);
    }
    return bytes;
}

// Two tensors: "w" F32 [2, 2] (16 bytes) and "b" BF16 [2] (4 bytes), 20 data bytes.
const std::string goodHeader =
    R"({"__metadata__":{"format":"pt"},"w":{"dtype":"F32","shape":[2,2],"data_offsets":[0,16]},)"
    R"("b":{"dtype":"BF16","shape":[2],"data_offsets":[16,20]}})";

// Gives the message of the AurenError that parse throws, after checking its kind. If parse accepts
// the bytes there is no message, and the caller's searches fail. An exception of another type is
// not caught here and fails the test.
std::string refusal(const std::vector<std::byte>& bytes) {
    try {
        SafetensorsFile::parse(bytes, "voice.safetensors");
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
        return error.message();
    }
    return "";
}

TEST(SafetensorsFile, ReadsTensorsInsideTheData) {
    // The bytes are a temporary that is gone after this statement, yet tensor data is read below,
    // so the parsed file may not depend on the caller's buffer.
    const SafetensorsFile file = SafetensorsFile::parse(fileOf(goodHeader, 20));
    // The header lists "w" before "b"; the names are expected in sorted order.
    EXPECT_EQ(file.names(), (std::vector<std::string>{"b", "w"}));
    EXPECT_EQ(file.metadata().at("format"), "pt");
    const SafetensorsTensor& weights = file.tensor("w", SafetensorsDType::f32, {2, 2});
    EXPECT_EQ(weights.elementCount(), 4u);
    EXPECT_EQ(std::to_integer<int>(weights.bytes[0]), 0);
    const SafetensorsTensor& bias = file.tensor("b", SafetensorsDType::bf16);
    // "b" has offsets 16 to 20 and the data counts up from 0, so its first byte is 16. This holds
    // only if offsets are counted from the end of the header, not from the start of the file.
    EXPECT_EQ(std::to_integer<int>(bias.bytes[0]), 16);
}

TEST(SafetensorsFile, WidensFloatTypesLittleEndian) {
    // F32 1.5, F16 -2.0 and 2^-24 (the smallest subnormal), BF16 3.0.
    const std::string header = R"({"f":{"dtype":"F32","shape":[1],"data_offsets":[0,4]},)"
                               R"("h":{"dtype":"F16","shape":[2],"data_offsets":[4,8]},)"
                               R"("b":{"dtype":"BF16","shape":[1],"data_offsets":[8,10]}})";
    std::vector<std::byte> bytes = fileOf(header, 10);
    const unsigned char data[10] = {0x00, 0x00, 0xC0, 0x3F, 0x00, 0xC0, 0x01, 0x00, 0x40, 0x40};
    // Replaces the counting bytes with encoded numbers; the data starts right after the 8 length
    // bytes and the header.
    std::memcpy(bytes.data() + 8 + header.size(), data, sizeof data);
    const SafetensorsFile file = SafetensorsFile::parse(bytes);
    EXPECT_EQ(file.floats("f"), std::vector<float>{1.5f});
    // Exact comparison is right here, because a float can hold every finite F16 and BF16 value.
    // 2^-24 lies below the smallest normal F16, 2^-14, so it takes the subnormal path of the
    // widening.
    EXPECT_EQ(file.floats("h"), (std::vector<float>{-2.0f, 0x1p-24f}));
    EXPECT_EQ(file.floats("b"), std::vector<float>{3.0f});
}

TEST(SafetensorsFile, RefusesDamagedFiles) {
    // One damaged input: `what` labels a failure, `reason` is a fragment the message must contain.
    struct Case {
        const char* what;
        std::vector<std::byte> bytes;
        const char* reason;
    };
    std::vector<std::byte> hugeLength = fileOf("{}", 0);
    // Byte 7 is the highest byte of the length, so the header claims 2^56 + 2 bytes in a file of
    // 10.
    hugeLength[7] = std::byte{0x01};
    // Several cases agree with themselves and fail on a single point. In "past the end" two F32
    // need 8 bytes and the offsets say 8, but only 7 data bytes follow. In "overlap" both tensors
    // fit their shapes and the 12 data bytes, but share bytes 4 to 7. In "dimension overflow" 2^32
    // times 2^32 is 2^64, which would wrap to 0 in 64 bits.
    const std::vector<Case> cases = {
        {"too short", std::vector<std::byte>(5), "shorter than its header length"},
        {"header length past the end", hugeLength, "header"},
        {"not JSON", fileOf("{\"w\":", 0), "not a JSON object"},
        {"a list", fileOf("[]", 0), "not a JSON object"},
        {"named twice",
         fileOf(R"({"w":{"dtype":"U8","shape":[1],"data_offsets":[0,1]},"w":{"dtype":"U8","shape":[1],"data_offsets":[1,2]}})", 2),
         "named twice"},
        {"unknown dtype", fileOf(R"({"w":{"dtype":"F13","shape":[1],"data_offsets":[0,2]}})", 2), "unknown dtype"},
        {"extra field", fileOf(R"({"w":{"dtype":"U8","shape":[1],"data_offsets":[0,1],"x":1}})", 1), "described"},
        {"negative dimension", fileOf(R"({"w":{"dtype":"U8","shape":[-1],"data_offsets":[0,1]}})", 1), "count"},
        {"dimension overflow",
         fileOf(R"({"w":{"dtype":"F64","shape":[4294967296,4294967296],"data_offsets":[0,8]}})", 8), "too large"},
        {"end before begin", fileOf(R"({"w":{"dtype":"U8","shape":[0],"data_offsets":[4,2]}})", 4), "invalid offsets"},
        {"past the end", fileOf(R"({"w":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})", 7), "past the end"},
        {"offset beyond 64 bits",
         fileOf(R"({"w":{"dtype":"U8","shape":[1],"data_offsets":[18446744073709551616,1]}})", 1), "invalid offsets"},
        {"shape mismatch", fileOf(R"({"w":{"dtype":"F32","shape":[3],"data_offsets":[0,8]}})", 8), "match its shape"},
        {"overlap",
         fileOf(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},"b":{"dtype":"F32","shape":[2],"data_offsets":[4,12]}})", 12),
         "overlap"},
        {"metadata not text", fileOf(R"({"__metadata__":{"n":1}})", 0), "not text"},
    };
    for (const Case& each : cases) {
        const std::string message = refusal(each.bytes);
        EXPECT_NE(message.find(each.reason), std::string::npos) << each.what << ": " << message;
        // The name passed to parse has to appear in the message too, whatever the reason.
        EXPECT_NE(message.find("voice.safetensors"), std::string::npos) << each.what;
    }
}

TEST(SafetensorsFile, RefusesATensorAskedForInAnotherTypeOrShape) {
    const SafetensorsFile file = SafetensorsFile::parse(fileOf(goodHeader, 20));
    EXPECT_THROW(file.tensor("w", SafetensorsDType::f16), AurenError);
    // {4} has the same four elements and 16 bytes as {2, 2}, so the shape must be compared
    // dimension by dimension, not by its element count.
    EXPECT_THROW(file.tensor("w", SafetensorsDType::f32, {4}), AurenError);
    EXPECT_THROW(file.tensor("missing", SafetensorsDType::f32), AurenError);
    const std::string header = R"({"i":{"dtype":"I64","shape":[1],"data_offsets":[0,8]}})";
    // The header is well formed, one I64 in 8 bytes; the refusal is about asking for integers as
    // floats.
    EXPECT_THROW(SafetensorsFile::parse(fileOf(header, 8)).floats("i"), AurenError);
}

TEST(SafetensorsFile, MutatedHeadersAreReadInsideTheDataOrRefused) {
    const std::vector<std::byte> good = fileOf(goodHeader, 20);
    // A fixed seed makes std::mt19937 give the same sequence on each run, so a failing round can
    // be repeated.
    std::mt19937 random(20261217);
    // Characters that occur in such headers, so that some edits leave the JSON readable and reach
    // the checks behind the JSON parser.
    const char alphabet[] = "0123456789[]{},:\"-.eFBUI ";
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::byte> bytes = good;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int edit = 0; edit < edits; ++edit) {
            // The last 20 bytes are the data; leaving them out confines the edits to the length
            // prefix and the header.
            const std::size_t at = random() % (bytes.size() - 20);
            // About half the edits write an arbitrary byte, the others a character of the alphabet
            // without its terminating zero.
            bytes[at] = random() % 2 ? static_cast<std::byte>(random() & 0xFF)
                                     : static_cast<std::byte>(alphabet[random() % (sizeof alphabet - 1)]);
        }
        // Cuts about one round in eight to a shorter size, from 0 to one byte less than before.
        if (random() % 8 == 0) bytes.resize(random() % bytes.size());
        try {
            const SafetensorsFile file = SafetensorsFile::parse(bytes);
            ++accepted;
            for (const std::string& name : file.names()) {
                // An edit may have changed a tensor's type, so three types are tried; a mismatch
                // throws and the inner catch goes on to the next.
                for (const auto dtype : {SafetensorsDType::f32, SafetensorsDType::bf16, SafetensorsDType::u8}) {
                    try {
                        const SafetensorsTensor& tensor = file.tensor(name, dtype);
                        std::uint64_t sum = 0;
                        // Touches each byte of the tensor, so that a range outside the data can
                        // show up as a crash or in a memory checker.
                        for (const std::byte value : tensor.bytes) sum += std::to_integer<unsigned>(value);
                        static_cast<void>(sum);
                    } catch (const AurenError&) {
                    }
                }
            }
        } catch (const AurenError&) {
        }
    }
    // Without one accepted file the reading loop above would never have run and the test would
    // prove little.
    EXPECT_GT(accepted, 0);
}

}  // namespace SafetensorsFileTests
}  // namespace auren
