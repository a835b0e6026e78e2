/*
 * Checks how a language tag becomes a Whisper language code, how an engine name is recognised as
 * Whisper, and where the model files are kept. The functions take the tag, name or environment as
 * arguments, so the cases need neither real settings nor files on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"

namespace auren {
namespace DeepTranscriptionModelTests {

namespace fs = std::filesystem;

TEST(DeepTranscriptionModel, WhisperLanguageOfTags) {
    struct Case {
        const char* tag;
        std::optional<std::string> code;
    };
    // Only the first part of the tag counts, in any letter case and with either separator. Some
    // codes are then swapped for the one Whisper uses, such as "nb" to "no" and "jv" to "jw". A
    // language without a Whisper code gives nullopt, as an empty or malformed tag does.
    const Case cases[] = {
        {"en_US", "en"},      {"en-US", "en"},     {"EN", "en"},         {"fr-CA", "fr"},
        {"nb-NO", "no"},      {"fil", "tl"},       {"jv", "jw"},         {"cmn", "zh"},
        {"zh-Hant-TW", "zh"}, {"iw", "he"},        {"in", "id"},         {"ji", "yi"},
        {"haw", "haw"},       {"yue", "yue"},      {"tlh", std::nullopt}, {"", std::nullopt},
        {"123", std::nullopt}, {"und", std::nullopt}, {"x-private", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DeepTranscriptionModel::whisperLanguage(c.tag), c.code) << c.tag;
}

TEST(DeepTranscriptionModel, IsWhisperByEnginePrefix) {
    EXPECT_FALSE(DeepTranscriptionModel::isWhisper(std::nullopt));
    // The colon belongs to the prefix, which is matched with its case; nothing needs to follow it.
    EXPECT_TRUE(DeepTranscriptionModel::isWhisper("whisper:"));
    EXPECT_FALSE(DeepTranscriptionModel::isWhisper("Whisper:x"));
    EXPECT_FALSE(DeepTranscriptionModel::isWhisper("apple-on-device"));
    EXPECT_TRUE(DeepTranscriptionModel::isWhisper(std::string(DeepTranscriptionModel::engine)));
    EXPECT_EQ(DeepTranscriptionModel::engine, DeepTranscriptionModel::engineName(DeepTranscriptionModel::name));
}

TEST(DeepTranscriptionModel, RootFollowsTheEnvironment) {
    // The models variable comes first, with "~" replaced by HOME. When it is empty it counts as
    // unset, and the path is then built below the support directory or, without one, below HOME.
    EXPECT_EQ(DeepTranscriptionModel::root({{"HOME", "/home/ada"}, {"AUREN_WHISPER_MODELS_DIR", "~/models"}}),
              fs::path("/home/ada/models"));
    EXPECT_EQ(DeepTranscriptionModel::root({{"HOME", "/home/ada"}, {"AUREN_WHISPER_MODELS_DIR", ""}}),
              fs::path("/home/ada/.local/share/Auren/Models/whisper"));
    EXPECT_EQ(DeepTranscriptionModel::root({{"HOME", "/home/ada"}, {"AUREN_SUPPORT_DIR", "/srv/auren"}}),
              fs::path("/srv/auren/Models/whisper"));
    EXPECT_EQ(DeepTranscriptionModel::directory("/srv/auren/Models/whisper", DeepTranscriptionModel::name),
              fs::path("/srv/auren/Models/whisper/openai_whisper-large-v3-v20240930_turbo"));
}

}  // namespace DeepTranscriptionModelTests
}  // namespace auren
