#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"
#include "AurenPocket/Weights/SafetensorsFile.hpp"

#include <ggml.h>

namespace auren {
namespace PocketWeightsTests {

std::vector<std::byte> fileOf(const std::string& header, const std::vector<unsigned char>& data) {
    std::vector<std::byte> bytes(8 + header.size() + data.size());
    const std::uint64_t length = header.size();
    for (int index = 0; index < 8; ++index) bytes[index] = static_cast<std::byte>((length >> (8 * index)) & 0xFF);
    std::memcpy(bytes.data() + 8, header.data(), header.size());
    if (!data.empty()) std::memcpy(bytes.data() + 8 + header.size(), data.data(), data.size());
    return bytes;
}

// A [2, 3] F32 weight (row-major 1..6), an F16 [2] (1.0, -2.0) and an I64 [1].
PocketWeights sample() {
    const std::string header = R"({"w":{"dtype":"F32","shape":[2,3],"data_offsets":[0,24]},)"
                               R"("h":{"dtype":"F16","shape":[2],"data_offsets":[24,28]},)"
                               R"("n":{"dtype":"I64","shape":[1],"data_offsets":[28,36]}})";
    std::vector<unsigned char> data;
    for (const float value : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) {
        unsigned char bytes[4];
        std::memcpy(bytes, &value, 4);
        data.insert(data.end(), bytes, bytes + 4);
    }
    data.insert(data.end(), {0x00, 0x3C, 0x00, 0xC0, 7, 0, 0, 0, 0, 0, 0, 0});
    return PocketWeights::fromSafetensors(SafetensorsFile::parse(fileOf(header, data)));
}

TEST(PocketWeights, HoldsFloatTensorsInnermostFirstAndLeavesOthersOut) {
    const PocketWeights weights = sample();
    const lm_ggml_tensor* matrix = weights.tensor("w", {2, 3});
    EXPECT_EQ(matrix->type, LM_GGML_TYPE_F32);
    EXPECT_EQ(matrix->ne[0], 3);
    EXPECT_EQ(matrix->ne[1], 2);
    EXPECT_EQ(static_cast<const float*>(matrix->data)[2], 3.0f);                              // row 0, column 2
    EXPECT_EQ(static_cast<const float*>(matrix->data)[matrix->nb[1] / sizeof(float)], 4.0f);  // row 1, column 0
    const lm_ggml_tensor* half = weights.tensor("h", {2});
    EXPECT_EQ(half->type, LM_GGML_TYPE_F32);
    EXPECT_EQ(static_cast<const float*>(half->data)[1], -2.0f);
    EXPECT_FALSE(weights.contains("n"));
}

TEST(PocketWeights, RefusesMissingTensorsOtherShapesAndTooManyDimensions) {
    const PocketWeights weights = sample();
    for (const auto& [name, shape] : std::vector<std::pair<std::string, std::vector<std::int64_t>>>{
             {"w", {3, 2}}, {"w", {6}}, {"h", {1, 2, 1}}, {"missing", {1}}}) {
        EXPECT_THROW(weights.tensor(name, shape), AurenError) << name;
    }
    const std::string deep = R"({"d":{"dtype":"F32","shape":[1,1,1,1,1],"data_offsets":[0,4]}})";
    EXPECT_THROW(PocketWeights::fromSafetensors(SafetensorsFile::parse(fileOf(deep, {0, 0, 0, 0}))), AurenError);
}

}  // namespace PocketWeightsTests
}  // namespace auren

