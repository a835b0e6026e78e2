#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenPocket/Voices/NaturalVoicePack.hpp"
#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"

namespace auren {

// The one searchable list of every voice that can read aloud: the system
// voices (novelty voices left out) and the natural voices of the installed
// packs, each with a clean name, its language and region in words and its
// quality, sorted by name, locale, quality and id; and the languages among
// them. A plain value: building it reads no files.
struct ReadingVoiceList {
    struct Item {
        std::string id;
        // The name without a " (Premium)", " (Enhanced)" or " (Natural)"
        // suffix, each removed once in that order.
        std::string name;
        // Lower-case ("en"), or the voice's tag as given when it has none.
        std::string languageCode;
        // In United States English ("English"), or the code.
        std::string languageName;
        // Language and region in United States English ("English (United
        // States)"), or the voice's tag as given.
        std::string localeName;
        std::string quality;
        std::string languageTag;

        // "Natural", "Premium", "Enhanced", else "System".
        std::string qualityTitle() const;
        // "<localeName> · <qualityTitle>".
        std::string detail() const;
        // "<name> (<qualityTitle>), <localeName>".
        std::string title() const;

        bool operator==(const Item&) const = default;
    };

    struct Language {
        std::string code;
        std::string name;

        bool operator==(const Language&) const = default;
    };

    std::vector<Item> items;
    // One per language code among the items, by name then code.
    std::vector<Language> languages;

    ReadingVoiceList() = default;
    ReadingVoiceList(const std::vector<VoiceDescriptor>& voices, const std::set<NaturalVoicePack>& installed);

    // The items, in list order, of `language` (the exact code) when one is
    // given, whose name, detail, language and tag hold every word of the
    // folded query somewhere; every item of the language for a blank query.
    std::vector<Item> matching(std::string_view query, const std::optional<std::string>& language) const;

    bool operator==(const ReadingVoiceList&) const = default;
};

}  // namespace auren
