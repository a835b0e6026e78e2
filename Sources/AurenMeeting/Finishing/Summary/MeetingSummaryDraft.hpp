#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace auren {

// A summary model's answer and, once cleaned, the result of a summary run.
// A model's answer is never used as it comes: `cleaned()` puts every field
// on one line, replaces speaker labels, drops list markers, title prefixes
// and trailing small words, bounds every length, drops repeated, refusing
// and empty list items, and refuses an answer whose title or summary cannot
// be used. Every cleaning function is static and pure.
//
// "Character" means a user-perceived character (a grapheme cluster); case is
// mapped one character at a time without a locale.
struct MeetingSummaryDraft {
    std::string title;
    std::string summary;
    std::vector<std::string> points;   // key points
    std::vector<std::string> actions;  // action items
    bool refused = false;              // the model says it cannot summarise

    bool operator==(const MeetingSummaryDraft&) const = default;

    // Why an answer cannot be used, as one sentence for the user.
    struct Problem {
        std::string message;

        static constexpr std::string_view declined = "The model declined to summarize the meeting.";
        static constexpr std::string_view noTitle = "The model gave no usable title.";
        static constexpr std::string_view noSummary = "The model gave no summary.";

        bool operator==(const Problem&) const = default;
    };

    // The cleaned draft, or why the answer cannot be used.
    using Cleaning = std::variant<MeetingSummaryDraft, Problem>;

    static constexpr std::size_t maximumTitleWords = 8;
    static constexpr std::size_t maximumTitleCharacters = 60;
    static constexpr std::size_t maximumSummaryCharacters = 320;
    static constexpr std::size_t maximumItems = 5;
    // The most characters of one list item before its "…".
    static constexpr std::size_t maximumItemCharacters = 200;

    // How a refusal opens, compared with the text lower-cased, trimmed and
    // with its right single quotation marks made apostrophes.
    static constexpr std::array<std::string_view, 25> refusalOpenings{
        "i'm sorry",
        "i am sorry",
        "sorry,",
        "i apologize",
        "i cannot",
        "i can't",
        "i can not",
        "i'm unable",
        "i am unable",
        "i won't",
        "i will not",
        "as an ai",
        "as a language model",
        "i'm not able",
        "i am not able",
        "je suis d\xC3\xA9sol\xC3\xA9",  // je suis désolé
        "d\xC3\xA9sol\xC3\xA9",          // désolé
        "je ne peux pas",
        "en tant qu'ia",
        "je ne suis pas en mesure",
        "\xE6\x8A\xB1\xE6\xAD\x89",                          // 抱歉
        "\xE5\xAF\xB9\xE4\xB8\x8D\xE8\xB5\xB7",              // 对不起
        "\xE6\x97\xA0\xE6\xB3\x95",                          // 无法
        "\xE7\x94\xB3\xE3\x81\x97\xE8\xA8\xB3",              // 申し訳
        "\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93",  // できません
    };

    // The lower-case words that may not end a title.
    static constexpr std::array<std::string_view, 33> danglingWords{
        "and", "or",  "of",  "the", "a",    "an",  "to",   "for",  "with",  "on",     "in",
        "at",  "about", "from", "by", "&",  "et",  "ou",   "de",   "du",    "des",    "la",
        "le",  "les", "un",  "une", "pour", "avec", "sur", "\xC3\xA0" /* à */, "au", "aux", "en",
    };

    // The answer cleaned, or the first problem met: a refusing title, a
    // refusing summary, no usable title, no summary (also a summary of the
    // title's words again, which says nothing more). The answer's own
    // `refused` is not read; the result's is false.
    Cleaning cleaned() const;

    // On a cleaned draft: "no usable title" when the title is only one of
    // `names` (the people and speakers of the meeting), which names no topic.
    std::optional<Problem> titleIsOnlyAName(const std::vector<std::string>& names) const;

    // Whether two texts have the same words in the same order, at least one,
    // ignoring case, punctuation and spacing.
    static bool sameWords(std::string_view a, std::string_view b);

    // The title on one line without its "Title:" label, quotes, "Meeting
    // about" prefixes and trailing small words, at most 8 words and 60
    // characters, its first character upper-case; none when nothing usable
    // remains, or only words that stand in for a title ("Meeting Title").
    static std::optional<std::string> cleanTitle(std::string_view text);

    // The summary on one line without a leading part label of the notes
    // ("Part 1:"), its first two sentences when it has three or more, at
    // most 320 whole-word characters and a "…"; possibly empty.
    static std::string cleanSummary(std::string_view text);

    // The items on one line each, without list markers and item numbers,
    // at most 200 whole-word characters and a "…", empty ones and repeats
    // (ignoring case) dropped, at most `limit` of them.
    static std::vector<std::string> cleanList(const std::vector<std::string>& items,
                                              std::size_t limit = std::numeric_limits<std::size_t>::max());

    // The text on one line (its line breaks, U+0085, U+2028 and U+2029
    // included, joined with single spaces, blank lines dropped), a leading
    // "Speaker 2" or "Unknown speaker" made "Someone" and later ones
    // "someone".
    static std::string oneLine(std::string_view text);

    // The text itself when it has at most `toCharacters` characters; else
    // its first ones, cut at the last space when that lies in the second
    // half, without white space or punctuation such as ".,;:-–—" at either
    // end.
    static std::string cut(std::string_view text, std::size_t toCharacters);

    // Whether a list item says something: two words or more, or one word
    // of at least 2 letters and numbers in a script written without spaces
    // (Thai, Lao, Myanmar, Khmer, kana, CJK ideographs).
    static bool saysSomething(std::string_view text);

    // Whether the text opens with one of the refusal openings.
    static bool isRefusal(std::string_view text);

    // Whether a key point repeats an action item: the smaller of their sets
    // of words longer than 2 characters has at least 2 words, and at least
    // 80 % of them are in the other. The cleaning also asks it of a point
    // and the summary or an earlier point, and of an action and an earlier
    // action.
    static bool repeats(std::string_view point, std::string_view action);
};

}  // namespace auren
