/*
 * Checks how a locale is mapped to the en-US or fr-FR model, and when that model counts as
 * installed.
 */
#include "AurenSpeech/Locales/SpeechModelCatalog.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace SpeechModelCatalogTests {

TEST(SpeechModelCatalog, EquivalentLocalesGoToTheModelOfTheirLanguage) {
    // The folder does not exist, which shows that support is decided without looking at the disk;
    // only installation depends on files.
    const SpeechModelCatalog catalog("/nonexistent");
    // Case, separator and region do not matter: EN and en_us both give en-US, and fr_CA gives
    // fr-FR. An unknown language or a blank text gives nothing.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"en-US", "en-US"}, {"en_us", "en-US"}, {"EN", "en-US"},     {"en-CA", "en-US"}, {"en-GB", "en-US"},
        {"fr-FR", "fr-FR"}, {"fr_CA", "fr-FR"}, {"de-DE", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt},
    };
    for (const auto& [identifier, supported] : cases)
        EXPECT_EQ(catalog.supportedLocale(identifier), supported) << identifier;
    EXPECT_EQ(catalog.supportedLocales(), (std::vector<std::string>{"en-US", "fr-FR"}));
}

TEST(SpeechModelCatalog, ALocaleIsInstalledWhenAllItsModelFilesArePresent) {
    const SpeechModelCatalog system(SpeechModelCatalog::systemModelsFolder);
    EXPECT_EQ(system.installedLocales(), std::vector<std::string>{"en-US"});  // Debian has no French model

    testsupport::TemporaryFolder models;
    const SpeechModelCatalog catalog(models.path());
    const SpeechModelFiles french = catalog.files("fr-FR");
    EXPECT_EQ(french.acousticModel, models.path() / "fr-fr" / "fr-fr");
    // The acoustic model is a folder, while the language model and the dictionary are single
    // files. That is why an empty folder still has to count as missing.
    std::filesystem::create_directories(french.acousticModel);
    testsupport::writeFile(french.languageModel, "lm");
    testsupport::writeFile(french.dictionary, "dict");
    EXPECT_FALSE(catalog.isInstalled("fr-FR"));  // the acoustic model is still empty
    // One file in the folder is enough for this check; its content is not examined.
    testsupport::writeFile(french.acousticModel / "mdef", "mdef");
    EXPECT_TRUE(catalog.isInstalled("fr-FR"));
    EXPECT_EQ(catalog.installedLocales(), std::vector<std::string>{"fr-FR"});
    EXPECT_FALSE(catalog.isInstalled("de-DE"));
}

}  // namespace SpeechModelCatalogTests
}  // namespace auren
