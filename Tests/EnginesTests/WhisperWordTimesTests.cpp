#include <gtest/gtest.h>
#include <whisper.h>

#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "Support/QuietEngines.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TinyWhisperModel.hpp"

namespace auren {
namespace WhisperWordTimesTests {

using testsupport::TinyWhisperModel;

struct WhisperFree {
    void operator()(whisper_context* context) const { whisper_free(context); }
};

// The warped times whisper.cpp gave the tokens of two seconds of noise, one
// a token (-1: none), on a random model in tiny's shape with its alignment
// heads.
std::vector<std::int64_t> warpedTimes(const std::filesystem::path& model, bool flashAttention) {
    whisper_context_params parameters = whisper_context_default_params();
    parameters.use_gpu = false;
    parameters.flash_attn = flashAttention;
    parameters.dtw_token_timestamps = true;
    parameters.dtw_aheads_preset = WHISPER_AHEADS_TINY;
    std::unique_ptr<whisper_context, WhisperFree> context(
        whisper_init_from_file_with_params(model.c_str(), parameters));
    if (!context) return {};
    std::vector<float> noise(WHISPER_SAMPLE_RATE * 2);
    std::mt19937 random(5);
    std::normal_distribution<float> level(0.0F, 0.1F);
    for (float& sample : noise) sample = level(random);
    whisper_full_params decoding = TinyWhisperModel::decodingParameters();
    if (whisper_full(context.get(), decoding, noise.data(), static_cast<int>(noise.size())) != 0) return {};
    std::vector<std::int64_t> times;
    for (int segment = 0; segment < whisper_full_n_segments(context.get()); ++segment) {
        for (int token = 0; token < whisper_full_n_tokens(context.get(), segment); ++token) {
            times.push_back(whisper_full_get_token_data(context.get(), segment, token).t_dtw);
        }
    }
    return times;
}

// The engines' whisper.cpp warps token times with flash attention on as
// with it off (as published it turns the warping off beside flash
// attention).
TEST(WhisperWordTimes, TokensAreWarpedWithFlashAttentionOnAsWithItOff) {
    testsupport::quietEngines();
    testsupport::TemporaryFolder folder;
    const std::filesystem::path model = folder.path() / "tiny-shape.bin";
    TinyWhisperModel::write(model, 3, TinyWhisperModel::Shape{24, 6, 4});
    const std::vector<std::int64_t> plain = warpedTimes(model, false);
    const std::vector<std::int64_t> flash = warpedTimes(model, true);
    ASSERT_FALSE(plain.empty()) << "random weights decode a token or two";
    ASSERT_FALSE(flash.empty());
    const auto timed = [](const std::vector<std::int64_t>& times) {
        std::size_t count = 0;
        for (const std::int64_t time : times) count += time >= 0 ? 1 : 0;
        return count;
    };
    EXPECT_GT(timed(plain), 0U);
    EXPECT_GT(timed(flash), 0U) << "warped beside flash attention";
}

}  // namespace WhisperWordTimesTests
}  // namespace auren
