#include "AurenSynthesis/NaturalSpeech/SpokenForm.hpp"

#include "AurenCore/Text/Unicode.hpp"
#include "AurenSynthesis/NaturalSpeech/SpokenFormNormalizer.hpp"

namespace auren::SpokenForm {

const Words& english() {
    static const Words words{
        "to", "then", "to and from", "from", "port", "section", "slash", "point", "about", "and",
        "plus or minus", "by", "number",
        {
            {"e.g.", "for example"},
            {"i.e.", "that is"},
            {"etc.", "et cetera"},
            {"vs.", "versus"},
            {"TL;DR", "T L D R"},
            {"and/or", "and or"},
            {"24/7", "twenty-four seven"},
            {"H.264", "H two sixty-four"},
            {"H.265", "H two sixty-five"},
            {"H.266", "H two sixty-six"},
            {"480p", "four eighty p"},
            {"720p", "seven twenty p"},
            {"1080p", "ten eighty p"},
            {"1440p", "fourteen forty p"},
            {"2160p", "twenty-one sixty p"},
        },
        {
            {"Mbit/s", "megabits per second"},
            {"Mb/s", "megabits per second"},
            {"Mbps", "megabits per second"},
            {"kbit/s", "kilobits per second"},
            {"kbps", "kilobits per second"},
            {"Gbit/s", "gigabits per second"},
            {"Gbps", "gigabits per second"},
            {"MB/s", "megabytes per second"},
            {"GB/s", "gigabytes per second"},
            {"MP", "megapixel"},
            {"GB", "gigabytes"},
            {"MB", "megabytes"},
            {"KB", "kilobytes"},
            {"kB", "kilobytes"},
            {"fps", "frames per second"},
            {"ms", "milliseconds"},
            {"\u00B5s", "microseconds"},
            {"ns", "nanoseconds"},
            {"km/h", "kilometres per hour"},
            {"m/s", "metres per second"},
        },
    };
    return words;
}

const Words& french() {
    static const Words words{
        "\u00E0", "puis", "dans les deux sens avec", "depuis", "port", "section", "slash", "point", "environ",
        "et", "plus ou moins", "par", "num\u00E9ro",
        {
            {"p. ex.", "par exemple"},
            {"c.-\u00E0-d.", "c'est-\u00E0-dire"},
            {"etc.", "et cetera"},
        },
        {
            {"Mbit/s", "m\u00E9gabits par seconde"},
            {"Mb/s", "m\u00E9gabits par seconde"},
            {"Mbps", "m\u00E9gabits par seconde"},
            {"kbit/s", "kilobits par seconde"},
            {"Gbit/s", "gigabits par seconde"},
            {"Mo/s", "m\u00E9gaoctets par seconde"},
            {"MB/s", "m\u00E9gaoctets par seconde"},
            {"MP", "m\u00E9gapixels"},
            {"Go", "gigaoctets"},
            {"GB", "gigaoctets"},
            {"Mo", "m\u00E9gaoctets"},
            {"MB", "m\u00E9gaoctets"},
            {"Ko", "kilooctets"},
            {"To", "t\u00E9raoctets"},
            {"TB", "t\u00E9raoctets"},
            {"fps", "images par seconde"},
            {"ms", "millisecondes"},
            {"\u00B5s", "microsecondes"},
            {"km/h", "kilom\u00E8tres \u00E0 l'heure"},
            {"m/s", "m\u00E8tres par seconde"},
        },
    };
    return words;
}

std::optional<Words> words(std::string_view language) {
    const std::string lowered = Unicode::lowercased(language);
    const std::string_view prefix = std::string_view(lowered).substr(0, 2);
    if (prefix == "en") return english();
    if (prefix == "fr") return french();
    return std::nullopt;
}

std::string rules(std::string_view text, const Words& words) {
    static_cast<void>(words);
    return std::string(text);
}

std::string text(std::string_view text, std::string_view language, const SpokenFormNormalizer* normalizer) {
    const auto vocabulary = words(language);
    if (!vocabulary) return std::string(text);
    std::string result = rules(text, *vocabulary);
    if (normalizer) result = normalizer->normalize(result, language);
    return result;
}

}  // namespace auren::SpokenForm
