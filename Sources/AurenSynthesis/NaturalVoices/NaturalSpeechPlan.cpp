#include "AurenSynthesis/NaturalVoices/NaturalSpeechPlan.hpp"

#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"

namespace auren {

namespace {

using PlanCharacters = NaturalSpeechPlan::Characters;
using PlanRange = NaturalSpeechPlan::Range;

const std::vector<std::string_view> planSentenceEnds{".", "!", "?", "\xE2\x80\xA6"};
const std::vector<std::string_view> planClauseEnds{",", ";", ":"};
const std::vector<std::string_view> planHeadingEnds{".", "!", "?", "\xE2\x80\xA6", ";", ":", ","};

std::string_view planCharacter(const PlanCharacters& text, std::size_t index) {
    const std::size_t start = index == 0 ? 0 : text.ends[index - 1];
    return std::string_view(text.text).substr(start, text.ends[index] - start);
}

// White space by the character's first code point (line breaks included).
bool planIsWhitespace(std::string_view character) {
    const auto first = static_cast<unsigned char>(character[0]);
    if (first < 0x80) return first == ' ' || (first >= '\t' && first <= '\r');
    return Characters::isWhitespace(character);
}

bool planIsHorizontalSpace(std::string_view character) {
    const auto first = static_cast<unsigned char>(character[0]);
    if (first < 0x80) return first == ' ' || first == '\t';
    return Characters::isWhitespace(character) && !Characters::isLineBreak(character);
}

bool planIsOneOf(std::string_view character, const std::vector<std::string_view>& set) {
    // Every terminator is ASCII punctuation or the ellipsis, led by E2.
    const auto first = static_cast<unsigned char>(character[0]);
    if ((first < 0x80 && (first < '!' || first > '?')) || (first >= 0x80 && first != 0xE2)) return false;
    for (const std::string_view member : set) {
        if (member.size() != character.size()) continue;
        if (member.size() == 1 ? member[0] == character[0] : member == character) return true;
    }
    return false;
}

// The byte ranges of the text's paragraphs: cut at every line feed, run of
// spaces, tabs and no-break spaces, and second line feed; empty ones kept.
std::vector<std::pair<std::size_t, std::size_t>> planParagraphRanges(const std::string& text) {
    std::vector<std::pair<std::size_t, std::size_t>> paragraphs;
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
            paragraphs.emplace_back(start, i);
            start = j + 1;
            i = j + 1;
        } else {
            ++i;
        }
    }
    paragraphs.emplace_back(start, text.size());
    return paragraphs;
}


// A code point that is a character of its own beside another such code point
// (grapheme cluster break property Other or Control, not Prepend, not a
// joiner or extender, not Hangul, a regional indicator or pictographic):
// below the combining marks, and general punctuation but its joiners,
// controls and pictographs.
bool planIsPlain(char32_t c) {
    if (c < 0x300) return true;
    if (c >= 0x2010 && c <= 0x2027) return true;
    return c >= 0x2030 && c <= 0x205E && c != 0x203C && c != 0x2049;
}

// The code point at `i` and its length; nothing for ill-formed bytes.
bool planDecode(std::string_view text, std::size_t i, char32_t& c, std::size_t& length) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
        c = byte;
        length = 1;
        return true;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
        length = 2;
        c = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        length = 3;
        c = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        length = 4;
        c = byte & 0x07;
    } else {
        return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return false;
        c = (c << 6) | (next & 0x3F);
    }
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    return c >= smallest && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Calls `visit(start, end)` for each user-perceived character of the text,
// as Graphemes::forEach does: runs of code points that never join their
// neighbours are cut at once, only the runs around the others go through the
// break iterator, and ill-formed text from there on goes to it whole.
template <class Visit>
__attribute__((flatten)) void planWalk(std::string_view view, Visit visit) {
    const auto throughIterator = [&visit, view](std::size_t start, std::size_t end) {
        Graphemes::forEach(view.substr(start, end - start), [&visit, start](std::size_t first, std::size_t last) {
            visit(start + first, start + last);
            return true;
        });
    };
    // `start`: every character before it was visited; `previous`: where the
    // last code point began, and whether it was plain.
    std::size_t start = 0;
    std::size_t previous = 0;
    bool previousPlain = false;
    bool complex = false;  // a code point since `start` may join a neighbour
    for (std::size_t i = 0; i < view.size();) {
        char32_t c = 0;
        std::size_t length = 0;
        if (!planDecode(view, i, c, length)) {
            throughIterator(start, view.size());
            return;
        }
        const bool plain = planIsPlain(c);
        const bool crlf = c == '\n' && view[previous] == '\r';
        if (plain && previousPlain && !crlf) {
            // A boundary before `i`, certain: every character up to it is known.
            if (complex) {
                throughIterator(start, i);
                complex = false;
            } else if (i > start) {
                visit(start, i);
            }
            start = i;
        } else if (!plain) {
            complex = true;
        }
        previous = i;
        previousPlain = plain;
        i += length;
    }
    if (view.size() > start) {
        if (complex) {
            throughIterator(start, view.size());
        } else {
            visit(start, view.size());
        }
    }
}

std::string planText(const PlanCharacters& text, PlanRange range) {
    const std::size_t start = range.begin == 0 ? 0 : text.ends[range.begin - 1];
    const std::size_t end = range.end == 0 ? 0 : text.ends[range.end - 1];
    return text.text.substr(start, end - start);
}

}  // namespace

std::vector<NaturalSpeechPlan::Block> NaturalSpeechPlan::blocks(std::string_view text) {
    std::string unified;
    unified.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t pair = text.find("\r\n", at);
        const std::size_t end = pair == std::string_view::npos ? text.size() : pair;
        unified.append(text.substr(at, end - at));
        at = end + 1;  // the line feed of the pair starts the next run
    }
    // One walk over the text's characters; a line feed is a character of its
    // own, so paragraphs begin and end on character boundaries.
    const auto ranges = planParagraphRanges(unified);
    // Each paragraph's words joined by single spaces, a word copied whole,
    // with its length and last character.
    struct Paragraph {
        std::string text;
        std::size_t length = 0;
        std::string_view last;  // in the unified text
    };
    std::vector<Paragraph> paragraphs;
    Paragraph current;
    std::size_t paragraph = 0;
    const std::string_view whole = unified;
    std::size_t wordStart = 0;  // byte offset of the word's first character
    std::size_t wordLength = 0;  // its characters so far
    std::size_t lastStart = 0;  // byte range of the word's last character so far
    std::size_t lastEnd = 0;
    bool inWord = false;
    const auto finishWord = [&] {
        if (!inWord) return;
        inWord = false;
        if (!current.text.empty()) {
            current.text += ' ';
            ++current.length;
        }
        current.text.append(whole.substr(wordStart, lastEnd - wordStart));
        current.length += wordLength;
        current.last = whole.substr(lastStart, lastEnd - lastStart);
    };
    const auto finishParagraph = [&] {
        finishWord();
        if (!current.text.empty()) paragraphs.push_back(std::move(current));
        current = Paragraph{};
    };
    planWalk(whole, [&](std::size_t start, std::size_t end) {
        while (paragraph < ranges.size() && start >= ranges[paragraph].second) {
            finishParagraph();
            ++paragraph;
        }
        if (paragraph == ranges.size() || start < ranges[paragraph].first) return;  // a separator
        if (planIsWhitespace(whole.substr(start, end - start))) {
            finishWord();
            return;
        }
        if (!inWord) {
            inWord = true;
            wordStart = start;
            wordLength = 0;
        }
        ++wordLength;
        lastStart = start;
        lastEnd = end;
    });
    finishParagraph();

    std::vector<Block> plan;
    const std::size_t count = paragraphs.size();
    for (std::size_t index = 0; index < count; ++index) {
        Paragraph& text = paragraphs[index];
        const bool heading =
            index == 0 && count > 1 && text.length <= headingLength && !planIsOneOf(text.last, planHeadingEnds);
        const double pause = index + 1 == count ? 0.0 : (heading ? headingPause : paragraphPause);
        std::vector<std::string> cut;
        if (text.length <= maximumBlockLength) {
            cut.push_back(std::move(text.text));
        } else {
            cut = split(characters(std::move(text.text)), maximumBlockLength);
        }
        for (std::size_t piece = 0; piece < cut.size(); ++piece) {
            plan.push_back(Block{std::move(cut[piece]), piece + 1 == cut.size() ? pause : 0.0, heading,
                                 static_cast<int>(index)});
        }
    }
    return plan;
}

NaturalSpeechPlan::Characters NaturalSpeechPlan::characters(std::string text) {
    Characters result{std::move(text), {}};
    result.ends.reserve(result.text.size());
    planWalk(result.text, [&result](std::size_t, std::size_t end) { result.ends.push_back(end); });
    return result;
}

std::vector<std::string> NaturalSpeechPlan::split(std::string_view paragraph, std::size_t maximumLength) {
    return split(characters(std::string(paragraph)), maximumLength);
}

std::vector<std::string> NaturalSpeechPlan::split(const Characters& paragraph, std::size_t maximumLength) {
    if (paragraph.ends.size() <= maximumLength) return {paragraph.text};
    const auto tooLong = [maximumLength](Range range) { return range.length() > maximumLength; };

    std::vector<Range> current = pieces(paragraph, Range{0, paragraph.ends.size()}, planSentenceEnds);
    std::vector<Range> next;
    for (const Range piece : current) {
        if (!tooLong(piece)) {
            next.push_back(piece);
            continue;
        }
        for (const Range clause : pieces(paragraph, piece, planClauseEnds)) next.push_back(clause);
    }
    current.swap(next);
    next.clear();
    for (const Range piece : current) {
        if (!tooLong(piece)) {
            next.push_back(piece);
            continue;
        }
        std::size_t start = piece.begin;
        for (std::size_t i = piece.begin; i <= piece.end; ++i) {
            if (i < piece.end && planCharacter(paragraph, i) != " ") continue;
            if (i > start) next.push_back(Range{start, i});
            start = i + 1;
        }
    }
    current.swap(next);
    next.clear();
    for (const Range piece : current) {
        if (!tooLong(piece)) {
            next.push_back(piece);
            continue;
        }
        for (std::size_t start = piece.begin; start < piece.end; start += maximumLength) {
            next.push_back(Range{start, std::min(piece.end, start + maximumLength)});
        }
    }

    // Packing: a space between pieces, the accumulator emitted once the next
    // piece would make it too long.
    std::vector<std::string> packed;
    std::string accumulator;
    std::size_t accumulated = 0;
    for (const Range piece : next) {
        const std::size_t candidate = accumulated == 0 ? piece.length() : accumulated + 1 + piece.length();
        if (candidate > maximumLength) {
            if (accumulated != 0) packed.push_back(std::move(accumulator));
            accumulator = planText(paragraph, piece);
            accumulated = piece.length();
        } else {
            if (accumulated != 0) accumulator += ' ';
            accumulator += planText(paragraph, piece);
            accumulated = candidate;
        }
    }
    if (accumulated != 0) packed.push_back(std::move(accumulator));
    return packed;
}

std::vector<NaturalSpeechPlan::Range> NaturalSpeechPlan::pieces(const Characters& text, Range range,
                                                                 const std::vector<std::string_view>& terminators) {
    std::vector<Range> result;
    const auto keepTrimmed = [&](Range piece) {
        while (piece.begin < piece.end && planIsHorizontalSpace(planCharacter(text, piece.begin))) ++piece.begin;
        while (piece.end > piece.begin && planIsHorizontalSpace(planCharacter(text, piece.end - 1))) --piece.end;
        if (piece.length() != 0) result.push_back(piece);
    };
    std::size_t start = range.begin;
    for (std::size_t i = range.begin; i < range.end; ++i) {
        if (!planIsOneOf(planCharacter(text, i), terminators)) continue;
        if (i + 1 != range.end && planCharacter(text, i + 1) != " ") continue;
        keepTrimmed(Range{start, i + 1});
        start = i + 1;
    }
    keepTrimmed(Range{start, range.end});
    return result;
}

}  // namespace auren
