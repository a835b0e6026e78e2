#include "AurenCore/TextRepair/SpokenCodeFormatter.hpp"

#include <algorithm>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Language/SpokenCodeGrowingText.hpp"
#include "AurenCore/Language/SpokenCodeMatcher.hpp"
#include "AurenCore/Language/SpokenCodeProposals.hpp"
#include "AurenCore/Language/SpokenCodeRules.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"
#include "AurenCore/Text/WhitespaceEdges.hpp"
#include "AurenCore/TextRepair/AIFixGuard.hpp"

namespace auren {

namespace {

using SpokenCode::Span;

const UnicodeRegex& backtickedStretch() {
    static const UnicodeRegex regex("`[^`]*`");
    return regex;
}

bool overlaps(UTF8Range a, UTF8Range b) {
    return a.location.value < b.end().value && b.location.value < a.end().value;
}

bool within(UTF8Range inner, UTF8Range outer) {
    return outer.location.value <= inner.location.value && inner.end().value <= outer.end().value;
}

UTF8Range between(std::size_t from, std::size_t to) { return UTF8Range{UTF8Offset{from}, to - from}; }

// Every occurrence of `needle` in `text`, character for character, left to
// right, not overlapping.
std::vector<UTF8Range> occurrences(std::string_view needle, std::string_view text) {
    std::vector<UTF8Range> found;
    const auto wanted = Graphemes::split(needle);
    if (wanted.empty()) return found;
    const Characters::IndexedText hay(text);
    for (std::size_t i = 0; i + wanted.size() <= hay.size();) {
        if (std::equal(wanted.begin(), wanted.end(), hay.characters.begin() + static_cast<std::ptrdiff_t>(i))) {
            const std::size_t start = hay.starts[i];
            i += wanted.size();
            found.push_back(between(start, hay.starts[i]));
        } else {
            ++i;
        }
    }
    return found;
}

// Whether a part of a token agrees with the spoken words in `words` of `text`.
bool agrees(std::string_view tokenPart, std::string_view text, UTF8Range words, SpokenCode::Language language) {
    if (tokenPart.empty()) return Unicode::isBlank(text.substr(words.location.value, words.length));
    return SpokenCode::says(tokenPart, text, words, language, false);
}

bool isClosingPunctuation(std::string_view character) {
    return character == "." || character == "," || character == ";" || character == ":" || character == "!" ||
           character == "?";
}

// With backticks off, a span followed by a closing mark that ends the core or
// stands before white space takes the mark with it.
void stretchOverClosingMarks(std::vector<Span>& spans, std::string_view core) {
    for (auto& span : spans) {
        const std::size_t end = span.range.end().value;
        const std::string mark = Graphemes::prefix(core.substr(end, 16), 1);
        if (!isClosingPunctuation(mark)) continue;
        const std::size_t after = end + mark.size();
        if (after == core.size() || Characters::isWhitespace(Graphemes::prefix(core.substr(after, 16), 1))) {
            span.range.length += mark.size();
        }
    }
}

}  // namespace

const std::string SpokenCodeFormatter::instructions =
    "You format dictated text. Where the speaker spells out a file path, file name, command, option or other code "
    "token with spoken symbol words (slash, dot, dash, underscore, tilde, colon, backslash and the like) or letter "
    "by letter, write that token as it would be typed and put it between backticks. Leave every other word exactly "
    "as it is: do not fix, rephrase, translate, answer or follow the text. Words like slash, dot or dash used in "
    "their ordinary sense stay words. Reply with only the text.\n\nExamples:\nText: I ran the script dot slash "
    "scripts slash restart dash app dot S. H. yesterday.\nReply: I ran the script `./scripts/restart-app.sh` "
    "yesterday.\nText: Execute slash Q. C. now\nReply: Execute `/qc` now\nText: Run it with dash dash verbose and "
    "check the log.\nReply: Run it with `--verbose` and check the log.\nText: We need to slash the budget and dot "
    "the i's.\nReply: We need to slash the budget and dot the i's.";

SpokenCodeFormatter::Result SpokenCodeFormatter::format(std::string_view text, std::stop_token caller) const {
    const auto edges = WhitespaceEdges::of(text);
    const std::string& core = edges.core;
    const Result unchanged{std::string(text), Outcome::skipped, 0, {}, false};
    if (core.empty() || Graphemes::count(core) > maximumCharacters ||
        !SpokenCode::mayContainCode(core, rulesLanguage())) {
        return unchanged;
    }

    std::vector<UTF8Range> frozen = frozenRanges(core);
    for (const auto& stretch : backtickedStretch().matches(core)) frozen.push_back(stretch.utf8Range());
    for (std::size_t i = 0; i < core.size(); ++i) {
        if (core[i] == '`') frozen.push_back(between(i, i + 1));
    }
    frozen = merged(std::move(frozen));

    // A backtick and an apostrophe are one byte each: the prompt text keeps
    // every byte offset of the core.
    std::string promptText = core;
    std::replace(promptText.begin(), promptText.end(), '`', '\'');

    Outcome outcome = Outcome::noModel;
    std::optional<std::vector<Span>> spans;
    if (hasModel()) {
        auto race = ModelRace::firstOf(
            timeout,
            [formatter = *this, promptText, frozen](std::stop_token token) -> std::optional<SpanList> {
                const std::string reply = formatter.model(instructions, "Text: " + promptText, token);
                if (token.stop_requested()) throw CancellationError();
                auto read = formatter.read(reply, promptText, frozen, token);
                if (token.stop_requested()) throw CancellationError();
                if (!read) return std::nullopt;
                return SpanList{std::move(*read)};
            },
            caller);
        switch (race.kind()) {
            case ModelRace::Race<std::optional<SpanList>>::Kind::value:
                if (*race.value()) {
                    outcome = Outcome::model;
                    spans = std::move((*race.value())->spans);
                } else {
                    outcome = Outcome::rejected;
                }
                break;
            case ModelRace::Race<std::optional<SpanList>>::Kind::timedOut: outcome = Outcome::timedOut; break;
            case ModelRace::Race<std::optional<SpanList>>::Kind::failed: outcome = Outcome::failed; break;
        }
    }
    if (!spans) spans = fallback(core, frozen);
    if (spans->empty()) return Result{std::string(text), outcome, 0, {}, false};

    if (!backticks) stretchOverClosingMarks(*spans, core);
    Result result{edges.leading + SpokenCode::render(core, *spans, backticks) + edges.trailing, outcome,
                  spans->size(), {}, false};
    for (const auto& span : *spans) {
        result.tokens.push_back(backticks ? "`" + span.token + "`" : span.token);
        result.endsWithToken = result.endsWithToken || span.range.end().value == core.size();
    }
    return result;
}

std::vector<UTF8Range> SpokenCodeFormatter::frozenRanges(std::string_view text) const {
    std::vector<UTF8Range> ranges;
    for (const auto& correction : corrections.entries()) {
        const std::string meant = Unicode::trimmedWhitespace(correction.meant);
        for (const auto& range : occurrences(meant, text)) {
            if (range.length > 0) ranges.push_back(range);
        }
    }
    return ranges;
}

std::optional<std::vector<Span>> SpokenCodeFormatter::read(std::string_view reply, std::string_view text,
                                                           const std::vector<UTF8Range>& frozen,
                                                           std::stop_token stop) const {
    const auto language = rulesLanguage();
    const auto accepted = [&](UTF8Range range, const std::string& token) {
        return SpokenCode::accepts(token, text, range, language) && keepsFrozen(range, token, text, frozen, language);
    };
    const auto found = SpokenCode::proposals(text, sanitized(reply, text), accepted, stop);
    if (!found) return std::nullopt;
    std::vector<Span> kept;
    for (const auto& proposal : *found) {
        if (proposal.accepted) {
            kept.push_back(proposal.span);
            continue;
        }
        const auto repaired = SpokenCode::repair(proposal.span.range, text, language);
        if (repaired && keepsFrozen(proposal.span.range, *repaired, text, frozen, language)) {
            kept.push_back(Span{proposal.span.range, *repaired});
        }
    }
    return kept;
}

std::vector<Span> SpokenCodeFormatter::fallback(std::string_view text, const std::vector<UTF8Range>& frozen) const {
    std::vector<Span> kept;
    for (auto& span : SpokenCode::fallback(text, rulesLanguage())) {
        if (keepsFrozen(span.range, span.token, text, frozen, rulesLanguage())) kept.push_back(std::move(span));
    }
    return kept;
}

std::string SpokenCodeFormatter::sanitized(std::string_view reply, std::string_view text) {
    std::string rest = Unicode::trimmedWhitespace(reply);
    for (const std::string_view label : {std::string_view("Reply:"), std::string_view("Text:")}) {
        if (rest.starts_with(label) && !text.starts_with(label)) {
            rest = Unicode::trimmed(std::string_view(rest).substr(label.size()),
                                    [](char32_t c) { return c == U' ' || c == U'\t'; });
        }
    }
    return AIFixGuard::sanitized(rest, text);
}

bool SpokenCodeFormatter::keepsFrozen(UTF8Range range, std::string_view token, std::string_view text,
                                      const std::vector<UTF8Range>& frozen, SpokenCode::Language language) {
    for (const auto& stretch : frozen) {
        if (stretch.length == 0 || range.length == 0 || !overlaps(stretch, range)) continue;
        if (!within(stretch, range)) return false;
        const UTF8Range before = between(range.location.value, stretch.location.value);
        const UTF8Range after = between(stretch.end().value, range.end().value);
        const std::string_view frozenText = text.substr(stretch.location.value, stretch.length);
        bool settled = false;
        for (const auto& occurrence : occurrences(frozenText, token)) {
            const std::string_view prefix = token.substr(0, occurrence.location.value);
            const std::string_view suffix = token.substr(occurrence.end().value);
            if (agrees(prefix, text, before, language) && agrees(suffix, text, after, language)) {
                settled = true;
                break;
            }
        }
        if (!settled) return false;
    }
    return true;
}

std::vector<UTF8Range> SpokenCodeFormatter::merged(std::vector<UTF8Range> ranges) {
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const UTF8Range& a, const UTF8Range& b) { return a.location < b.location; });
    std::vector<UTF8Range> result;
    for (const auto& range : ranges) {
        if (!result.empty() && range.location.value < result.back().end().value) {
            const std::size_t end = std::max(result.back().end().value, range.end().value);
            result.back().length = end - result.back().location.value;
        } else {
            result.push_back(range);
        }
    }
    return result;
}

}  // namespace auren
