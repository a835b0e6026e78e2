/*
 * Names the folders of the Whisper models, converts between model names, file names and engine
 * strings, and turns locale tags into language codes the model accepts. Folder lookup takes an
 * environment override first and falls back to the support folder. A language tag passes through
 * ICU's parser, then an alias table, then a set of accepted codes, and a failure at any step gives
 * no language. The two tables are built on first use and never change afterwards.
 */
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include <unicode/uloc.h>

#include "AurenCore/Base/AurenPaths.hpp"

namespace auren::DeepTranscriptionModel {

namespace {

// Language codes the model knows under another code.
const std::unordered_map<std::string, std::string>& whisperAliases() {
    // Each code on the right must itself be in whisperLanguages, because the membership check
    // comes after the replacement.
    static const std::unordered_map<std::string, std::string> aliases{
        {"nb", "no"}, {"fil", "tl"}, {"jv", "jw"}, {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"cmn", "zh"},
    };
    return aliases;
}

// The language tokens of the Whisper tokenizer.
const std::unordered_set<std::string>& whisperLanguages() {
    static const std::unordered_set<std::string> languages{
        "af", "am", "ar", "as", "az", "ba", "be", "bg", "bn", "bo", "br", "bs", "ca", "cs", "cy", "da", "de",
        "el", "en", "es", "et", "eu", "fa", "fi", "fo", "fr", "gl", "gu", "ha", "haw", "he", "hi", "hr", "ht",
        "hu", "hy", "id", "is", "it", "ja", "jw", "ka", "kk", "km", "kn", "ko", "la", "lb", "ln", "lo", "lt",
        "lv", "mg", "mi", "mk", "ml", "mn", "mr", "ms", "mt", "my", "ne", "nl", "nn", "no", "oc", "pa", "pl",
        "ps", "pt", "ro", "ru", "sa", "sd", "si", "sk", "sl", "sn", "so", "sq", "sr", "su", "sv", "sw", "ta",
        "te", "tg", "th", "tk", "tl", "tr", "tt", "uk", "ur", "uz", "vi", "yi", "yo", "yue", "zh",
    };
    return languages;
}

// The language subtag of a BCP 47 tag as ICU's locale parser reads it; empty
// when the tag has none.
std::string languageSubtag(const std::string& tag) {
    std::array<char, ULOC_FULLNAME_CAPACITY> locale{};
    int32_t parsed = 0;
    UErrorCode status = U_ZERO_ERROR;
    uloc_forLanguageTag(tag.c_str(), locale.data(), static_cast<int32_t>(locale.size()), &parsed, &status);
    // The warning is not a failure to U_FAILURE, yet it means the buffer has no closing null,
    // which the later reads as a C string rely on.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return {};
    std::array<char, ULOC_LANG_CAPACITY> language{};
    status = U_ZERO_ERROR;
    uloc_getLanguage(locale.data(), language.data(), static_cast<int32_t>(language.size()), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return {};
    return language.data();
}

}  // namespace

std::string engineName(std::string_view model) { return "whisper:" + std::string(model); }

// Prefix and suffix are cut independently, so "tiny.bin" gives "tiny" too. "ggml-.bin" would be
// left empty and therefore comes back whole.
std::string loadedModel(std::string_view model, std::string_view file) {
    if (file == modelFileName) return std::string(model);
    std::string_view held = file;
    if (held.starts_with("ggml-")) held.remove_prefix(5);
    if (held.ends_with(".bin")) held.remove_suffix(4);
    return std::string(held.empty() ? file : held);
}

std::string displayNameOf(std::string_view model) {
    if (model == name) return std::string(displayName);
    return "Whisper " + std::string(model);
}

bool isWhisper(const std::optional<std::string>& engine) { return engine && engine->starts_with("whisper:"); }

std::filesystem::path root(const Environment& environment) {
    const auto it = environment.find("AUREN_WHISPER_MODELS_DIR");
    // The override names the models folder itself, so neither "Models" nor folderName is appended
    // to it.
    if (it != environment.end() && !it->second.empty()) return AurenPaths::resolveOverride(it->second, environment);
    return AurenPaths::supportRoot(environment) / "Models" / std::string(folderName);
}

std::filesystem::path root() { return root(processEnvironment()); }

std::filesystem::path directory(const std::filesystem::path& root, std::string_view model) {
    return root / std::string(model);
}

std::optional<std::string> whisperLanguage(std::string_view tag) {
    std::string hyphenated(tag);
    // BCP 47 separates subtags with hyphens, while locale names such as "nb_NO" use underscores.
    std::replace(hyphenated.begin(), hyphenated.end(), '_', '-');
    std::string code = languageSubtag(hyphenated);
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (code.empty()) return std::nullopt;
    // Aliases go before the membership check, since a code like "nb" is not in the set: "nb_NO"
    // becomes "nb-NO", then "nb", then "no", which is accepted.
    if (const auto alias = whisperAliases().find(code); alias != whisperAliases().end()) code = alias->second;
    if (!whisperLanguages().contains(code)) return std::nullopt;
    return code;
}

}  // namespace auren::DeepTranscriptionModel
