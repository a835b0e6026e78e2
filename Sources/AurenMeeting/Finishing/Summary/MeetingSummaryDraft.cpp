#include "AurenMeeting/Finishing/Summary/MeetingSummaryDraft.hpp"

#include <algorithm>
#include <set>

#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeProperties.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"

// Cleaning a summary model's answer: one line, speaker labels, titles,
// summaries, list items, refusals and repeats.

namespace auren {

namespace {

constexpr std::string_view draftEllipsis = "\xE2\x80\xA6";  // …

// Whether `text` starts with `prefix` byte for byte.
bool draftStartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The text after a match of `pattern` at its very beginning; the text
// itself when there is none.
std::string draftWithoutLeading(const UnicodeRegex& pattern, const std::string& text) {
    const auto match = pattern.firstMatch(text);
    if (!match || match->utf8Range().location.value != 0) return text;
    return text.substr(match->utf8Range().length);
}

// The text's pieces between spaces (U+0020), none empty.
std::vector<std::string> draftWordsAtSpaces(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t space = std::min(text.find(' ', at), text.size());
        if (space > at) words.emplace_back(text.substr(at, space - at));
        at = space + 1;
    }
    return words;
}

// A text of more than `limit` characters as its first `limit` characters
// without their last (possibly broken) word, and "…"; the text itself when
// it is short enough.
std::string draftBounded(std::string text, std::size_t limit) {
    if (Graphemes::count(text) <= limit) return text;
    std::vector<std::string> words = draftWordsAtSpaces(Graphemes::prefix(text, limit));
    if (words.size() > 1) words.pop_back();
    return joined(words, " ") + std::string(draftEllipsis);
}

// The comparison form of a text: lower-cased and canonically composed, so
// that texts equal as the user sees them compare equal.
std::string draftKey(std::string_view text) { return Unicode::nfc(Unicode::lowercased(text)); }

bool draftIsDashOrStop(char32_t c) {
    return c == U'.' || c == U',' || c == U';' || c == U':' || c == U'\u2013' || c == U'\u2014' || c == U'-';
}

// White space, line breaks and the stops and dashes a title loses at its ends.
bool draftIsTitleEdge(char32_t c) { return Unicode::isWhitespaceOrNewline(c) || draftIsDashOrStop(c); }

// White space, line breaks and the quotes and marks a title loses at its ends.
bool draftIsTitleQuote(char32_t c) {
    switch (c) {
        case U'"': case U'\'': case U'\u201C': case U'\u201D': case U'\u2018': case U'\u2019':
        case U'\u00AB': case U'\u00BB': case U'*': case U'`': case U'#':
            return true;
        default:
            return Unicode::isWhitespaceOrNewline(c);
    }
}

// White space (not line breaks) and the stops and dashes a cut text loses
// at its ends, the ideographic ones included.
bool draftIsCutEdge(char32_t c) {
    return Unicode::isWhitespace(c) || draftIsDashOrStop(c) || c == U'\u3001' || c == U'\uFF0C' || c == U'\u3002';
}

bool draftIsDanglingKey(std::string_view key) {
    return std::find(MeetingSummaryDraft::danglingWords.begin(), MeetingSummaryDraft::danglingWords.end(), key) !=
           MeetingSummaryDraft::danglingWords.end();
}

// Whether a title's word may not end it. Its lower-cased form is compared
// trimmed of punctuation ("for," is "for") and, as the ampersand is itself
// punctuation, also trimmed of every punctuation mark but the ampersand.
bool draftIsDangling(std::string_view word) {
    const std::string lower = Unicode::lowercased(word);
    const std::string bare = Unicode::nfc(Unicode::trimmed(lower, &Unicode::isPunctuation));
    if (draftIsDanglingKey(bare)) return true;
    const std::string keptAmpersand =
        Unicode::trimmed(lower, [](char32_t c) { return c != U'&' && Unicode::isPunctuation(c); });
    return draftIsDanglingKey(Unicode::nfc(keptAmpersand));
}

// The words of a text for the repeat test: its lower-cased pieces between
// characters that are neither letters nor numbers, longer than 2 characters.
// All the words of a text in order, lower-cased and composed: its runs of
// letters and numbers.
std::vector<std::string> draftWordSequence(std::string_view text) {
    std::vector<std::string> words;
    std::string piece;
    const std::string lower = Unicode::lowercased(text);
    Graphemes::forEach(lower, [&](std::size_t start, std::size_t end) {
        const std::string_view character = std::string_view(lower).substr(start, end - start);
        if (Characters::isLetterOrNumber(character)) {
            piece += character;
        } else if (!piece.empty()) {
            words.push_back(Unicode::nfc(piece));
            piece.clear();
        }
        return true;
    });
    if (!piece.empty()) words.push_back(Unicode::nfc(piece));
    return words;
}

std::set<std::string> draftWordSet(std::string_view text) {
    std::set<std::string> words;
    std::string piece;
    std::size_t pieceCharacters = 0;
    const auto close = [&] {
        if (pieceCharacters > 2) words.insert(Unicode::nfc(piece));
        piece.clear();
        pieceCharacters = 0;
    };
    const std::string lower = Unicode::lowercased(text);
    Graphemes::forEach(lower, [&](std::size_t start, std::size_t end) {
        const std::string_view character = std::string_view(lower).substr(start, end - start);
        if (Characters::isLetterOrNumber(character)) {
            piece += character;
            ++pieceCharacters;
        } else {
            close();
        }
        return true;
    });
    close();
    return words;
}

bool draftIsListMarker(std::string_view character) {
    return character == "-" || character == "\xE2\x80\xA2" /* • */ || character == "*" ||
           character == "\xC2\xB7" /* · */ || character == "\xE2\x80\x93" /* – */ ||
           character == "\xE2\x80\x94" /* — */;
}

// A list cleaned, then its items that say nothing or refuse dropped.
std::vector<std::string> draftItemsThatSaySomething(const std::vector<std::string>& items) {
    std::vector<std::string> kept;
    for (std::string& item : MeetingSummaryDraft::cleanList(items)) {
        if (MeetingSummaryDraft::saysSomething(item) && !MeetingSummaryDraft::isRefusal(item)) {
            kept.push_back(std::move(item));
        }
    }
    return kept;
}

}  // namespace

bool MeetingSummaryDraft::isRefusal(std::string_view text) {
    std::string normal = Unicode::trimmedWhitespace(Unicode::lowercased(text));
    std::string apostrophes;
    apostrophes.reserve(normal.size());
    for (std::size_t at = 0; at < normal.size(); ++at) {
        if (draftStartsWith(std::string_view(normal).substr(at), "\xE2\x80\x99")) {  // ’
            apostrophes += '\'';
            at += 2;
        } else {
            apostrophes += normal[at];
        }
    }
    const std::string composed = Unicode::nfc(apostrophes);
    return std::any_of(refusalOpenings.begin(), refusalOpenings.end(),
                       [&](std::string_view opening) { return draftStartsWith(composed, opening); });
}

std::string MeetingSummaryDraft::oneLine(std::string_view text) {
    std::vector<std::string> lines(1);
    Graphemes::forEach(text, [&](std::size_t start, std::size_t end) {
        const std::string_view character = text.substr(start, end - start);
        if (Characters::isLineBreak(character)) {
            if (!lines.back().empty()) lines.emplace_back();
        } else {
            lines.back() += character;
        }
        return true;
    });
    if (lines.back().empty()) lines.pop_back();
    std::string joined;
    for (const std::string& line : lines) {
        if (!joined.empty()) joined += ' ';
        joined += line;
    }

    static const UnicodeRegex leadingLabel(R"(^(?i:speaker\s+\d+|unknown\s+speaker)\b)");
    static const UnicodeRegex label(R"(\b(?i:speaker\s+\d+|unknown\s+speaker)\b)");
    const std::string rest = draftWithoutLeading(leadingLabel, joined);
    if (rest.size() != joined.size()) joined = "Someone" + rest;
    return label.replacingMatches(joined, "someone");
}

std::string MeetingSummaryDraft::cut(std::string_view text, std::size_t toCharacters) {
    if (Graphemes::count(text) <= toCharacters) return std::string(text);
    const std::vector<std::string> characters = Graphemes::split(Graphemes::prefix(text, toCharacters));
    std::size_t kept = characters.size();
    for (std::size_t i = characters.size(); i-- > 0;) {
        if (characters[i] == " ") {
            if (i >= toCharacters / 2) kept = i;
            break;
        }
    }
    std::string head;
    for (std::size_t i = 0; i < kept; ++i) head += characters[i];
    return Unicode::trimmed(head, &draftIsCutEdge);
}

std::string MeetingSummaryDraft::cleanSummary(std::string_view text) {
    // The label of a part of the notes a summary is written from ("Part 1:")
    // says nothing of the meeting, and a summary that begins with it reads as
    // that part's alone: it is dropped.
    static const UnicodeRegex partLabel(R"(^(?i:part)\s+\d+\s*:\s*)");
    // A summary of white space alone is no summary: its ends are trimmed.
    std::string line = draftWithoutLeading(partLabel, Unicode::trimmedWhitespace(oneLine(text)));
    const std::vector<std::string> sentences = MeetingSummarizer::sentences(line);
    if (sentences.size() >= 3) line = sentences[0] + " " + sentences[1];
    return draftBounded(std::move(line), maximumSummaryCharacters);
}

std::optional<std::string> MeetingSummaryDraft::cleanTitle(std::string_view text) {
    static const UnicodeRegex titleLabel(R"(^(?i:title)\s*:\s*)");
    static const std::array<UnicodeRegex, 4> prefixes{
        UnicodeRegex(R"(^(?i:(?:a\s+|the\s+)?meeting\s+(?:about|on|regarding|re|to\s+discuss|for|of)\s+))"),
        UnicodeRegex("^(?i:meeting\\s*[:\\-\xE2\x80\x93\xE2\x80\x94]\\s*)"),
        UnicodeRegex("^(?i:(?:la\\s+|une\\s+)?r\xC3\xA9union\\s+(?:sur|\xC3\xA0\\s+propos\\s+de|au\\s+sujet\\s+de|de|"
                     "du|des|pour)\\s+)"),
        UnicodeRegex("^(?i:r\xC3\xA9union\\s*[:\\-\xE2\x80\x93\xE2\x80\x94]\\s*)"),
    };

    std::string title = draftWithoutLeading(titleLabel, oneLine(text));
    title = Unicode::trimmed(title, &draftIsTitleQuote);
    for (const UnicodeRegex& prefix : prefixes) title = draftWithoutLeading(prefix, title);
    title = Unicode::trimmed(title, &draftIsTitleEdge);

    std::vector<std::string> words = draftWordsAtSpaces(title);
    if (words.size() > maximumTitleWords) words.resize(maximumTitleWords);
    while (!words.empty() && draftIsDangling(words.back())) words.pop_back();
    title = Unicode::trimmed(joined(words, " "), &draftIsTitleEdge);

    if (title.empty()) return std::nullopt;
    const std::string key = draftKey(title);
    if (key == "meeting" || key == "r\xC3\xA9union" || key == "untitled") return std::nullopt;
    // Nothing but words that stand in for a title ("Meeting Title",
    // "Meeting summary", "Untitled meeting") names nothing either.
    static const std::set<std::string> placeholders{"meeting", "r\xC3\xA9union", "untitled", "title",
                                                    "titre",   "summary",          "r\xC3\xA9sum\xC3\xA9"};
    const std::vector<std::string> titleWords = draftWordSequence(title);
    if (std::all_of(titleWords.begin(), titleWords.end(),
                    [](const std::string& word) { return placeholders.contains(word); }))
        return std::nullopt;

    const std::string first = Graphemes::prefix(title, 1);
    title = Unicode::uppercased(first) + title.substr(first.size());
    title = cut(title, maximumTitleCharacters);
    if (title.empty()) return std::nullopt;
    return title;
}

std::vector<std::string> MeetingSummaryDraft::cleanList(const std::vector<std::string>& items, std::size_t limit) {
    static const UnicodeRegex itemNumber(R"(^\d{1,2}[.)]\s+)");
    std::vector<std::string> result;
    std::set<std::string> taken;
    for (const std::string& raw : items) {
        if (result.size() >= limit) break;
        // An item's own leading white space does not hide its list marker.
        std::string item = Unicode::trimmed(oneLine(raw), &Unicode::isWhitespace);
        while (!item.empty()) {
            const std::string first = Graphemes::prefix(item, 1);
            if (!draftIsListMarker(first)) break;
            item = Unicode::trimmed(std::string_view(item).substr(first.size()), &Unicode::isWhitespace);
        }
        item = draftWithoutLeading(itemNumber, item);
        if (item.empty()) continue;
        item = draftBounded(std::move(item), maximumItemCharacters);
        if (!taken.insert(draftKey(item)).second) continue;
        result.push_back(std::move(item));
    }
    return result;
}

bool MeetingSummaryDraft::saysSomething(std::string_view text) {
    const std::vector<std::string> words = Graphemes::splitAtWhitespace(text);
    if (words.size() >= 2) return true;
    if (words.empty()) return false;
    const std::string letters = Graphemes::filtered(words.front(), &Characters::isLetterOrNumber);
    return Scalars::any(letters, &UnicodeProperties::isUnspacedScript) && Graphemes::count(letters) >= 2;
}

bool MeetingSummaryDraft::repeats(std::string_view point, std::string_view action) {
    const std::set<std::string> pointWords = draftWordSet(point);
    const std::set<std::string> actionWords = draftWordSet(action);
    const bool actionSmaller = actionWords.size() < pointWords.size();
    const std::set<std::string>& smaller = actionSmaller ? actionWords : pointWords;
    const std::set<std::string>& larger = actionSmaller ? pointWords : actionWords;
    if (smaller.size() < 2) return false;
    const auto shared = static_cast<std::size_t>(
        std::count_if(smaller.begin(), smaller.end(), [&](const std::string& word) { return larger.contains(word); }));
    // At least 0.8 times as many as the smaller set has.
    return shared * 5 >= smaller.size() * 4;
}

bool MeetingSummaryDraft::sameWords(std::string_view a, std::string_view b) {
    const std::vector<std::string> first = draftWordSequence(a);
    return !first.empty() && first == draftWordSequence(b);
}

std::optional<MeetingSummaryDraft::Problem> MeetingSummaryDraft::titleIsOnlyAName(
    const std::vector<std::string>& names) const {
    const bool named =
        std::any_of(names.begin(), names.end(), [&](const std::string& name) { return sameWords(title, name); });
    if (named) return Problem{std::string(Problem::noTitle)};
    return std::nullopt;
}

MeetingSummaryDraft::Cleaning MeetingSummaryDraft::cleaned() const {
    if (isRefusal(title)) return Problem{std::string(Problem::declined)};
    std::string cleanedSummary = cleanSummary(summary);
    if (isRefusal(cleanedSummary)) return Problem{std::string(Problem::declined)};
    std::optional<std::string> cleanedTitle = cleanTitle(title);
    if (!cleanedTitle) return Problem{std::string(Problem::noTitle)};
    if (cleanedSummary.empty()) return Problem{std::string(Problem::noSummary)};
    // The title again says nothing more of the meeting.
    if (sameWords(cleanedSummary, *cleanedTitle)) return Problem{std::string(Problem::noSummary)};

    // An item that repeats what the answer has already said says nothing
    // more: an action an earlier action, a point an action, an earlier
    // point or the summary (a small model's points are often the summary's
    // sentences again).
    const auto repeatsOneOf = [](const std::string& item, const std::vector<std::string>& others) {
        return std::any_of(others.begin(), others.end(), [&](const std::string& other) { return repeats(item, other); });
    };
    std::vector<std::string> keptActions;
    for (std::string& action : draftItemsThatSaySomething(actions)) {
        if (keptActions.size() == maximumItems) break;
        if (!repeatsOneOf(action, keptActions)) keptActions.push_back(std::move(action));
    }

    std::vector<std::string> keptPoints;
    for (std::string& point : draftItemsThatSaySomething(points)) {
        if (keptPoints.size() == maximumItems) break;
        const bool repeated = repeatsOneOf(point, keptActions) || repeatsOneOf(point, keptPoints) ||
                              repeats(point, cleanedSummary);
        if (!repeated) keptPoints.push_back(std::move(point));
    }

    return MeetingSummaryDraft{std::move(*cleanedTitle), std::move(cleanedSummary), std::move(keptPoints),
                               std::move(keptActions), false};
}

}  // namespace auren
