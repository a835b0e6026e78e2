/*
 * Turns written notation such as units, paths, ports and arrows into words to be read aloud, in
 * English or French. The language selects a vocabulary, which supplies the connecting words and
 * two replacement tables, while the fixed patterns serve both languages. The rules run one after
 * another over the whole text, each on the result of the one before, so their order is part of the
 * behaviour. An optional normaliser gets the result last; for any other language the text comes
 * back unchanged and the normaliser is not run.
 */
#include "AurenSynthesis/NaturalSpeech/SpokenForm.hpp"

#include <algorithm>

#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"
#include "AurenSynthesis/NaturalSpeech/SpokenFormPattern.hpp"
#include "AurenSynthesis/NaturalSpeech/SpokenFormNormalizer.hpp"

namespace auren::SpokenForm {

// The strings fill the fields of Words by position, so their order must follow the declaration
// there. Table order matters too, as each entry is replaced throughout the text before the next:
// "MB/s" has to precede "MB", which would otherwise match in "5 MB/s" and leave "/s" behind.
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

// Same positional layout as the English table, with the same need to keep "Mo/s" before "Mo" and
// "MB/s" before "MB".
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

// Only the first two characters count after lowercasing, so "en-GB" and "EN" both select English.
// A shorter or empty code matches neither language.
std::optional<Words> words(std::string_view language) {
    const std::string lowered = Unicode::lowercased(language);
    const std::string_view prefix = std::string_view(lowered).substr(0, 2);
    if (prefix == "en") return english();
    if (prefix == "fr") return french();
    return std::nullopt;
}

namespace {

// The fixed patterns of the rules, compiled once for the process.
struct SpokenFormFixedPatterns {
    // The host lands in group 1 when a scheme is present and in group 2 when not. Without a
    // scheme, at least two dots and a following slash are required, so that ordinary dotted words
    // are not taken for hosts. The closing lookbehind leaves sentence punctuation outside the
    // match.
    SpokenFormPattern webAddress{
        R"re((?:[a-z][a-z0-9+.-]*://)((?:[\p{L}\p{N}-]+\.)+[\p{L}]{2,})(?::\d+)?(?:/[^\s)\]]*)?(?<![.,;:!?]))re"
        R"re(|(?<![\p{L}\p{N}/.])((?:[\p{L}\p{N}-]+\.){2,}[\p{L}]{2,})/[^\s)\]]*(?<![.,;:!?]))re",
        true};
    // A path either starts with a slash, optionally after "~", "." or "..", or has at least two
    // inner slashes. "src/net/io.cpp" therefore matches, while "input/output" is left for the
    // slashed rule.
    SpokenFormPattern path{
        R"re((?<![\p{L}\p{N}])((?:~|\.{1,2})?/[^\s/]+(?:/[^\s/]+)*/?|[^\s/()]+(?:/[^\s/()]+){2,}/?)(?<![.,;:!?]))re",
        false};
    SpokenFormPattern identifier{R"re((?<![\p{L}\p{N}])[\p{L}\p{N}]+(?:_[\p{L}\p{N}]+)+)re", false};
    // Only the first digit after the dash is captured; the rest of the number stays in the text
    // behind the match. Plain hyphens are not treated as ranges.
    SpokenFormPattern range{R"re((\p{Nd}[\p{Nd}.,]*)\s?[\u2013\u2014]\s?(\p{Nd}))re", false};
    // The letter before the colon keeps clock times such as "12:30" out, and the lookahead refuses
    // a number of more than five digits instead of cutting it.
    SpokenFormPattern namedPort{R"re((\p{L}):(\p{Nd}{2,5})(?!\p{N}))re", false};
    SpokenFormPattern barePort{R"re((^|[\s(\[])[:](\p{Nd}{2,5})(?!\p{N}))re", false};
    // The "v" is outside the groups and so is dropped. The lookaheads refuse a longer series:
    // "1.2.3.4.5" is left whole instead of being read in part.
    SpokenFormPattern version{
        R"re((?<![\p{L}\p{N}.])v?(\p{Nd}+)\.(\p{Nd}{1,3})\.(\p{Nd}{1,3})(?:\.(\p{Nd}{1,3}))?(?![\p{N}.]\p{N})(?!\p{N}))re",
        false};
    SpokenFormPattern slashed{R"re(([\p{L}\p{N}][\p{L}\p{N}-]*)/([\p{L}\p{N}]))re", false};
    SpokenFormPattern sectionSign{R"re(\u00A7\s?)re", false};
    SpokenFormPattern approximately{R"re((?:~|\u2248)\s?(?=\p{Nd}))re", false};
    SpokenFormPattern numberSign{R"re(#(?=\p{Nd}))re", false};
    SpokenFormPattern ampersand{R"re(\s*&\s*)re", false};
    SpokenFormPattern plusMinus{R"re(\s*\u00B1\s*)re", false};
    SpokenFormPattern times{R"re((\p{Nd})\s?\u00D7\s?(\p{Nd}))re", false};
    SpokenFormPattern arrow{R"re(\s*(\u2192|\u21D2|\u27F6|\u21C4|\u2194|\u27F7|\u2190)\s*)re", false};
    // The extension cut off a path's last name.
    SpokenFormPattern extension{R"re(\.[A-Za-z][A-Za-z0-9]{0,4}$)re", false};
};

const SpokenFormFixedPatterns& spokenFormFixed() {
    static const SpokenFormFixedPatterns patterns;
    return patterns;
}

// The closing boundary is added only when the written form ends in a letter or number. It keeps
// "1080p" from matching inside "1080px"; a form such as "etc." already ends at its full stop.
std::string spokenFormAbbreviationPattern(const std::string& written) {
    std::string pattern = R"re((?<![\p{L}\p{N}]))re" + UnicodeRegex::escaped(written);
    const std::vector<std::string> characters = Graphemes::split(written);
    if (!characters.empty() && Characters::isLetterOrNumber(characters.back())) pattern += R"re((?![\p{L}\p{N}]))re";
    return pattern;
}

// The optional space is part of the match and the replacement brings its own, so "10MB" and "10
// MB" both become "10 megabytes". The final lookahead keeps "ms" from matching in "5 msec".
std::string spokenFormUnitPattern(const std::string& written) {
    return R"re((?<=\p{Nd})\s?)re" + UnicodeRegex::escaped(written) + R"re((?![\p{L}\p{N}]))re";
}

std::string spokenFormUnderscoresAsSpaces(std::string text) {
    for (char& c : text) {
        if (c == '_') c = ' ';
    }
    return text;
}

// The file or folder name of a path, without a short extension, with its
// underscores as spaces.
std::string spokenFormPathName(const std::string& path) {
    // The last non-empty segment wins, so a trailing slash does no harm: "src/net/http/" gives
    // "http". A path of slashes alone keeps its text.
    std::string name = path;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t slash = std::min(path.find('/', from), path.size());
        if (slash > from) name = path.substr(from, slash - from);
        from = slash + 1;
    }
    name = spokenFormFixed().extension.replacing(name, [](const std::vector<std::string>&) { return std::string(); });
    return spokenFormUnderscoresAsSpaces(std::move(name));
}

bool spokenFormAllNumeric(const std::string& text) {
    return Graphemes::all(text, Characters::isNumber);
}

std::size_t spokenFormForwardArrows(const std::string& text) {
    std::size_t count = 0;
    Graphemes::forEach(text, [&](std::size_t start, std::size_t end) {
        const std::string_view character = std::string_view(text).substr(start, end - start);
        if (character == "\u2192" || character == "\u21D2" || character == "\u27F6") ++count;
        return true;
    });
    return count;
}

// Two-way and backward arrows keep their own wording whether or not there is a chain.
std::string spokenFormArrowWord(const std::string& arrow, const Words& words, bool chain) {
    if (arrow == "\u21C4" || arrow == "\u2194" || arrow == "\u27F7") return words.toAndFrom;
    if (arrow == "\u2190") return words.from;
    return chain ? words.then : words.to;
}

}  // namespace

std::string rules(std::string_view input, const Words& words) {
    const SpokenFormFixedPatterns& fixed = spokenFormFixed();
    using Groups = std::vector<std::string>;
    std::string text(input);

    // 1. Abbreviations, in table order.
    for (const WrittenForm& entry : words.abbreviations) {
        // Running first protects entries that later rules would split: "and/or" would otherwise be
        // read with the word for the slash.
        const SpokenFormPattern pattern(spokenFormAbbreviationPattern(entry.written), false);
        text = pattern.replacing(text, [&](const Groups&) { return entry.spoken; });
    }
    // 2. Web addresses: the host alone.
    text = fixed.webAddress.replacing(text, [](const Groups& g) { return g[1].empty() ? g[2] : g[1]; });
    // 3. Paths: the last name only.
    text = fixed.path.replacing(text, [](const Groups& g) { return spokenFormPathName(g[1]); });
    // 4. Identifiers joined by underscores.
    text = fixed.identifier.replacing(text, [](const Groups& g) { return spokenFormUnderscoresAsSpaces(g[0]); });
    // 5. Units after a digit, in table order.
    for (const WrittenForm& entry : words.units) {
        // Units have to be replaced before the slashed rule, which would turn "10 km/h" into "10
        // km slash h".
        const SpokenFormPattern pattern(spokenFormUnitPattern(entry.written), false);
        text = pattern.replacing(text, [&](const Groups&) { return " " + entry.spoken; });
    }
    // 6. Number ranges.
    text = fixed.range.replacing(text, [&](const Groups& g) { return g[1] + " " + words.to + " " + g[2]; });
    // 7. Arrows: a chain of two or more forward arrows reads "then".
    const bool chain = spokenFormForwardArrows(text) >= 2;
    // The chain was counted beforehand because this replacement removes the arrows. "A → B" reads
    // "A to B", "A → B → C" reads "A then B then C"; the count covers the whole text, not one
    // sentence.
    text = fixed.arrow.replacing(
        text, [&](const Groups& g) { return " " + spokenFormArrowWord(g[1], words, chain) + " "; });
    // 8, 9. Ports after a name and alone.
    text = fixed.namedPort.replacing(text, [&](const Groups& g) { return g[1] + " " + words.port + " " + g[2]; });
    // The opening space or bracket was consumed by the match, so group 1 puts it back: "(:443)"
    // becomes "(port 443)". At the start of the text it is empty.
    text = fixed.barePort.replacing(text, [&](const Groups& g) { return g[1] + words.port + " " + g[2]; });
    // 10. Versions of three or four numbers.
    text = fixed.version.replacing(text, [&](const Groups& g) {
        // The fourth group is empty for a version of three numbers and is skipped, so no trailing
        // "point" is spoken: "v1.2.3" gives "1 point 2 point 3".
        std::string spoken;
        for (std::size_t i = 1; i <= 4 && i < g.size(); ++i) {
            if (g[i].empty()) continue;
            if (!spoken.empty()) spoken += " " + words.point + " ";
            spoken += g[i];
        }
        return spoken;
    });
    // 11. Slashed pairs, fractions and dates left alone.
    text = fixed.slashed.replacing(text, [&](const Groups& g) {
        // Both sides must be numeric to stay as written: "3/4" is kept, "input/output" becomes
        // "input slash output". Group 2 holds only the first character after the slash.
        if (spokenFormAllNumeric(g[1]) && spokenFormAllNumeric(g[2])) return g[0];
        return g[1] + " " + words.slash + " " + g[2];
    });
    // 12 to 17. The signs.
    text = fixed.sectionSign.replacing(text, [&](const Groups&) { return words.section + " "; });
    // A tilde that begins a path such as "~/notes" is already gone by now, and the digit lookahead
    // leaves other tildes untouched.
    text = fixed.approximately.replacing(text, [&](const Groups&) { return words.about + " "; });
    text = fixed.numberSign.replacing(text, [&](const Groups&) { return words.number + " "; });
    text = fixed.ampersand.replacing(text, [&](const Groups&) { return " " + words.and_ + " "; });
    text = fixed.plusMinus.replacing(text, [&](const Groups&) { return " " + words.plusOrMinus + " "; });
    // One digit on each side is enough to anchor the match, so "1920×1080" becomes "1920 by 1080"
    // with the outer digits untouched.
    text = fixed.times.replacing(text, [&](const Groups& g) { return g[1] + " " + words.by + " " + g[2]; });
    return text;
}

std::string text(std::string_view text, std::string_view language, const SpokenFormNormalizer* normalizer) {
    const auto vocabulary = words(language);
    if (!vocabulary) return std::string(text);
    std::string result = rules(text, *vocabulary);
    // The normaliser receives the language as the caller gave it, not the two-letter prefix used
    // to choose the vocabulary.
    if (normalizer) result = normalizer->normalize(result, language);
    return result;
}

}  // namespace auren::SpokenForm
