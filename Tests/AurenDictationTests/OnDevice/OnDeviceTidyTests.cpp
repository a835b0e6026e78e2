/*
 * Checks the on-device tidy: the reason it gives for not serving a text, how the text's dominant
 * language is found, and the limits its tidier is built with. The reasons take the language from
 * the text itself, so the tests feed whole paragraphs and not language tags. A holder that cannot
 * load is enough for the reasons, while the tidier test loads a tiny model from a temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenDictation/OnDevice/DominantLanguage.hpp"
#include "AurenDictation/OnDevice/OnDeviceTidy.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "Support/StorageTestSupport.hpp"

#include "Support/TinyLlamaModel.hpp"

namespace auren {
namespace OnDeviceTidyTests {

const Environment americanEnglish{{"LANG", "en_US.UTF-8"}};

// Several full sentences, so that CLD2 has enough text to be sure of the language.
const std::string germanParagraph =
    "Heute Morgen habe ich mit dem Team über die neue Version gesprochen. Wir wollen die Änderungen bis "
    "Freitag fertig haben, damit die Kunden sie nächste Woche ausprobieren können. Bitte schickt mir eure "
    "Fragen bis morgen Abend.";
const std::string englishParagraph =
    "This morning I talked with the team about the new release. We want the changes done by Friday so that "
    "customers can try them next week. Please send me your questions by tomorrow evening.";

// The state is fixed when the holder is made and the loader only throws, so the reasons have to
// come without a loaded model.
std::shared_ptr<OnDeviceModel> modelIn(DeepModelStatus status) {
    return std::make_shared<OnDeviceModel>(OnDeviceModel::Source{
        [status] { return status; },
        [](std::uint32_t) -> std::shared_ptr<LlamaModel> { throw std::runtime_error("no model in this test"); },
    });
}

TEST(OnDeviceTidy, ReasonsGoByTheTextsLanguageWhenItIsClear) {
    struct Case {
        std::string text;
        std::optional<std::string> reason;
    };
    // An empty text or one of digits has no clear language, and that is no reason against it. The
    // detected language has no region, so the name is German and not German (Germany).
    const std::vector<Case> cases{
        {"", std::nullopt},
        {"1234", std::nullopt},
        {englishParagraph, std::nullopt},
        {germanParagraph, "not yet tried with German dictation"},
    };
    const auto installed = modelIn(DeepModelStatus::installed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OnDeviceTidy::unavailableReason(c.text, *installed, americanEnglish), c.reason);
    }
    // English text raises no objection of its own, so this reason comes from the install state.
    EXPECT_EQ(OnDeviceTidy::unavailableReason(englishParagraph, *modelIn(DeepModelStatus::notInstalled),
                                              americanEnglish),
              "install it with murmel setup --tidy-model");
}

TEST(OnDeviceTidy, DominantLanguageIsNoneUnlessCLD2IsSure) {
    EXPECT_EQ(DominantLanguage::of(germanParagraph), "de");
    EXPECT_EQ(DominantLanguage::of(englishParagraph), "en");
    EXPECT_EQ(DominantLanguage::of(""), std::nullopt);
    EXPECT_EQ(DominantLanguage::of("1234 5678"), std::nullopt);
    // Not UTF-8: read with the bad bytes replaced, never refused.
    EXPECT_EQ(DominantLanguage::of(englishParagraph + "\xff\xfe"), "en");
}

TEST(OnDeviceTidy, TheTidierCutsPartsOf600WordsWithAMinuteEach) {
    LlamaModel::startBackend();
    // Outlives the holder below, whose loader reads the file from this folder.
    testsupport::TemporaryFolder folder;
    testsupport::TinyLlamaModel::write(folder / "tiny.gguf");
    const auto holder = std::make_shared<OnDeviceModel>(OnDeviceModel::Source{
        [] { return DeepModelStatus::installed; },
        [file = folder / "tiny.gguf"](std::uint32_t tokens) {
            return std::make_shared<LlamaModel>(file, tokens, LlamaModel::Settings{1, {}});
        },
    });
    const auto tidier = OnDeviceTidy::tidier(holder);
    EXPECT_EQ(tidier.partWords, 600);
    EXPECT_EQ(tidier.timeout, std::chrono::seconds(60));
    // The tiny model answers noise: the tidier keeps the text, and says why.
    const auto tidied = tidier.tidy("hello world.", nullptr);
    EXPECT_EQ(tidied.text, "hello world.");
    // Two words are far below the limit of 600, so the text stays in one part. The assertion ends
    // the test before parts[0] could be read from an empty list.
    ASSERT_EQ(tidied.parts.size(), 1u);
    EXPECT_TRUE(tidied.parts[0].kept.has_value());
}

}  // namespace OnDeviceTidyTests
}  // namespace auren
