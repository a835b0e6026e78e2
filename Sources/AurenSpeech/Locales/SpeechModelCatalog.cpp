/*
 * Answers which speech models are known and which are present in the models folder. A fixed table
 * maps each locale to its file names, and every path is built from that table. Presence is checked
 * on disk at each call and not remembered, so a model added or removed later shows up at the next
 * question. Lookups by locale need the exact spelling of the table; `supportedLocale` turns other
 * identifiers into it.
 */
#include "AurenSpeech/Locales/SpeechModelCatalog.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "AurenCore/Dictation/DictationLanguage.hpp"

namespace auren {

namespace {

// One known model: its locale and its files relative to the models folder.
struct KnownModel {
    const char* locale;
    const char* folder;
    const char* acousticModel;
    const char* languageModel;
    const char* dictionary;
};

// The US English model is the one Debian packages (pocketsphinx-en-us); the
// French one is laid out as CMU Sphinx publishes it.
constexpr std::array<KnownModel, 2> knownModels{{
    {"en-US", "en-us", "en-us", "en-us.lm.bin", "cmudict-en-us.dict"},
    {"fr-FR", "fr-fr", "fr-fr", "fr-small.lm.bin", "fr.dict"},
}};

// The comparison is exact, so "en-us" finds nothing. The result points into the constant table and
// stays valid.
const KnownModel* modelFor(const std::string& locale) {
    for (const auto& model : knownModels)
        if (locale == model.locale) return &model;
    return nullptr;
}

bool isDirectory(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Links are followed, so a link to a regular file counts; a file this process may not read does
// not.
bool isReadableFile(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

SpeechModelCatalog::SpeechModelCatalog(std::filesystem::path modelsFolder) : modelsFolder_(std::move(modelsFolder)) {}

std::vector<std::string> SpeechModelCatalog::supportedLocales() const {
    std::vector<std::string> locales;
    for (const auto& model : knownModels) locales.emplace_back(model.locale);
    // Sorted so that the order does not depend on the table; the installed locales keep this
    // order.
    std::sort(locales.begin(), locales.end());
    return locales;
}

std::vector<std::string> SpeechModelCatalog::installedLocales() const {
    std::vector<std::string> locales;
    for (const auto& locale : supportedLocales())
        if (isInstalled(locale)) locales.push_back(locale);
    return locales;
}

std::optional<std::string> SpeechModelCatalog::supportedLocale(const std::string& identifier) const {
    const std::vector<std::string> supported = supportedLocales();
    const std::string canonical = DictationLanguage::identifier(identifier);
    // An exact match after normalising wins over any other region of the same language.
    if (std::find(supported.begin(), supported.end(), canonical) != supported.end()) return canonical;
    const bool anySameLanguage = std::any_of(supported.begin(), supported.end(), [&](const std::string& locale) {
        return DictationLanguage::sameLanguage(locale, canonical);
    });
    // A language without a model ends here, so `preferred` is asked only when at least one
    // supported locale shares the language.
    if (!anySameLanguage) return std::nullopt;
    return DictationLanguage::preferred(supported, {canonical}, std::nullopt);
}

std::filesystem::path SpeechModelCatalog::folder(const std::string& supportedLocale) const {
    const KnownModel* model = modelFor(supportedLocale);
    // An unknown locale gives an empty path, not the models folder itself.
    return model ? modelsFolder_ / model->folder : std::filesystem::path{};
}

SpeechModelFiles SpeechModelCatalog::files(const std::string& supportedLocale) const {
    const KnownModel* model = modelFor(supportedLocale);
    if (!model) return {};
    const std::filesystem::path folder = modelsFolder_ / model->folder;
    return {folder / model->acousticModel, folder / model->languageModel, folder / model->dictionary};
}

bool SpeechModelCatalog::isInstalled(const std::string& supportedLocale) const {
    if (!modelFor(supportedLocale)) return false;
    const SpeechModelFiles model = files(supportedLocale);
    // All parts must be there. The acoustic model is a folder, so its "mdef" file is checked too:
    // an empty folder does not count as installed.
    return isDirectory(model.acousticModel) && isReadableFile(model.acousticModel / "mdef") &&
           isReadableFile(model.languageModel) && isReadableFile(model.dictionary);
}

}  // namespace auren
