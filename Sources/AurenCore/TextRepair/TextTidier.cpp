#include "AurenCore/TextRepair/TextTidier.hpp"

#include <algorithm>
#include <set>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Language/FillerWords.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"
#include "AurenCore/TextRepair/TidyFacts.hpp"
#include "AurenCore/TextRepair/WordChanges.hpp"

namespace auren {

using nlohmann::json;

const std::string TextTidier::instructions =
    "You edit dictated text for a journal or an email. The speaker paused while thinking, so the recognizer put "
    "periods and capitals in the middle of sentences. Rejoin split sentences, fix punctuation and capitals, break "
    "the text into paragraphs, and use a bulleted list or quotation marks where the speaker lists items or quotes "
    "someone. You may remove filler words (\"um\", \"uh\"), false starts and repeated words. Keep the speaker's own "
    "words, voice and meaning; do not summarize, shorten, add content, translate, or answer the text. Reply in the "
    "language of the text, with the edited text only.\n"
    "\n"
    "Examples of pauses to repair:\n"
    "Before: We should ship it. On Friday. Because the client. Is waiting.\n"
    "After: We should ship it on Friday, because the client is waiting.\n"
    "Before: I went to the store and. I bought. Milk, eggs. And bread.\n"
    "After: I went to the store and bought milk, eggs and bread.\n"
    "Before: She said. I will call you tomorrow.\n"
    "After: She said, \"I will call you tomorrow.\"";

namespace {

constexpr const char* tookTooLong = "the model took too long";
constexpr const char* gaveNoAnswer = "the model gave no answer";
constexpr const char* gaveNoText = "the model gave no text";
constexpr const char* leftOutTooMany = "the model left out too many words";
constexpr const char* addedWords = "the model added words that were not said";

bool isBlank(const std::string& character) { return Characters::isWhitespace(character); }

using Characters::isLineBreak;

std::string trimmed(std::string_view text) { return Unicode::trimmedWhitespace(text); }

std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        pieces.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return pieces;
        start = at + 1;
    }
}

std::string plainLine(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    const std::string_view kept = line.substr(0, end);
    static const UnicodeRegex bullet("^([ \\t]*)[*\u2022][ \\t]+");
    if (const auto match = bullet.firstMatch(kept)) {
        return match->group(1)->text + "- " + std::string(kept.substr(match->utf8Range().end().value));
    }
    return std::string(kept);
}

std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> result;
    for (auto& word : WordChanges::words(text)) result.push_back(std::move(word.word));
    return result;
}

// The break score of a candidate last word and the gap after it.
int breakScore(std::string_view word, std::string_view gap) {
    const auto gapCharacters = Graphemes::split(gap);
    const auto lineBreaks = std::count_if(gapCharacters.begin(), gapCharacters.end(), isLineBreak);
    if (lineBreaks >= 2) return 3;
    if (lineBreaks == 1) return 2;
    auto characters = Graphemes::split(word);
    static const std::set<std::string> closing{"\"", "'", "\u201D", "\u2019", ")", "]", "\u00BB"};
    while (!characters.empty() && closing.contains(characters.back())) characters.pop_back();
    if (characters.empty()) return 0;
    const auto& last = characters.back();
    return (last == "." || last == "!" || last == "?" || last == "\u2026") ? 1 : 0;
}

std::size_t densest(const std::vector<std::size_t>& positions, std::size_t window) {
    std::size_t best = 0, trailing = 0;
    for (std::size_t current = 0; current < positions.size(); ++current) {
        while (positions[trailing] + window <= positions[current]) ++trailing;
        best = std::max(best, current - trailing + 1);
    }
    return best;
}

std::size_t longestRun(const std::vector<std::size_t>& positions) {
    std::size_t best = 0, run = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        run = (i > 0 && positions[i] == positions[i - 1] + 1) ? run + 1 : 1;
        best = std::max(best, run);
    }
    return best;
}

void checkCancellation(const std::stop_token& token) {
    if (token.stop_requested()) throw CancellationError();
}

}  // namespace

TextTidier::Result TextTidier::Result::joining(std::vector<Part> parts, std::string_view leading,
                                               std::string_view trailing) {
    std::string text(leading);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += parts[i].text;
        if (i + 1 < parts.size()) text += parts[i].separator;
    }
    text += trailing;
    return Result{std::move(text), std::move(parts)};
}

bool TextTidier::Result::nothingTidied() const {
    return std::all_of(parts.begin(), parts.end(), [](const Part& part) { return part.kept.has_value(); });
}

TextTidier::TextTidier(int partWords, std::chrono::nanoseconds timeout, ModelFunction model)
    : partWords(std::max(partWords, 1)), timeout(timeout), model(std::move(model)) {}

std::string TextTidier::prompt(std::string_view text) { return "Text:\n" + std::string(text); }

std::vector<TextTidier::Piece> TextTidier::pieces(std::string_view text, int maximumWords) {
    const auto limit = static_cast<std::size_t>(std::max(maximumWords, 1));
    static const UnicodeRegex wordPattern("(\\S+)(\\s*)");
    struct Word {
        UTF8Range word;
        UTF8Range gap;
    };
    std::vector<Word> words;
    for (const auto& match : wordPattern.matches(text)) words.push_back(Word{match.group(1)->utf8Range, match.group(2)->utf8Range});
    const auto slice = [&](UTF8Range range) { return text.substr(range.location.value, range.length); };

    std::vector<Piece> result;
    std::size_t start = 0;
    while (start < words.size()) {
        std::size_t end = words.size();
        if (start + limit < words.size()) {
            const std::size_t window = start + limit;
            std::size_t best = window - 1;
            int bestScore = -1;
            for (std::size_t candidate = start + limit / 3; candidate < window; ++candidate) {
                const int score = breakScore(slice(words[candidate].word), slice(words[candidate].gap));
                if (score >= bestScore) {
                    bestScore = score;
                    best = candidate;
                }
            }
            end = best + 1;
        }
        const std::size_t from = words[start].word.location.value;
        const std::size_t to = words[end - 1].word.end().value;
        result.push_back(Piece{std::string(text.substr(from, to - from)),
                               end < words.size() ? std::string(slice(words[end - 1].gap)) : std::string()});
        start = end;
    }
    return result;
}

std::vector<std::string> TextTidier::parts(std::string_view text, int maximumWords) {
    std::vector<std::string> result;
    for (auto& piece : pieces(text, maximumWords)) result.push_back(std::move(piece.text));
    return result;
}

std::string TextTidier::cleanedReply(std::string_view reply, std::string_view original) {
    std::string text = replacingAll(std::string(reply), "\r\n", "\n");
    static const UnicodeRegex thinking("(?s)<think>.*?</think>");
    text = trimmed(thinking.replacingMatches(text, ""));

    auto lines = split(text, '\n');
    static const UnicodeRegex fence("```[A-Za-z]*\\s*");
    if (lines.size() >= 2 && fence.matchesEntirely(lines.front())) {
        lines.erase(lines.begin());
        if (trimmed(lines.back()) == "```") lines.pop_back();
        text = trimmed(joined(lines, "\n"));
    }

    if (text.starts_with("Text:")) {
        const auto count = [](std::string_view of) {
            const auto words = wordsOf(of);
            return std::count(words.begin(), words.end(), "text");
        };
        if (count(text) > count(original)) text = trimmed(std::string_view(text).substr(5));
    }

    lines = split(text, '\n');
    for (auto& line : lines) line = plainLine(line);
    return joined(lines, "\n");
}

std::optional<std::string> TextTidier::verdict(std::string_view original, std::string_view edited) {
    const auto O = wordsOf(original);
    const auto E = wordsOf(edited);
    if (E.empty()) return gaveNoText;
    const auto script = WordChanges::editScript(O, E);
    const std::set<std::size_t> removed(script.removals.begin(), script.removals.end());
    const auto isFiller = [](const std::string& word) { return FillerWords::isFiller(word, std::nullopt); };

    std::vector<std::size_t> removedContent;
    for (const std::size_t p : script.removals) {
        if (!isFiller(O[p])) removedContent.push_back(p);
    }
    std::size_t dropped = 0;
    for (const std::size_t p : removedContent) {
        bool copyStays = false;
        for (std::size_t q = p >= 4 ? p - 4 : 0; q <= std::min(p + 4, O.size() - 1) && !copyStays; ++q) {
            copyStays = q != p && O[q] == O[p] && !removed.contains(q);
        }
        if (!copyStays) ++dropped;
    }
    const auto fillers = static_cast<std::size_t>(std::count_if(O.begin(), O.end(), isFiller));
    const auto base = static_cast<std::ptrdiff_t>(O.size()) - static_cast<std::ptrdiff_t>(fillers) -
                      static_cast<std::ptrdiff_t>(removedContent.size() - dropped);
    const auto droppedCount = static_cast<std::ptrdiff_t>(dropped);
    if (base < 3 ? droppedCount > 2 : droppedCount > (2 * base) / 3) return leftOutTooMany;
    if (densest(removedContent, 20) >= 17) return leftOutTooMany;
    const std::size_t added = script.insertions.size();
    if (O.size() < 20 ? added > 2 : added > O.size() / 10) return addedWords;
    if (longestRun(script.insertions) > 3) return addedWords;
    return TidyFacts::refusal(original, edited);
}

TextTidier::Part TextTidier::tidyPart(const Piece& piece, std::string_view lineBreak, std::stop_token token) const {
    const auto keeping = [&](const char* reason) { return Part{piece.text, piece.text, piece.separator, reason}; };
    auto race = ModelRace::firstOf(
        timeout,
        [model = model, text = prompt(piece.text)](std::stop_token stop) { return model(instructions, text, stop); },
        token);
    switch (race.kind()) {
        case ModelRace::Race<std::string>::Kind::timedOut: return keeping(tookTooLong);
        case ModelRace::Race<std::string>::Kind::failed: return keeping(gaveNoAnswer);
        case ModelRace::Race<std::string>::Kind::value: break;
    }
    std::string cleaned = cleanedReply(*race.value(), piece.text);
    if (const auto reason = verdict(piece.text, cleaned)) return Part{piece.text, piece.text, piece.separator, *reason};
    if (lineBreak == "\r\n") cleaned = replacingAll(std::move(cleaned), "\n", "\r\n");
    return Part{piece.text, std::move(cleaned), piece.separator, std::nullopt};
}

TextTidier::Result TextTidier::tidy(std::string_view text, const Progress& progress, std::stop_token token) const {
    const auto cut = pieces(text, partWords);
    const std::string_view lineBreak = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    const auto report = [&](std::size_t finished, std::size_t count) {
        if (progress) progress(static_cast<int>(finished), static_cast<int>(count));
    };
    if (cut.empty()) {
        checkCancellation(token);
        report(0, 0);
        return Result{std::string(text), {}};
    }
    std::vector<Part> done;
    for (std::size_t i = 0; i < cut.size(); ++i) {
        checkCancellation(token);
        report(i, cut.size());
        done.push_back(tidyPart(cut[i], lineBreak, token));
    }
    checkCancellation(token);
    report(cut.size(), cut.size());
    const auto characters = Graphemes::split(text);
    std::string leading, trailing;
    std::size_t first = 0;
    while (first < characters.size() && isBlank(characters[first])) leading += characters[first++];
    std::size_t last = characters.size();
    while (last > first && isBlank(characters[last - 1])) --last;
    for (std::size_t i = last; i < characters.size(); ++i) trailing += characters[i];
    return Result::joining(std::move(done), leading, trailing);
}

void to_json(json& j, const TextTidier::Piece& value) {
    j = json{{"text", value.text}, {"separator", value.separator}};
}

constexpr auto textTidierPieceReadFields = AUREN_JSON_FIELDS(TextTidier::Piece, text, separator);

void fromJSON(const JSONReader& reader, TextTidier::Piece& out) {
    JSONFields::decode(reader, out, textTidierPieceReadFields);
}

void to_json(json& j, const TextTidier::Part& value) {
    j = json{{"original", value.original}, {"text", value.text}, {"separator", value.separator}};
    AurenJSON::encodeIfPresent(j, "kept", value.kept);
}

constexpr auto textTidierPartReadFields = AUREN_JSON_FIELDS(TextTidier::Part, original, text, separator, kept);

void fromJSON(const JSONReader& reader, TextTidier::Part& out) {
    JSONFields::decode(reader, out, textTidierPartReadFields);
}

void to_json(json& j, const TextTidier::Result& value) { j = json{{"text", value.text}, {"parts", value.parts}}; }

void fromJSON(const JSONReader& reader, TextTidier::Result& value) {
    value.text = reader.required<std::string>("text");
    value.parts = reader.required<std::vector<TextTidier::Part>>("parts");
}

}  // namespace auren
