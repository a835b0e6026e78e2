/*
 * Merges system voices and natural voices into one sorted list and filters it by typed words. Both
 * kinds become a `VoiceDescriptor` first, so one conversion cleans the names and works out the
 * language for each. The languages are then gathered from the finished items, and so cover only
 * voices that are listed. `matching` searches the prepared items and returns copies in their
 * order.
 */
#include "AurenSynthesis/Voices/ReadingVoiceList.hpp"

#include <algorithm>
#include <map>

#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/VoiceLocale.hpp"
#include "AurenSynthesis/Voices/VoiceSelection.hpp"

namespace auren {

namespace {

std::string readingVoiceListWithoutSuffix(std::string name) {
    // Each suffix is tried once, in this order. "Ava (Enhanced) (Premium)" loses both, while "Ava
    // (Premium) (Enhanced)" keeps " (Premium)", because that test has already passed when the end
    // is uncovered.
    for (const std::string_view suffix :
         {std::string_view(" (Premium)"), std::string_view(" (Enhanced)"), std::string_view(" (Natural)")}) {
        if (std::string_view(name).ends_with(suffix)) name.resize(name.size() - suffix.size());
    }
    return name;
}

// An unknown quality word ranks below "default", though `qualityTitle` shows both as "System".
int readingVoiceListQualityOrder(std::string_view quality) {
    if (quality == "natural") return 4;
    if (quality == "premium") return 3;
    if (quality == "enhanced") return 2;
    if (quality == "default") return 1;
    return 0;
}

ReadingVoiceList::Item readingVoiceListItem(const VoiceDescriptor& voice) {
    ReadingVoiceList::Item item;
    item.id = voice.id;
    item.name = readingVoiceListWithoutSuffix(voice.name);
    // A tag that cannot be parsed stands in for its own code, so the voice still gets a language
    // entry and can be filtered by it.
    item.languageCode = VoiceSelection::languageCode(voice.language).value_or(voice.language);
    item.languageName = VoiceLocale::languageName(item.languageCode).value_or(item.languageCode);
    item.localeName = VoiceLocale::localeNameOrTag(voice.language);
    item.quality = voice.quality;
    item.languageTag = voice.language;
    return item;
}

// `standardCompare` can return 0 for names that differ only in case, so the later keys settle the
// order. The id comes last and keeps the result independent of the input order for voices with
// distinct ids.
bool readingVoiceListBefore(const ReadingVoiceList::Item& a, const ReadingVoiceList::Item& b) {
    if (const int order = VoiceLocale::standardCompare(a.name, b.name); order != 0) return order < 0;
    if (const int order = VoiceLocale::standardCompare(a.localeName, b.localeName); order != 0) return order < 0;
    const int qualityA = readingVoiceListQualityOrder(a.quality);
    const int qualityB = readingVoiceListQualityOrder(b.quality);
    if (qualityA != qualityB) return qualityA > qualityB;
    return VoiceLocale::plainLess(a.id, b.id);
}

}  // namespace

std::string ReadingVoiceList::Item::qualityTitle() const {
    if (quality == "natural") return "Natural";
    if (quality == "premium") return "Premium";
    if (quality == "enhanced") return "Enhanced";
    return "System";
}

std::string ReadingVoiceList::Item::detail() const { return localeName + " \u00B7 " + qualityTitle(); }

std::string ReadingVoiceList::Item::title() const { return name + " (" + qualityTitle() + "), " + localeName; }

ReadingVoiceList::ReadingVoiceList(const std::vector<VoiceDescriptor>& voices,
                                   const std::set<NaturalVoicePack>& installed) {
    for (const VoiceDescriptor& voice : voices) {
        // Only the system voices are tested for novelty; the natural ones are added below without
        // it.
        if (!voice.novelty) items.push_back(readingVoiceListItem(voice));
    }
    for (const NaturalVoice& voice : NaturalVoiceCatalog::voices(installed)) {
        items.push_back(readingVoiceListItem(NaturalVoiceCatalog::descriptor(voice)));
    }
    std::stable_sort(items.begin(), items.end(), readingVoiceListBefore);

    std::map<std::string, std::string> namesByCode;
    // Several items share a code and overwrite each other here, which changes nothing: the
    // language name is derived from the code alone.
    for (const Item& item : items) namesByCode[item.languageCode] = item.languageName;
    for (const auto& [code, name] : namesByCode) languages.push_back(Language{code, name});
    std::stable_sort(languages.begin(), languages.end(), [](const Language& a, const Language& b) {
        if (const int order = VoiceLocale::standardCompare(a.name, b.name); order != 0) return order < 0;
        return VoiceLocale::plainLess(a.code, b.code);
    });
}

std::vector<ReadingVoiceList::Item> ReadingVoiceList::matching(std::string_view query,
                                                               const std::optional<std::string>& language) const {
    std::vector<std::string> words;
    const std::string key = VoiceSelection::normalized(query);
    // Splits the folded query at spaces: "ava united" gives "ava" and "united". Stepping past the
    // space ends the loop after the last word. A blank query leaves no words, and `all_of` then
    // accepts each item.
    for (std::size_t start = 0; start < key.size();) {
        const std::size_t space = key.find(' ', start);
        const std::size_t end = space == std::string::npos ? key.size() : space;
        words.push_back(key.substr(start, end - start));
        start = end + 1;
    }
    std::vector<Item> kept;
    for (const Item& item : items) {
        if (language && item.languageCode != *language) continue;
        // The fields are joined with spaces, so a word without spaces cannot match across two of
        // them. It may match inside a longer word, and the order of the query's words does not
        // matter.
        const std::string searched = VoiceSelection::normalized(item.name + " " + item.detail() + " " +
                                                                item.languageName + " " + item.languageTag + " " +
                                                                item.languageCode);
        const bool all = std::all_of(words.begin(), words.end(),
                                     [&](const std::string& word) { return searched.find(word) != std::string::npos; });
        if (all) kept.push_back(item);
    }
    return kept;
}

}  // namespace auren
