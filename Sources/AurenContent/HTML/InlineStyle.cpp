/*
 * Answers one question about a `style` attribute: does it alone make the element's `display`
 * `none`. The constructor strips comments, cuts the rest at semicolons and parses each piece, so
 * `declarations_` holds the readable declarations in source order. `hidesElement` then picks the
 * winning `display` declaration, has `substituted` replace its `var()` references from the custom
 * properties of the same block, and looks at the words that remain. The parsing steps hand each
 * other UTF-8 but work on scalars inside, so an index there counts scalars, not bytes. One
 * `Budget` is shared by the whole recursion of a question, which bounds its cost.
 */
#include "AurenContent/HTML/InlineStyle.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "AurenCore/Text/ScalarEncoding.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::HTMLReader {

namespace {

using Text = std::u32string;

// The reserve by byte count is an upper bound, since a scalar takes at least one byte. A scalar of
// length 0 ends the loop, which could not advance otherwise.
Text scalarsOf(std::string_view utf8) {
    Text text;
    text.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const Scalars::Scalar scalar = Scalars::at(utf8, at);
        if (scalar.length == 0) break;
        text += scalar.value;
        at += scalar.length;
    }
    return text;
}

std::string utf8Of(const Text& text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) UTF8::appendScalar(out, c);
    return out;
}

// Ends an open string in `strippingComments` and `split`, so a quote left unclosed on one line
// does not swallow the declarations on the next.
bool isStyleNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isHexDigit(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::uint32_t hexValue(char32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

Text trimmedText(const Text& text) {
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && Unicode::isWhitespaceOrNewline(text[from])) ++from;
    while (to > from && Unicode::isWhitespaceOrNewline(text[to - 1])) --to;
    return text.substr(from, to - from);
}

Text lowerText(const Text& text) { return scalarsOf(Unicode::lowercased(utf8Of(text))); }

// Whether "var(" in any letter case starts at `at`.
bool startsReference(const Text& value, std::size_t at) {
    // `at` must not be past the end, or the unsigned subtraction would wrap; the one caller keeps
    // it below the size.
    if (value.size() - at < 4) return false;
    const auto folded = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    return folded(value[at]) == 'v' && folded(value[at + 1]) == 'a' && folded(value[at + 2]) == 'r' &&
           value[at + 3] == '(';
}

bool containsVarReference(const std::string& value) { return Unicode::lowercased(value).find("var(") != std::string::npos; }

// The words of a value, split at white space and line breaks.
std::vector<std::string> wordsOf(const std::string& value) {
    std::vector<std::string> words;
    const Text text = scalarsOf(Unicode::lowercased(value));
    Text word;
    for (const char32_t c : text) {
        if (Unicode::isWhitespaceOrNewline(c)) {
            if (!word.empty()) words.push_back(utf8Of(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(utf8Of(word));
    return words;
}

const std::unordered_set<std::string>& displayOutside() {
    static const std::unordered_set<std::string> words{"block", "inline", "run-in"};
    return words;
}

const std::unordered_set<std::string>& displayInside() {
    static const std::unordered_set<std::string> words{"flow", "flow-root", "table", "flex", "grid", "ruby", "math"};
    return words;
}

const std::unordered_set<std::string>& displaySingles() {
    // Built once, on the first call. The outside and inside words are merged in because each of
    // them is also a complete value when it stands alone.
    static const std::unordered_set<std::string> words = [] {
        std::unordered_set<std::string> all{"inherit", "initial", "unset", "revert", "revert-layer",
                                            "none", "contents", "list-item", "table-row-group", "table-header-group",
                                            "table-footer-group", "table-row", "table-cell", "table-column-group",
                                            "table-column", "table-caption", "ruby-base", "ruby-text",
                                            "ruby-base-container", "ruby-text-container", "inline-block",
                                            "inline-table", "inline-flex", "inline-grid", "-webkit-box",
                                            "-webkit-inline-box", "-webkit-flex", "-webkit-inline-flex"};
        all.insert(displayOutside().begin(), displayOutside().end());
        all.insert(displayInside().begin(), displayInside().end());
        return all;
    }();
    return words;
}

// Of the declarations `matches` picks, the one that counts: a later one
// replaces the chosen one unless the chosen one is important and it is not.
template <class Matches>
const InlineStyle::Declaration* chosenDeclaration(const std::vector<InlineStyle::Declaration>& declarations,
                                                  Matches matches) {
    // With "display: none !important; display: block" the first stays chosen, because the later
    // one is not important; between equals the later wins. The result points into the given vector
    // and is valid only while that stays unchanged. It is null when nothing matches.
    const InlineStyle::Declaration* chosen = nullptr;
    for (const InlineStyle::Declaration& declaration : declarations) {
        if (!matches(declaration)) continue;
        if (chosen == nullptr || !chosen->important || declaration.important) chosen = &declaration;
    }
    return chosen;
}

}  // namespace

// Lives for one call of `hidesElement`. `known` keeps finished replacements under the property
// name and the chain of names being resolved; the chain is part of the key because the same
// property can be a cycle in one chain and plain in another.
struct InlineStyle::Budget {
    std::size_t lookups = 0;
    std::map<std::pair<Text, std::vector<Text>>, Replaced> known;
};

InlineStyle::InlineStyle(std::string_view style) {
    // Comments must go before the split, or a ";" inside a comment would cut a declaration in two.
    // Pieces that do not parse are dropped, and the others keep their order, on which the choice
    // of the winner depends.
    for (const std::string& piece : split(strippingComments(style))) {
        if (std::optional<Declaration> found = declaration(piece)) declarations_.push_back(std::move(*found));
    }
}

std::string InlineStyle::strippingComments(std::string_view text) {
    const Text input = scalarsOf(text);
    Text out;
    out.reserve(input.size());
    std::optional<char32_t> quote;
    for (std::size_t at = 0; at < input.size(); ++at) {
        const char32_t c = input[at];
        // A backslash takes the next scalar with it, so an escaped quote neither opens nor closes
        // a string and an escaped "/" opens no comment.
        if (c == '\\') {
            out += c;
            if (at + 1 < input.size()) out += input[++at];
            continue;
        }
        if (quote) {
            if (c == *quote || isStyleNewline(c)) quote.reset();
            out += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            out += c;
            continue;
        }
        if (c == '/' && at + 1 < input.size() && input[at + 1] == '*') {
            const std::size_t close = input.find(U"*/", at + 2);
            if (close == Text::npos) break;
            out += U' ';
            // Left on the closing "/", which the loop's own increment then passes.
            at = close + 1;
            continue;
        }
        out += c;
    }
    return utf8Of(out);
}

std::vector<std::string> InlineStyle::split(std::string_view text) {
    const Text input = scalarsOf(text);
    std::vector<std::string> pieces;
    Text piece;
    std::optional<char32_t> quote;
    std::size_t depth = 0;
    for (std::size_t at = 0; at < input.size(); ++at) {
        const char32_t c = input[at];
        if (c == '\\') {
            piece += c;
            if (at + 1 < input.size()) piece += input[++at];
            continue;
        }
        if (quote) {
            if (c == *quote || isStyleNewline(c)) quote.reset();
            piece += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            // A closing bracket without an opening one is ignored, so the depth cannot wrap below
            // zero and later semicolons still split.
            if (depth > 0) --depth;
        } else if (c == ';' && depth == 0) {
            pieces.push_back(utf8Of(piece));
            piece.clear();
            continue;
        }
        piece += c;
    }
    // The last piece needs no ";" after it. The result therefore has at least one piece, possibly
    // empty, which `declaration` turns down for want of a colon.
    pieces.push_back(utf8Of(piece));
    return pieces;
}

std::optional<InlineStyle::Declaration> InlineStyle::declaration(std::string_view text) {
    const Text input = scalarsOf(text);
    const std::size_t colon = input.find(U':');
    if (colon == Text::npos) return std::nullopt;
    // Escapes are resolved before the case is folded and the name compared, so "\64 isplay" is
    // read as "display". The test for "--" also sees the resolved name.
    Text property = scalarsOf(unescaped(utf8Of(trimmedText(input.substr(0, colon)))));
    if (property.substr(0, 2) != U"--") property = lowerText(property);
    Text rest = trimmedText(input.substr(colon + 1));
    bool important = false;
    // Only the last "!" can start the importance mark, and not when a backslash precedes it. White
    // space after it and letter case do not matter: "none ! IMPORTANT" gives the value "none" and
    // the flag. Anything else after the "!" stays in the value.
    if (const std::size_t bang = rest.rfind(U'!'); bang != Text::npos && (bang == 0 || rest[bang - 1] != '\\')) {
        const Text after = lowerText(scalarsOf(unescaped(utf8Of(trimmedText(rest.substr(bang + 1))))));
        if (after == U"important") {
            important = true;
            rest = trimmedText(rest.substr(0, bang));
        }
    }
    // Resolved only after the mark is cut off, so that a "!" produced by an escape is not taken
    // for one.
    const Text value = trimmedText(scalarsOf(unescaped(utf8Of(rest))));
    if (property.empty() || value.empty()) return std::nullopt;
    // White space inside the name means the text before the colon is not one name, as when a
    // semicolon was forgotten: "color red display: none" is dropped whole.
    for (const char32_t c : property)
        if (Unicode::isWhitespaceOrNewline(c)) return std::nullopt;
    return Declaration{utf8Of(property), utf8Of(value), important};
}

std::string InlineStyle::unescaped(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) return std::string(text);
    const Text input = scalarsOf(text);
    Text out;
    out.reserve(input.size());
    for (std::size_t at = 0; at < input.size(); ++at) {
        const char32_t c = input[at];
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the end or before one of these line breaks escapes nothing and is kept.
        if (at + 1 >= input.size() || input[at + 1] == '\n' || input[at + 1] == '\f' || input[at + 1] == '\r') {
            out += c;
            continue;
        }
        if (isHexDigit(input[at + 1])) {
            std::uint32_t number = 0;
            std::size_t digits = 0;
            // Six hex digits at most, so the number stays within 0xFFFFFF and cannot overflow.
            while (digits < 6 && at + 1 + digits < input.size() && isHexDigit(input[at + 1 + digits])) {
                number = number * 16 + hexValue(input[at + 1 + digits]);
                ++digits;
            }
            // Zero, surrogates and values past U+10FFFF are no usable scalars and become U+FFFD.
            const bool bad = number == 0 || (number >= 0xD800 && number <= 0xDFFF) || number > 0x10FFFF;
            out += bad ? char32_t{0xFFFD} : static_cast<char32_t>(number);
            at += digits;
            // One white space after the digits belongs to the escape, with CR LF counted as one:
            // "\6e one" gives 0x6E, "n", then drops the space and yields "none".
            if (at + 1 < input.size()) {
                const char32_t next = input[at + 1];
                if (next == ' ' || next == '\t' || next == '\n' || next == '\f') {
                    ++at;
                } else if (next == '\r') {
                    ++at;
                    if (at + 1 < input.size() && input[at + 1] == '\n') ++at;
                }
            }
            continue;
        }
        out += input[++at];
    }
    return utf8Of(out);
}

bool InlineStyle::isDisplayValue(std::string_view value) {
    const std::vector<std::string> words = wordsOf(std::string(value));
    if (words.empty() || words.size() >= 4) return false;
    // Repeated words are refused here, which also means `listItems` below is at most 1.
    for (std::size_t index = 0; index < words.size(); ++index)
        for (std::size_t other = index + 1; other < words.size(); ++other)
            if (words[index] == words[other]) return false;
    if (words.size() == 1 && displaySingles().contains(words[0])) return true;
    std::size_t outside = 0;
    std::size_t inside = 0;
    std::size_t listItems = 0;
    std::string insideWord;
    for (const std::string& word : words) {
        if (displayOutside().contains(word)) {
            ++outside;
        } else if (displayInside().contains(word)) {
            ++inside;
            insideWord = word;
        } else if (word == "list-item") {
            ++listItems;
        }
    }
    // A word of no class makes the sum fall short, so "none block" fails: `none` is valid only
    // alone.
    if (outside + inside + listItems != words.size() || outside > 1 || inside > 1) return false;
    // `list-item` goes with flow layouts only: "inline list-item flow" passes, "flex list-item"
    // does not.
    return listItems == 0 || inside == 0 || insideWord == "flow" || insideWord == "flow-root";
}

std::optional<std::u32string> InlineStyle::chosenCustom(const std::u32string& name) const {
    const std::string wanted = utf8Of(name);
    const Declaration* chosen =
        chosenDeclaration(declarations_, [&](const Declaration& declaration) { return declaration.property == wanted; });
    if (chosen == nullptr) return std::nullopt;
    return scalarsOf(chosen->value);
}

InlineStyle::Replaced InlineStyle::substituted(const std::u32string& value, const std::vector<std::u32string>& resolving,
                                               Budget& budget) const {
    // Each level adds one name to `resolving`, so its size is the nesting depth, and this check
    // bounds the recursion.
    if (resolving.size() >= maximumDepth) return {{Substitution::Unresolved{}}, {}};
    Text result;
    bool invalid = false;
    bool unresolved = false;
    std::set<Text> cycles;
    const auto appendReplaced = [&](const Replaced& inner) {
        if (std::holds_alternative<Substitution::Invalid>(inner.substitution.outcome)) {
            invalid = true;
        } else if (std::holds_alternative<Substitution::Unresolved>(inner.substitution.outcome)) {
            unresolved = true;
        } else {
            // The spaces stop replaced text from fusing with its neighbours: "no" followed by a
            // reference to "ne" gives the two words "no" and "ne", never "none".
            result += U' ';
            result += scalarsOf(std::get<Substitution::Value>(inner.substitution.outcome).text);
            result += U' ';
        }
    };
    const auto useFallback = [&](const std::optional<Text>& fallback) {
        if (!fallback) {
            invalid = true;
            return;
        }
        // The fallback is replaced under the same chain as the reference itself. A cycle found in
        // it runs back to a property further out, so its names are passed up.
        const Replaced inner = substituted(*fallback, resolving, budget);
        if (!inner.cycles.empty()) {
            cycles.insert(inner.cycles.begin(), inner.cycles.end());
            invalid = true;
        }
        appendReplaced(inner);
    };
    for (std::size_t at = 0; at < value.size();) {
        if (!startsReference(value, at)) {
            result += value[at++];
            continue;
        }
        // The reference's end, and the comma before its fallback.
        std::size_t depth = 1;
        // Starts after "var(" at depth 1. Only the first comma at that depth separates, so
        // "var(--a, b, c)" has the name "--a" and the fallback " b, c". A reference left open runs
        // to the end of the value.
        std::size_t index = at + 4;
        std::optional<std::size_t> comma;
        for (; index < value.size(); ++index) {
            if (value[index] == '(') {
                ++depth;
            } else if (value[index] == ')') {
                if (--depth == 0) break;
            } else if (value[index] == ',' && depth == 1 && !comma) {
                comma = index;
            }
        }
        const std::size_t end = std::min(index, value.size());
        const Text name = trimmedText(value.substr(at + 4, (comma ? *comma : end) - (at + 4)));
        std::optional<Text> fallback;
        if (comma) fallback = value.substr(*comma + 1, end - (*comma + 1));
        at = end < value.size() ? end + 1 : end;

        if (name.substr(0, 2) != U"--") {
            invalid = true;
            continue;
        }
        if (std::find(resolving.begin(), resolving.end(), name) != resolving.end()) {
            cycles.insert(name);
            invalid = true;
            continue;
        }
        // Counted before the look into `known`, so repeated references use up the budget even when
        // their result is already there.
        if (++budget.lookups > maximumLookups) {
            unresolved = true;
            continue;
        }
        const std::optional<Text> chosen = chosenCustom(name);
        // The fallback is not used here: a style sheet could define the property, so its value is
        // unknown rather than absent.
        if (!chosen) {
            unresolved = true;
            continue;
        }
        // `initial` leaves a custom property without a value, which is the case a fallback is for.
        if (lowerText(trimmedText(*chosen)) == U"initial") {
            useFallback(fallback);
            continue;
        }
        std::vector<Text> deeper = resolving;
        deeper.push_back(name);
        auto key = std::make_pair(name, deeper);
        auto known = budget.known.find(key);
        if (known == budget.known.end())
            known = budget.known.emplace(std::move(key), substituted(*chosen, deeper, budget)).first;
        // The reference outlives the insertions a later fallback makes, because `std::map` does
        // not move its entries.
        const Replaced& inner = known->second;
        bool closesHere = false;
        // With "--a: var(--b); --b: var(--a)", the inner "var(--a)" reports the cycle "--a". At
        // "--b" the name differs, so it is passed on and makes that level invalid whatever its
        // fallback. At the reference to "--a" outside the loop it matches, and that reference's
        // own fallback applies, so "var(--a, none)" still hides.
        for (const Text& cycle : inner.cycles) {
            if (cycle == name) {
                closesHere = true;
            } else {
                cycles.insert(cycle);
                invalid = true;
            }
        }
        if (closesHere || std::holds_alternative<Substitution::Invalid>(inner.substitution.outcome))
            useFallback(fallback);
        else
            appendReplaced(inner);
        // An early stop that counts scalars; the exact byte count is checked after the loop.
        if (result.size() > maximumReplacedBytes) {
            unresolved = true;
            break;
        }
    }
    // Invalid outranks unresolved: one broken reference spoils the whole value, whatever the
    // unknown ones would give.
    if (invalid) return {{Substitution::Invalid{}}, cycles};
    if (unresolved || utf8Of(result).size() > maximumReplacedBytes) return {{Substitution::Unresolved{}}, cycles};
    return {{Substitution::Value{utf8Of(result)}}, cycles};
}

bool InlineStyle::hidesElement() const {
    // Invalid values are passed over, so "display: none; display: bogus" still hides. A value with
    // a reference cannot be judged before replacement and takes part as it is.
    const Declaration* chosen = chosenDeclaration(declarations_, [](const Declaration& declaration) {
        return declaration.property == "display" &&
               (isDisplayValue(declaration.value) || containsVarReference(declaration.value));
    });
    if (chosen == nullptr) return false;
    std::string value = chosen->value;
    if (containsVarReference(value)) {
        Budget budget;
        const Replaced replaced = substituted(scalarsOf(value), {}, budget);
        const auto* text = std::get_if<Substitution::Value>(&replaced.substitution.outcome);
        // An invalid or unresolved value counts as not hiding, and there is no return to an
        // earlier declaration.
        if (text == nullptr) return false;
        value = text->text;
    }
    const std::vector<std::string> words = wordsOf(value);  // no-break spaces are white space too
    return words.size() == 1 && words[0] == "none";
}

}  // namespace auren::HTMLReader
