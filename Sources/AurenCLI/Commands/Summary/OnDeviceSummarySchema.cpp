#include "AurenCLI/Commands/Summary/OnDeviceSummarySchema.hpp"

#include <algorithm>
#include <cstddef>
#include <set>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "AurenCore/Text/Unicode.hpp"

namespace auren::OnDeviceSummarySchema {

namespace {

using Fields = std::vector<Field>;

const Fields& notesFields() {
    static const Fields fields{PartNotes::notes};
    return fields;
}

const Fields& summaryFields() {
    static const Fields fields{Summary::title, Summary::summary, Summary::keyPoints, Summary::actionItems,
                               Summary::refused};
    return fields;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string schemaText(std::string_view description, const Fields& fields, std::string_view languageName) {
    std::string text = "Answer with one JSON object and nothing else: " + std::string(description) +
                       ".\nIts keys, in this order:";
    for (const Field& field : fields) {
        text += "\n- " + quoted(field.key) + " (";
        switch (field.kind) {
            case Field::Kind::text:
                text += "text of at most " + std::to_string(field.maximumCharacters) + " characters";
                break;
            case Field::Kind::texts:
                text += "list of at most " + std::to_string(field.maximumCount) + " texts of at most " +
                        std::to_string(field.maximumCharacters) + " characters each";
                break;
            case Field::Kind::flag: text += "true or false"; break;
        }
        text += "): " + std::string(field.guide);
    }
    // The object's shape with placeholders in place of the texts: a small
    // model shown only the key list fills each key with its guide, while
    // shown the shape it writes of the meeting.
    text += "\nIts form: {";
    bool first = true;
    for (const Field& field : fields) {
        if (!first) text += ", ";
        first = false;
        text += quoted(field.key) + ": ";
        switch (field.kind) {
            case Field::Kind::text: text += "\"...\""; break;
            case Field::Kind::texts: text += "[\"...\", ...]"; break;
            case Field::Kind::flag: text += "false"; break;
        }
    }
    text += "}";
    // Last, the language: a small model that read English wording just
    // before answers in English whatever the meeting's language.
    if (!languageName.empty()) text += "\nWrite every text of it in " + std::string(languageName) + ".";
    return text;
}

// "t<N>": a text of at most N characters. One chain of rules serves every
// bound up to the longest.
std::string charactersRule(std::size_t characters) { return "t" + std::to_string(characters); }

// The tokens a character of the grammar is counted as in an answer's cap.
constexpr std::size_t tokensPerCharacter = 1;

// A character class of the printable ASCII bytes but the quote, the
// backslash and `left` (each byte written as an escape).
std::string asciiClassWithout(std::string_view left) {
    std::string rule = "[";
    for (int byte = ' '; byte <= '~'; ++byte) {
        if (byte == '"' || byte == '\\' || left.find(static_cast<char>(byte)) != std::string_view::npos) continue;
        static constexpr char digits[] = "0123456789ABCDEF";
        rule += "\\x";
        rule += digits[byte >> 4];
        rule += digits[byte & 15];
    }
    return rule + "]";
}

// The letter at `at` of `word` in both cases.
std::string bothCases(std::string_view word, std::size_t at) {
    const char c = word[at];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return lower == upper ? std::string(1, c) : std::string{lower, upper};
}

// The bytes that may not open a title: a space and the marks its cleaning
// trims (the quote and backslash are left out of every class already).
constexpr std::string_view titleOpeningMarks = " '*`#";

// "<key>0" to "<key><n-1>": a text of at most `field.maximumCharacters`
// characters that does not begin with `field.forbiddenStart` (n letters);
// rule i has matched its first i letters.
std::string forbiddenStartRules(const Field& field) {
    const std::string_view word = field.forbiddenStart;
    std::string rules;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const std::size_t left = field.maximumCharacters - i;
        const std::string here = bothCases(word, i);
        std::string excluded = here;
        if (i == 0) excluded += titleOpeningMarks;
        const std::string rest = " " + charactersRule(left - 1);
        rules += std::string(field.key) + std::to_string(i) + " ::= \"\" | " + asciiClassWithout(excluded) + rest;
        if (i > 0) rules += " | e2" + rest;
        rules += " | c2" + rest + " | c3" + rest;
        if (i + 1 < word.size()) rules += " | [" + here + "] " + std::string(field.key) + std::to_string(i + 1);
        rules += "\n";
    }
    return rules;
}

// "<key>u0" to "<key>u<n-1>": a text of at most `field.maximumCharacters`
// characters with no colon among its first n (unlabelledCharacters) but
// one between a character and a digit, as in a time ("10:30") or a ratio
// ("3:1"); rule i has matched its first i characters.
std::string unlabelledRules(const Field& field) {
    const std::size_t marked = std::min(unlabelledCharacters, field.maximumCharacters);
    const std::string name = std::string(field.key) + "u";
    // What follows once `taken` characters are matched.
    const auto after = [&](std::size_t taken) {
        return " " + (taken < marked ? name + std::to_string(taken) : charactersRule(field.maximumCharacters - taken));
    };
    std::string rules;
    for (std::size_t i = 0; i < marked; ++i) {
        const std::string rest = after(i + 1);
        rules += name + std::to_string(i) + " ::= \"\" | " + asciiClassWithout(":") + rest + " | e2" + rest +
                 " | c2" + rest + " | c3" + rest;
        if (i > 0 && i + 2 <= field.maximumCharacters) rules += " | \":\" [0-9]" + after(i + 2);
        rules += "\n";
    }
    return rules;
}

std::string grammar(const Fields& fields) {
    std::size_t longest = 0;
    for (const Field& field : fields) longest = std::max(longest, field.maximumCharacters);
    std::string rules = "root ::= \"{\"";
    bool first = true;
    for (const Field& field : fields) {
        if (!first) rules += " \",\" \" \"?";
        first = false;
        rules += " \"\\\"" + std::string(field.key) + "\\\":\" \" \"? ";
        const std::string body = !field.forbiddenStart.empty() ? std::string(field.key) + "0"
                                 : field.unlabelled            ? std::string(field.key) + "u0"
                                                               : charactersRule(field.maximumCharacters);
        const std::string text = "\"\\\"\" " + body + " \"\\\"\"";
        switch (field.kind) {
            case Field::Kind::text: rules += text; break;
            case Field::Kind::texts:
                rules += "\"[\" (" + text + " (\",\" \" \"? " + text + "){0," + std::to_string(field.maximumCount - 1) +
                         "})? \"]\"";
                break;
            case Field::Kind::flag: rules += "(\"true\" | \"false\")"; break;
        }
    }
    rules += " \"}\"\n";
    // One byte of printable ASCII but the quote and the backslash; an escaped
    // quote or backslash; a character of two or three bytes (no surrogates).
    // Characters beyond the Basic Multilingual Plane (four bytes: emoji,
    // historic scripts) are not written, so that three bytes a character
    // bound every text of any living script.
    rules += "c1 ::= [ !#-\\[\\]-~]\n";
    rules += "e2 ::= \"\\\\\" [\"\\\\]\n";
    rules += "c2 ::= [\\u0080-\\u07FF]\n";
    rules += "c3 ::= [\\u0800-\\uD7FF\\uE000-\\uFFFF]\n";
    rules += "ch ::= c1 | e2 | c2 | c3\n";
    rules += charactersRule(0) + " ::= \"\"\n";
    for (std::size_t characters = 1; characters <= longest; ++characters) {
        rules += charactersRule(characters) + " ::= \"\" | ch " + charactersRule(characters - 1) + "\n";
    }
    for (const Field& field : fields) {
        if (!field.forbiddenStart.empty()) rules += forbiddenStartRules(field);
        if (field.forbiddenStart.empty() && field.unlabelled) rules += unlabelledRules(field);
    }
    return rules;
}

// The longest sentence of `grammar(fields)`, in characters: the tokens it
// takes at one token a character.
std::size_t maximumBytes(const Fields& fields) {
    std::size_t bytes = 2;  // { }
    bool first = true;
    for (const Field& field : fields) {
        if (!first) bytes += 2;  // ", "
        first = false;
        bytes += field.key.size() + 4;  // "key": and a space
        const std::size_t text = field.maximumCharacters * tokensPerCharacter + 2;
        switch (field.kind) {
            case Field::Kind::text: bytes += text; break;
            case Field::Kind::texts: bytes += 2 + field.maximumCount * text + (field.maximumCount - 1) * 2; break;
            case Field::Kind::flag: bytes += 5; break;
        }
    }
    return bytes;
}

// The fields with every list item bounded to `itemCharacters`.
Fields withItemCharacters(Fields fields, std::size_t itemCharacters) {
    for (Field& field : fields) {
        if (field.kind == Field::Kind::texts) field.maximumCharacters = itemCharacters;
    }
    return fields;
}

// The longest item bound from the fields' own down to `shortest` whose
// longest answer fits `roomTokens`, and the form it gives.
std::optional<AnswerForm> formWithin(const Fields& fields, std::size_t shortest, std::int64_t roomTokens) {
    std::size_t longest = 0;
    for (const Field& field : fields) {
        if (field.kind == Field::Kind::texts) longest = std::max(longest, field.maximumCharacters);
    }
    for (std::size_t itemCharacters = longest; itemCharacters >= shortest && itemCharacters > 0; --itemCharacters) {
        const Fields bounded = withItemCharacters(fields, itemCharacters);
        const auto tokens = static_cast<std::int64_t>(maximumBytes(bounded));
        if (tokens <= roomTokens) return AnswerForm{grammar(bounded), tokens, itemCharacters};
    }
    return std::nullopt;
}

nlohmann::json object(std::string_view answer, const Fields& fields) {
    nlohmann::json value = nlohmann::json::parse(answer, nullptr, false);
    if (!value.is_object() || value.size() != fields.size()) throw UnreadableAnswer();
    for (const Field& field : fields) {
        const auto found = value.find(std::string(field.key));
        if (found == value.end()) throw UnreadableAnswer();
        bool fits = false;
        switch (field.kind) {
            case Field::Kind::text: fits = found->is_string(); break;
            case Field::Kind::texts:
                fits = found->is_array() &&
                       std::all_of(found->begin(), found->end(), [](const auto& item) { return item.is_string(); });
                break;
            case Field::Kind::flag: fits = found->is_boolean(); break;
        }
        if (!fits) throw UnreadableAnswer();
    }
    return value;
}

std::vector<std::string> texts(const nlohmann::json& value, const Field& field) {
    return value.at(std::string(field.key)).get<std::vector<std::string>>();
}

std::string text(const nlohmann::json& value, const Field& field) {
    return value.at(std::string(field.key)).get<std::string>();
}

// Whether `c` is a byte of a word: an ASCII letter or digit, or any byte of
// a multi-byte character.
bool isWordByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte >= 0x80;
}

// The text's words: runs of ASCII letters and digits and of bytes of
// multi-byte characters, ASCII letters lower-cased.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> found;
    std::string word;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 'A' && byte <= 'Z') {
            word += static_cast<char>(byte - 'A' + 'a');
        } else if (isWordByte(c)) {
            word += c;
        } else if (!word.empty()) {
            found.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) found.push_back(std::move(word));
    return found;
}

std::string trigram(const std::vector<std::string>& words, std::size_t at) {
    return words[at] + ' ' + words[at + 1] + ' ' + words[at + 2];
}

// The code points of UTF-8 text: the characters the grammar counts.
std::size_t codePoints(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// `text` without its last word when it holds `bound` characters or more and
// a space, trimmed of the spaces and marks before the cut, with `ending`.
std::string cutAtWord(const std::string& text, std::size_t bound, std::string_view ending) {
    if (bound == 0 || codePoints(text) < bound) return text;
    const std::size_t space = text.find_last_of(' ');
    if (space == std::string::npos) return text;
    std::string kept = text.substr(0, space);
    while (!kept.empty() && std::string_view(" ,;:.-").find(kept.back()) != std::string_view::npos) kept.pop_back();
    if (kept.empty()) return text;
    return kept + std::string(ending);
}

std::vector<std::string> cutItems(std::vector<std::string> items, std::size_t bound) {
    for (std::string& item : items) item = cutAtWord(item, bound, "\u2026");
    return items;
}

// Whether an item of one or two words is those words of what the model was
// told (`heard`, its words), in a row (SmolLM2-1.7B's condensed notes "201
// characters", the description's bound on a note).
bool isToldFragment(std::string_view item, const std::vector<std::string>& heard) {
    const std::vector<std::string> said = words(item);
    if (said.empty() || said.size() > 2) return false;
    return std::search(heard.begin(), heard.end(), said.begin(), said.end()) != heard.end();
}

std::vector<std::string> withoutEchoedItems(const std::vector<std::string>& items, std::string_view told) {
    const std::vector<std::string> heard = words(told);
    std::vector<std::string> kept;
    for (const std::string& item : items) {
        if (!echoes(item, told) && !isToldFragment(item, heard)) kept.push_back(item);
    }
    return kept;
}

// The end of the notes' part label ("Part", a space, digits, a colon and
// the spaces after it) that starts a word at `at` of `text`, or `at`.
std::size_t partLabelEnd(std::string_view text, std::size_t at) {
    static constexpr std::string_view label = "Part ";
    if (text.substr(at, label.size()) != label || (at > 0 && isWordByte(text[at - 1]))) return at;
    std::size_t end = at + label.size();
    const std::size_t digits = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == digits || end == text.size() || text[end] != ':') return at;
    ++end;
    while (end < text.size() && text[end] == ' ') ++end;
    return end;
}

// `text` without the notes' part labels, and without the spaces at its
// ends that taking one out leaves.
std::string withoutLabels(const std::string& text) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = partLabelEnd(text, at);
        if (end > at) {
            at = end;
        } else {
            kept += text[at++];
        }
    }
    if (kept.size() == text.size()) return text;
    return Unicode::trimmed(kept, [](char32_t c) { return c == U' '; });
}

std::vector<std::string> withoutLabelledItems(const std::vector<std::string>& items) {
    std::vector<std::string> kept;
    for (const std::string& item : items) {
        std::string left = withoutLabels(item);
        if (!left.empty()) kept.push_back(std::move(left));
    }
    return kept;
}

}  // namespace

std::string notesSchemaText(std::string_view languageName) {
    return schemaText(PartNotes::description, notesFields(), languageName);
}

std::string summarySchemaText(std::string_view languageName) {
    return schemaText(Summary::description, summaryFields(), languageName);
}

std::string notesGrammar() { return grammar(notesFields()); }

std::string summaryGrammar() { return grammar(summaryFields()); }

std::size_t notesMaximumBytes() { return maximumBytes(notesFields()); }

std::size_t summaryMaximumBytes() { return maximumBytes(summaryFields()); }

std::optional<AnswerForm> notesForm(std::int64_t roomTokens) {
    return formWithin(notesFields(), PartNotes::shortestItemCharacters, roomTokens);
}

std::optional<AnswerForm> summaryForm(std::int64_t roomTokens) {
    return formWithin(summaryFields(), Summary::shortestItemCharacters, roomTokens);
}

MeetingSummaryNotes cutAtWords(MeetingSummaryNotes notes, std::size_t itemCharacters) {
    notes.notes = cutItems(std::move(notes.notes), itemCharacters);
    return notes;
}

MeetingSummaryDraft cutAtWords(MeetingSummaryDraft draft, std::size_t itemCharacters) {
    draft.title = cutAtWord(draft.title, Summary::title.maximumCharacters, "");
    draft.summary = cutAtWord(draft.summary, Summary::summary.maximumCharacters, "\u2026");
    draft.points = cutItems(std::move(draft.points), itemCharacters);
    draft.actions = cutItems(std::move(draft.actions), itemCharacters);
    return draft;
}

MeetingSummaryNotes readNotes(std::string_view answer) {
    const nlohmann::json value = object(answer, notesFields());
    return MeetingSummaryNotes{texts(value, PartNotes::notes), false};
}

MeetingSummaryDraft readSummary(std::string_view answer) {
    const nlohmann::json value = object(answer, summaryFields());
    return MeetingSummaryDraft{
        text(value, Summary::title),
        text(value, Summary::summary),
        texts(value, Summary::keyPoints),
        texts(value, Summary::actionItems),
        value.at(std::string(Summary::refused.key)).get<bool>(),
    };
}

bool echoes(std::string_view text, std::string_view told) {
    const std::vector<std::string> said = words(text);
    if (said.size() < 3) return false;
    const std::vector<std::string> heard = words(told);
    std::set<std::string> toldTrigrams;
    for (std::size_t i = 0; i + 2 < heard.size(); ++i) toldTrigrams.insert(trigram(heard, i));
    std::size_t copied = 0;
    const std::size_t trigrams = said.size() - 2;
    for (std::size_t i = 0; i < trigrams; ++i) copied += toldTrigrams.contains(trigram(said, i)) ? 1 : 0;
    return 2 * copied >= trigrams;
}

MeetingSummaryNotes withoutEchoes(MeetingSummaryNotes notes, std::string_view told) {
    notes.notes = withoutEchoedItems(notes.notes, told);
    return notes;
}

MeetingSummaryDraft withoutEchoes(MeetingSummaryDraft draft, std::string_view told) {
    if (echoes(draft.title, told)) draft.title.clear();
    if (echoes(draft.summary, told)) draft.summary.clear();
    draft.points = withoutEchoedItems(draft.points, told);
    draft.actions = withoutEchoedItems(draft.actions, told);
    return draft;
}

MeetingSummaryNotes withoutPartLabels(MeetingSummaryNotes notes) {
    notes.notes = withoutLabelledItems(notes.notes);
    return notes;
}

MeetingSummaryDraft withoutPartLabels(MeetingSummaryDraft draft) {
    draft.title = withoutLabels(draft.title);
    draft.summary = withoutLabels(draft.summary);
    draft.points = withoutLabelledItems(draft.points);
    draft.actions = withoutLabelledItems(draft.actions);
    return draft;
}

}  // namespace auren::OnDeviceSummarySchema
