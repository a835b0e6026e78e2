/*
 * Compares the names, numbers, weekdays and months of a text with those of its edited copy and
 * gives a reason to refuse the copy when they differ. A regex cuts each text into words and digit
 * runs, and those that count become facts with plain string values, so that "three" and "3" can
 * compare equal. The original alone decides which words are names, and that set then picks the
 * name facts in both texts. The two value lists are compared in order first, and without order
 * only to choose the message. The regex and the word tables are built on first use and not changed
 * afterwards.
 */
#include "AurenCore/TextRepair/TidyFacts.hpp"

#include <algorithm>
#include <map>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"

namespace auren::TidyFacts {

namespace {

// One word or digit run of a text, with whether a sentence starts at it.
struct FactToken {
    std::string text;
    bool number = false;
    bool startsSentence = false;
};

// Marks after which the next word opens a sentence.
bool endsSentence(char32_t c) {
    switch (c) {
        case U'.':
        case U'!':
        case U'?':
        case U'\u2026':
        case U':':
        case U';':
        case U'\n':
        case U'\r':
        case U'\u2028':
        case U'\u2029': return true;
        default: return false;
    }
}

std::vector<FactToken> factTokens(std::string_view text) {
    // Group 1 is a word and group 2 a digit run. A word may hold digits after its first letter, so
    // "B12" is one word and yields no number. A separator joins digits only when a digit follows
    // it, so the full stop in "at 10." stays outside the run and can still open a sentence.
    static const UnicodeRegex pattern(
        "(\\p{L}[\\p{L}\\p{M}\\p{N}]*(?:['\u2019][\\p{L}\\p{M}]+)*)|(\\p{Nd}+(?:[.,\u00A0\u202F]\\p{Nd}+)*)");
    std::vector<FactToken> tokens;
    std::size_t previousEnd = 0;
    for (const auto& match : pattern.matches(text)) {
        const std::size_t start = match.utf8Range().location.value;
        const std::string_view gap = text.substr(previousEnd, start - previousEnd);
        // Only the text between two tokens is searched, so the full stop inside "2.500" opens
        // nothing. The first token has no predecessor and always opens.
        const bool opens = tokens.empty() || Scalars::any(gap, endsSentence);
        tokens.push_back(FactToken{match.text(), match.group(2).has_value(), opens});
        previousEnd = start + match.utf8Range().length;
    }
    return tokens;
}

bool capitalised(std::string_view word) {
    const auto first = Unicode::firstScalar(word);
    return first && Unicode::isUppercase(*first);
}

// "I" and its contractions ("I'm", "I'll").
bool isFirstPerson(const std::string& lower) {
    return lower == "i" || lower.starts_with("i'") || lower.starts_with("i\u2019");
}

// The value of a digit run: groups of three after the first joined, other
// groups apart; leading zeros dropped.
std::vector<std::string> numberValues(std::string_view run) {
    std::vector<std::string> groups;
    std::string group;
    for (std::size_t i = 0; i < run.size();) {
        const auto scalar = Scalars::at(run, i);
        if (Unicode::isDecimalDigit(scalar.value)) {
            // Other scripts' digits stay as written.
            group += run.substr(i, scalar.length);
        } else {
            groups.push_back(std::move(group));
            // A moved-from string has an unspecified value, so it is emptied before the next group
            // is collected.
            group.clear();
        }
        i += scalar.length;
    }
    groups.push_back(std::move(group));
    // The first group may be short but each later one needs exactly three: "12,500" joins to
    // 12500, while "10.30" stays 10 and 30.
    const bool thousands = groups.size() > 1 && groups.front().size() <= 3 &&
                           std::all_of(groups.begin() + 1, groups.end(),
                                       [](const std::string& g) { return g.size() == 3; });
    if (thousands) {
        std::string joined;
        for (const auto& g : groups) joined += g;
        groups = {joined};
    }
    // Zeros are dropped only after joining; the other way round, the "050" of "1,050" would shrink
    // to "50" and the value would be lost. "007" becomes "7", and a group of zeros alone becomes
    // "0" instead of an empty string.
    for (auto& g : groups) {
        const auto first = g.find_first_not_of('0');
        if (!g.empty()) g = first == std::string::npos ? "0" : g.substr(first);
    }
    return groups;
}

// Weekdays and months by their lower-cased spelling, to the fact they stand
// for.
const std::map<std::string, std::string>& calendarWords() {
    static const std::map<std::string, std::string> words = [] {
        // Each word stands for itself, so a day put into the other language is a different fact:
        // "monday" does not match "lundi".
        std::map<std::string, std::string> table;
        for (const char* day : {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday", "lundi",
                                "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche"}) {
            table[day] = day;
        }
        for (const char* month : {"january", "february", "april", "june", "july", "august", "september", "october",
                                  "november", "december", "janvier", "mars", "avril", "mai", "juin", "juillet",
                                  "septembre", "octobre", "novembre"}) {
            table[month] = month;
        }
        // Both spellings share the unaccented value, so an edit that restores the accent changes
        // no fact.
        table["f\u00e9vrier"] = table["fevrier"] = "fevrier";
        table["ao\u00fbt"] = table["aout"] = "aout";
        table["d\u00e9cembre"] = table["decembre"] = "decembre";
        return table;
    }();
    return words;
}

// Number words by their lower-cased spelling, to their value in digits.
const std::map<std::string, std::string>& numberWords() {
    static const std::map<std::string, std::string> words = [] {
        std::map<std::string, std::string> table;
        const std::pair<const char*, int> numbers[] = {
            {"two", 2},        {"three", 3},     {"four", 4},     {"five", 5},       {"six", 6},
            {"seven", 7},      {"eight", 8},     {"nine", 9},     {"ten", 10},       {"eleven", 11},
            {"twelve", 12},    {"thirteen", 13}, {"fourteen", 14}, {"fifteen", 15},  {"sixteen", 16},
            {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19}, {"twenty", 20},   {"thirty", 30},
            {"forty", 40},     {"fifty", 50},    {"sixty", 60},   {"seventy", 70},   {"eighty", 80},
            {"ninety", 90},    {"hundred", 100}, {"thousand", 1000}, {"million", 1000000}, {"deux", 2},
            {"trois", 3},      {"quatre", 4},    {"cinq", 5},     {"sept", 7},       {"huit", 8},
            {"neuf", 9},       {"dix", 10},      {"onze", 11},    {"douze", 12},     {"treize", 13},
            {"quatorze", 14},  {"quinze", 15},   {"seize", 16},   {"vingt", 20},     {"trente", 30},
            {"quarante", 40},  {"cinquante", 50}, {"soixante", 60}, {"cent", 100},   {"mille", 1000},
        };
        // Values are stored as decimal text because they are compared directly with the strings
        // numberValues returns.
        for (const auto& [word, value] : numbers) table[word] = std::to_string(value);
        return table;
    }();
    return words;
}

// A fact with the index of its token, which facts() uses to measure the distance between repeats
// in tokens, not bytes.
struct PlacedFact {
    Fact fact;
    std::size_t position = 0;
};

// The values of the digit facts of `facts`.
std::set<std::string> digitValues(const std::vector<Fact>& facts) {
    std::set<std::string> values;
    for (const auto& fact : facts) {
        if (fact.kind == Fact::Kind::digits) values.insert(fact.value);
    }
    return values;
}

// The values of `facts` that count against a text whose digit facts have
// `otherDigits`: a number word only where the other text writes its value
// in digits.
std::vector<std::string> counted(const std::vector<Fact>& facts, const std::set<std::string>& otherDigits) {
    std::vector<std::string> values;
    for (const auto& fact : facts) {
        if (fact.kind != Fact::Kind::numberWord || otherDigits.contains(fact.value)) values.push_back(fact.value);
    }
    return values;
}

}  // namespace

std::set<std::string> names(std::string_view text) {
    std::set<std::string> found;
    for (const auto& token : factTokens(text)) {
        // The capital of a word that opens a sentence proves nothing, so it is passed over here.
        // One capital in mid-sentence is enough to make the word a name, and facts() then counts
        // it at sentence starts too.
        if (token.number || token.startsSentence || !capitalised(token.text)) continue;
        std::string lower = Unicode::lowercased(token.text);
        if (!isFirstPerson(lower)) found.insert(std::move(lower));
    }
    return found;
}

std::vector<Fact> facts(std::string_view text, const std::set<std::string>& names) {
    std::vector<PlacedFact> placed;
    const auto tokens = factTokens(text);
    for (std::size_t position = 0; position < tokens.size(); ++position) {
        const auto& token = tokens[position];
        if (token.number) {
            for (auto& value : numberValues(token.text)) {
                // All values from one digit run share its position, so "3,5" gives two facts at
                // the same index.
                placed.push_back(PlacedFact{Fact{std::move(value), Fact::Kind::digits}, position});
            }
            continue;
        }
        const std::string lower = Unicode::lowercased(token.text);
        // The calendar is looked up before the names, so "Friday" and "friday" give the same fact
        // whether or not the original's names include it.
        if (const auto day = calendarWords().find(lower); day != calendarWords().end()) {
            placed.push_back(PlacedFact{Fact{day->second, Fact::Kind::word}, position});
        } else if (const auto number = numberWords().find(lower); number != numberWords().end()) {
            placed.push_back(PlacedFact{Fact{number->second, Fact::Kind::numberWord}, position});
        } else if (capitalised(token.text) && names.contains(lower)) {
            placed.push_back(PlacedFact{Fact{lower, Fact::Kind::word}, position});
        }
    }
    std::vector<Fact> result;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // The comparison is with the previous placed fact even if that one was itself dropped, so
        // a chain at tokens 0, 4 and 8 shrinks to one fact. A different fact in between ends the
        // chain: Friday, Monday, Friday stays three.
        const bool repeat = i > 0 && placed[i].fact.value == placed[i - 1].fact.value &&
                            placed[i].position - placed[i - 1].position <= 4;
        if (!repeat) result.push_back(placed[i].fact);
    }
    return result;
}

std::optional<std::string> refusal(std::string_view original, std::string_view edited) {
    // The edited text is read with the original's names, so a capitalised word that only the edit
    // has is not counted here.
    const auto written = names(original);
    const auto originalFacts = facts(original, written);
    const auto editedFacts = facts(edited, written);
    // Each side is filtered by the other side's digits. For "three" edited to "3", the word counts
    // because the edit has the digits 3, digits always count, and both lists are ["3"]. If both
    // texts say "three", neither list holds it.
    const auto before = counted(originalFacts, digitValues(editedFacts));
    const auto after = counted(editedFacts, digitValues(originalFacts));
    if (before == after) return std::nullopt;
    const auto added = std::string("the model added words that were not said");
    // A multiset keeps duplicates apart: each edited fact uses up one equal original fact, so two
    // mentions reduced to one leave one unmatched.
    std::multiset<std::string> unmatched(before.begin(), before.end());
    for (const auto& fact : after) {
        const auto found = unmatched.find(fact);
        // An addition is reported ahead of an omission: Monday changed to Tuesday is both, and
        // returns here.
        if (found == unmatched.end()) return added;
        unmatched.erase(found);
    }
    if (!unmatched.empty()) return std::string("the model left out too many words");
    // Reached when both lists hold the same values in a different order, such as two days swapped.
    return added;
}

}  // namespace auren::TidyFacts
