/*
 * Builds small safetensors files byte by byte, converts them to GGUF with PocketWeightsConverter
 * and checks what PocketWeights then gives back. Sample writes and converts in its constructor, so
 * a test can load the converted file as soon as the object exists. messageOf turns a refusal into
 * text, which lets the tests look for the tensor name and the advice inside it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"
#include "AurenPocket/Engine/PocketWeightsConverter.hpp"
#include "AurenPocket/Engine/PocketWeightsFormat.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

#include <ggml.h>
#include <gguf.h>

namespace auren {
namespace PocketWeightsTests {

// The safetensors layout is an 8-byte header length, the JSON header, then the raw data. The
// length goes out lowest byte first whatever the host's order: 300 (0x012C) becomes 2C 01 and six
// zeros. The data_offsets in a header count from the start of the data, not of the file.
void writeFile(const std::filesystem::path& path, const std::string& header, const std::vector<unsigned char>& data) {
    std::ofstream stream(path, std::ios::binary);
    const std::uint64_t length = header.size();
    for (int index = 0; index < 8; ++index) stream.put(static_cast<char>((length >> (8 * index)) & 0xFF));
    stream << header;
    stream.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Gives an empty string when the body throws nothing, so a search for expected words finds nothing
// and the check fails. Exceptions other than AurenError pass through to the test.
std::string messageOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const AurenError& error) {
        return error.what();
    }
    return "";
}

// A [2, 3] F32 weight (row-major 1..6), an F16 [2] (1.0, -2.0), a BF16 [2]
// (0.5, -3.0) and an I64 [1], as safetensors in `folder`, converted.
struct Sample {
    Sample() {
        const std::string header = R"({"w":{"dtype":"F32","shape":[2,3],"data_offsets":[0,24]},)"
                                   R"("h":{"dtype":"F16","shape":[2],"data_offsets":[24,28]},)"
                                   R"("b":{"dtype":"BF16","shape":[2],"data_offsets":[28,32]},)"
                                   R"("n":{"dtype":"I64","shape":[1],"data_offsets":[32,40]}})";
        std::vector<unsigned char> data;
        for (const float value : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) {
            unsigned char bytes[4];
            // Copies the float in the host's byte order, which matches the little-endian format
            // only on a little-endian machine.
            std::memcpy(bytes, &value, 4);
            data.insert(data.end(), bytes, bytes + 4);
        }
        // These 16 bytes follow the 24 of the floats: 4 for h, 4 for b and 8 for n. Together they
        // make the 40 at which the last data_offsets end.
        data.insert(data.end(), {0x00, 0x3C, 0x00, 0xC0, 0x00, 0x3F, 0x40, 0xC0, 7, 0, 0, 0, 0, 0, 0, 0});
        writeFile(source(), header, data);
        PocketWeightsConverter::convert(source(), converted(), testsupport::testEnv());
    }
    std::filesystem::path source() const { return folder.path() / "model.safetensors"; }
    std::filesystem::path converted() const { return folder.path() / "model.gguf"; }
    testsupport::TemporaryFolder folder;
};

TEST(PocketWeights, HoldsFloatTensorsInnermostFirstAndLeavesOthersOut) {
    const Sample sample;
    const PocketWeights weights = PocketWeights::load(sample.converted());
    // Shapes are asked for outermost first, while ggml's ne counts from the innermost, so {2, 3}
    // appears as ne[0] = 3 and ne[1] = 2.
    const lm_ggml_tensor* matrix = weights.tensor("w", {2, 3});
    EXPECT_EQ(matrix->type, LM_GGML_TYPE_F32);
    EXPECT_EQ(matrix->ne[0], 3);
    EXPECT_EQ(matrix->ne[1], 2);
    EXPECT_EQ(static_cast<const float*>(matrix->data)[2], 3.0f);                              // row 0, column 2
    // nb[1] is the distance between rows in bytes. Dividing by sizeof(float) gives the index where
    // row 1 starts, 3 when the rows are packed.
    EXPECT_EQ(static_cast<const float*>(matrix->data)[matrix->nb[1] / sizeof(float)], 4.0f);  // row 1, column 0
    const lm_ggml_tensor* half = weights.tensor("h", {2});
    // The half floats arrive widened to F32, which the cast to const float* below depends on.
    EXPECT_EQ(half->type, LM_GGML_TYPE_F32);
    EXPECT_EQ(static_cast<const float*>(half->data)[1], -2.0f);
    EXPECT_EQ(weights.values("b", {2}), (std::vector<float>{0.5f, -3.0f}));
    EXPECT_FALSE(weights.contains("n"));
}

TEST(PocketWeights, RefusesMissingTensorsOtherShapesAndTooManyDimensions) {
    const Sample sample;
    const PocketWeights weights = PocketWeights::load(sample.converted());
    // An equal element count is not enough: {3, 2} and {6} both hold the six values of w and are
    // still refused, as is h padded with dimensions of one.
    for (const auto& [name, shape] : std::vector<std::pair<std::string, std::vector<std::int64_t>>>{
             {"w", {3, 2}}, {"w", {6}}, {"h", {1, 2, 1}}, {"missing", {1}}}) {
        const std::string message = messageOf([&] { weights.tensor(name, shape); });
        EXPECT_NE(message.find(name), std::string::npos) << message;
        EXPECT_NE(message.find("Reinstall the natural voices"), std::string::npos) << message;
    }
    EXPECT_NE(messageOf([&] { weights.tensor("w", {3, 2}); })
                  .find("w has the shape [2, 3] instead of [3, 2]"),
              std::string::npos);
    // A tensor of five dimensions is refused before anything is written.
    const testsupport::TemporaryFolder folder;
    // One float for the extents 1 x 1 x 1 x 1 x 1 makes sizes and offsets agree, leaving the
    // number of dimensions as the reason to refuse.
    writeFile(folder.path() / "deep.safetensors", R"({"d":{"dtype":"F32","shape":[1,1,1,1,1],"data_offsets":[0,4]}})",
              {0, 0, 0, 0});
    const std::string message = messageOf(
        [&] { PocketWeightsConverter::convert(folder.path() / "deep.safetensors", folder.path() / "deep.gguf",
                                              testsupport::testEnv()); });
    EXPECT_NE(message.find("d has more than four dimensions"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "deep.gguf"));
}

}  // namespace PocketWeightsTests
}  // namespace auren
