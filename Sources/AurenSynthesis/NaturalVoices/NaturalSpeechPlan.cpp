#include "AurenSynthesis/NaturalVoices/NaturalSpeechPlan.hpp"

#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"

namespace auren {

namespace {

const std::string_view planSentenceEnds[] = {".", "!", "?", "\xE2\x80\xA6"};
const std::string_view planClauseEnds[] = {",", ";", ":"};
const std::string_view planHeadingEnds[] = {".", "!", "?", "\xE2\x80\xA6", ";", ":", ","};

bool planIsHorizontalSpace(std::string_view character) {
    return Characters::isWhitespace(character) && !Characters::isLineBreak(character);
}

bool planIsOneOf(std::string_view character, std::string_view terminators) {
    bool found = false;
    Graphemes::forEach(terminators, [&](std::size_t start, std::size_t end) {
        if (terminators.substr(start, end - start) == character) found = true;
        return !found;
    });
    return found;
}

std::string planTrimmed(const std::vector<std::string>& characters) {
    std::size_t first = 0;
    std::size_t last = characters.size();
    while (first < last && planIsHorizontalSpace(characters[first])) ++first;
    while (last > first && planIsHorizontalSpace(characters[last - 1])) --last;
    std::string text;
    for (std::size_t i = first; i < last; ++i) text += characters[i];
    return text;
}

// The text's paragraphs: cut at every line feed, run of spaces, tabs and
// no-break spaces, and second line feed; empty pieces kept.
std::vector<std::string> planParagraphs(const std::string& text) {
    std::vector<std::string> paragraphs;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\n') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < text.size()) {
            if (text[j] == ' ' || text[j] == '\t') {
                ++j;
            } else if (text.compare(j, 2, "\xC2\xA0") == 0) {
                j += 2;
            } else {
                break;
            }
        }
        if (j < text.size() && text[j] == '\n') {
            paragraphs.push_back(text.substr(start, i - start));
            start = j + 1;
            i = j + 1;
        } else {
            ++i;
        }
    }
    paragraphs.push_back(text.substr(start));
    return paragraphs;
}

std::string planJoined(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    return joined;
}

}  // namespace

std::vector<NaturalSpeechPlan::Block> NaturalSpeechPlan::blocks(std::string_view text) {
    std::string unified;
    unified.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        unified += text[i];
    }
    std::vector<std::string> paragraphs;
    for (const std::string& paragraph : planParagraphs(unified)) {
        std::string normal = planJoined(Graphemes::splitAtWhitespace(paragraph));
        if (!normal.empty()) paragraphs.push_back(std::move(normal));
    }
    std::vector<Block> plan;
    const std::size_t count = paragraphs.size();
    for (std::size_t index = 0; index < count; ++index) {
        const std::string& paragraph = paragraphs[index];
        bool heading = false;
        if (index == 0 && count > 1 && Graphemes::count(paragraph) <= headingLength) {
            const std::vector<std::string> characters = Graphemes::split(paragraph);
            heading = true;
            for (const std::string_view end : planHeadingEnds) {
                if (characters.back() == end) heading = false;
            }
        }
        const double pause = index + 1 == count ? 0.0 : (heading ? headingPause : paragraphPause);
        const std::vector<std::string> cut = split(paragraph, maximumBlockLength);
        for (std::size_t piece = 0; piece < cut.size(); ++piece) {
            plan.push_back(Block{cut[piece], piece + 1 == cut.size() ? pause : 0.0, heading, static_cast<int>(index)});
        }
    }
    return plan;
}

std::vector<std::string> NaturalSpeechPlan::split(std::string_view paragraph, std::size_t maximumLength) {
    if (Graphemes::count(paragraph) <= maximumLength) return {std::string(paragraph)};
    std::string sentenceEnds;
    for (const std::string_view end : planSentenceEnds) sentenceEnds += end;
    std::string clauseEnds;
    for (const std::string_view end : planClauseEnds) clauseEnds += end;

    const auto tooLong = [maximumLength](const std::string& piece) { return Graphemes::count(piece) > maximumLength; };
    std::vector<std::string> current = pieces(paragraph, sentenceEnds);
    std::vector<std::string> next;
    for (std::string& piece : current) {
        if (!tooLong(piece)) {
            next.push_back(std::move(piece));
            continue;
        }
        for (std::string& clause : pieces(piece, clauseEnds)) next.push_back(std::move(clause));
    }
    current.swap(next);
    next.clear();
    for (std::string& piece : current) {
        if (!tooLong(piece)) {
            next.push_back(std::move(piece));
            continue;
        }
        std::size_t start = 0;
        while (start <= piece.size()) {
            const std::size_t space = piece.find(' ', start);
            const std::size_t end = space == std::string::npos ? piece.size() : space;
            if (end > start) next.push_back(piece.substr(start, end - start));
            start = end + 1;
        }
    }
    current.swap(next);
    next.clear();
    for (std::string& piece : current) {
        if (!tooLong(piece)) {
            next.push_back(std::move(piece));
            continue;
        }
        std::string run;
        std::size_t length = 0;
        for (std::string& character : Graphemes::split(piece)) {
            run += character;
            if (++length == maximumLength) {
                next.push_back(std::move(run));
                run.clear();
                length = 0;
            }
        }
        if (!run.empty()) next.push_back(std::move(run));
    }

    std::vector<std::string> packed;
    std::string accumulator;
    for (const std::string& piece : next) {
        const std::string candidate = accumulator.empty() ? piece : accumulator + " " + piece;
        if (Graphemes::count(candidate) > maximumLength) {
            if (!accumulator.empty()) packed.push_back(std::move(accumulator));
            accumulator = piece;
        } else {
            accumulator = candidate;
        }
    }
    if (!accumulator.empty()) packed.push_back(std::move(accumulator));
    return packed;
}

std::vector<std::string> NaturalSpeechPlan::pieces(std::string_view text, std::string_view terminators) {
    const std::vector<std::string> characters = Graphemes::split(text);
    std::vector<std::string> result;
    std::vector<std::string> current;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        current.push_back(characters[i]);
        if (!planIsOneOf(characters[i], terminators)) continue;
        if (i + 1 != characters.size() && characters[i + 1] != " ") continue;
        std::string piece = planTrimmed(current);
        if (!piece.empty()) result.push_back(std::move(piece));
        current.clear();
    }
    std::string rest = planTrimmed(current);
    if (!rest.empty()) result.push_back(std::move(rest));
    return result;
}

}  // namespace auren
