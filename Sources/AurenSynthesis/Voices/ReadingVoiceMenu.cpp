/*
 * Turns system voices into menu entries in three passes: it reduces the preferred tags to language
 * codes, works out and sorts the keys of each voice, then writes the titles in that order. The
 * keys are computed before the sort, so no comparison has to look up a locale name.
 */
#include "AurenSynthesis/Voices/ReadingVoiceMenu.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "AurenSynthesis/Voices/VoiceLocale.hpp"
#include "AurenSynthesis/Voices/VoiceSelection.hpp"

namespace auren::ReadingVoiceMenu {

namespace {

// What the menu's order compares of one voice, worked out once.
struct MenuEntry {
    // Points into the vector given to `items`, which must stay unchanged while the entries are in
    // use.
    const VoiceDescriptor* voice = nullptr;
    std::optional<std::size_t> position;  // of its language among the preferred ones
    int rank = 0;
    std::string languageName;  // of its whole tag, in United States English
};

bool menuEntryBefore(const MenuEntry& a, const MenuEntry& b) {
    if (a.position.has_value() != b.position.has_value()) return a.position.has_value();
    // Quality comes before the user's order of languages. With French then English preferred, a
    // higher-ranked English voice precedes a lower-ranked French one; at equal rank the French
    // voice is first.
    if (a.rank != b.rank) return a.rank > b.rank;
    if (a.position != b.position) return a.position < b.position;
    if (VoiceLocale::plainLess(a.languageName, b.languageName)) return true;
    if (VoiceLocale::plainLess(b.languageName, a.languageName)) return false;
    if (const int order = VoiceLocale::standardCompare(a.voice->name, b.voice->name); order != 0) return order < 0;
    return VoiceLocale::plainLess(a.voice->id, b.voice->id);
}

}  // namespace

std::vector<Item> items(const std::vector<VoiceDescriptor>& voices, const std::vector<std::string>& preferredLanguages) {
    std::vector<std::string> preferred;
    for (const std::string& language : preferredLanguages) {
        // Tags without a language code are skipped and take up no position. For a repeated
        // language the search below finds the first, so its earliest position counts.
        if (auto code = VoiceSelection::languageCode(language)) preferred.push_back(std::move(*code));
    }
    const auto names = VoiceSelection::displayNames(voices);

    std::vector<MenuEntry> entries;
    for (const VoiceDescriptor& voice : voices) {
        if (voice.novelty) continue;
        MenuEntry entry;
        entry.voice = &voice;
        if (const auto code = VoiceSelection::languageCode(voice.language)) {
            const auto found = std::find(preferred.begin(), preferred.end(), *code);
            if (found != preferred.end()) entry.position = static_cast<std::size_t>(found - preferred.begin());
        }
        entry.rank = VoiceSelection::qualityRank(voice.quality);
        entry.languageName = VoiceLocale::localeNameOrTag(voice.language);
        entries.push_back(std::move(entry));
    }
    std::stable_sort(entries.begin(), entries.end(), menuEntryBefore);

    std::vector<Item> made;
    made.reserve(entries.size());
    for (const MenuEntry& entry : entries) {
        const VoiceDescriptor& voice = *entry.voice;
        const auto shown = names.find(voice.id);
        const std::string base = shown != names.end() ? shown->second : voice.name;
        std::string name = base;
        // Looks for the quality word in the base name first, so a name that already has it does
        // not get it twice. Other qualities add nothing.
        if (voice.quality == "premium" && base.find("(Premium)") == std::string::npos) {
            name += " (Premium)";
        } else if (voice.quality == "enhanced" && base.find("(Enhanced)") == std::string::npos) {
            name += " (Enhanced)";
        }
        // When the base name already holds the language in brackets, as in "Ana (French)" for a
        // French voice, the title leaves out the dash and the language.
        const bool carriesLanguage = base.find("(" + entry.languageName + ")") != std::string::npos;
        const std::string title = carriesLanguage ? name : name + " \u2014 " + entry.languageName;
        made.push_back(Item{voice.id, title, name, voice.quality, entry.position.has_value()});
    }
    return made;
}

}  // namespace auren::ReadingVoiceMenu
