/*
 * Cuts meeting lines and lists of notes into portions whose estimated token cost fits a budget,
 * and writes note lists out as text. Lines go through parts, which tidies their white space and
 * hands each to pieces; that cuts a long line at sentences, then words, then characters, and packs
 * the results greedily. When a portion still proves too large, halves and noteHalves divide it
 * again, while batches and roundRobin group or thin out note lists. Apart from one sentence
 * iterator kept by each thread, nothing is remembered between calls.
 */
#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"

// How a meeting is cut to fit a model: estimates, sentences, runs, pieces,
// parts, halves, batches and the notes text.

namespace auren {

namespace {

// The estimate of a text of `bytes` UTF-8 bytes.
constexpr std::int64_t summaryTokensOfBytes(std::size_t bytes) {
    // Three bytes count as one token, rounded up: 7 bytes give (7 + 2) / 3 = 3, and an empty text
    // costs 0.
    return (static_cast<std::int64_t>(bytes) + 2) / 3;
}

// This thread's sentence break iterator: making one costs a fraction of a
// millisecond (the locale's rules and its abbreviation filter), so each
// thread keeps the one it made. None when ICU cannot make one.
icu::BreakIterator* summarySentenceIterator() {
    // An iterator holds its text and position, so threads sharing one would disturb each other's
    // walk. A null result is kept too: a thread that failed to make one does not try again.
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createSentenceInstance(icu::Locale("en@ss=standard"), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return iterator.get();
}

// A line's text with every run of white space (line breaks included) made
// one space, and none at either end.
std::string summaryCollapsedText(std::string_view text) {
    std::string collapsed;
    collapsed.reserve(text.size());
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // as ASCII.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // In ASCII every byte is a character (CR LF are both white space)
        // and the white space is the tab to the carriage return and the space.
        bool pendingSpace = false;
        for (const char c : text) {
            if (c == ' ' || (c >= '\t' && c <= '\r')) {
                // The space is only owed here and written before the next word, so a run at the
                // end vanishes. A run at the start owes nothing, as collapsed is still empty: " a
                // \r\n b " becomes "a b".
                pendingSpace = !collapsed.empty();
                continue;
            }
            if (pendingSpace) collapsed += ' ';
            pendingSpace = false;
            collapsed += c;
        }
        return collapsed;
    }
    for (const std::string& word : Graphemes::splitAtWhitespace(text)) {
        if (!collapsed.empty()) collapsed += ' ';
        collapsed += word;
    }
    return collapsed;
}

// The estimate of "speaker: text".
std::int64_t summaryLineTokens(const MeetingSummaryLine& line) {
    // The 2 stands for the ": " between name and words, so "Ana" with 10 bytes of text is 15
    // bytes, or 5 tokens.
    return summaryTokensOfBytes(line.speaker.size() + 2 + line.text.size());
}

// A list cut after its first size / 2 entries.
template <class T>
std::pair<std::vector<T>, std::vector<T>> summaryHalvedList(const std::vector<T>& items) {
    // With an odd count the second list is the longer: 5 entries give 2 and 3. A single entry
    // would leave the first list empty, so callers make sure there are two.
    const auto middle = items.begin() + static_cast<std::ptrdiff_t>(items.size() / 2);
    return {std::vector<T>(items.begin(), middle), std::vector<T>(middle, items.end())};
}

// The block of one note list in the notes text, numbered `number`.
std::string summaryNotesBlock(const std::vector<std::string>& notes, std::size_t number) {
    // The block ends without a line break; whoever joins blocks adds it and must count its byte.
    std::string block = "Part " + std::to_string(number) + ":\n";
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) block += '\n';
        block += "- ";
        block += notes[i];
    }
    return block;
}

}  // namespace

std::int64_t MeetingSummarizer::estimatedTokens(std::string_view text) {
    return summaryTokensOfBytes(text.size());
}

// Takes 55 percent of the context, with 200 as the floor for small, zero or negative sizes. For
// 4096: 40 * 55 = 2200, plus 96 * 55 / 100 = 52, gives 2252.
std::int64_t MeetingSummarizer::budget(std::int64_t contextTokens) {
    // contextTokens * 55 / 100 without the product overflowing.
    const std::int64_t share = contextTokens / 100 * 55 + contextTokens % 100 * 55 / 100;
    return std::max<std::int64_t>(share, 200);
}

// Sentences come back in order, trimmed, with blank ones dropped, so text of nothing but white
// space gives an empty list.
std::vector<std::string> MeetingSummarizer::sentences(std::string_view text) {
    std::vector<std::string> found;
    const auto add = [&](std::string_view sentence) {
        std::string trimmed = Unicode::trimmedWhitespace(sentence);
        if (!trimmed.empty()) found.push_back(std::move(trimmed));
    };
    if (text.empty()) return found;
    icu::BreakIterator* iterator = summarySentenceIterator();
    UErrorCode status = U_ZERO_ERROR;
    // The bytes are read in place, not copied. The thread's iterator still refers to them after
    // the return, which is why each call must set its own text before walking.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    const std::unique_ptr<UText, decltype(&utext_close)> closer(utext, &utext_close);
    // A failed opening or a failed setText both end up in status, so the one check below covers
    // them.
    if (iterator != nullptr && U_SUCCESS(status)) iterator->setText(utext, status);
    if (iterator == nullptr || U_FAILURE(status)) {
        // Without sentence breaks the whole text is one sentence.
        add(text);
        return found;
    }
    // Over UTF-8 text the boundaries are byte offsets.
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        add(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        start = end;
    }
    return found;
}

// Cuts between whole characters (grapheme clusters), so the runs joined together give the text
// back exactly. With a budget of 2, at most 6 bytes fit, and "abcdefgh" becomes "abcdef" and "gh".
std::vector<std::string> MeetingSummarizer::characterRuns(std::string_view text, std::int64_t budget) {
    if (estimatedTokens(text) <= budget) return {std::string(text)};
    std::vector<std::string> runs;
    std::string current;
    Graphemes::forEach(text, [&](std::size_t start, std::size_t end) {
        const std::string_view character = text.substr(start, end - start);
        // The emptiness test lets a character that is over the budget by itself stand as its own
        // run; without it an empty run would be pushed first.
        if (summaryTokensOfBytes(current.size() + character.size()) > budget && !current.empty()) {
            runs.push_back(std::move(current));
            current.assign(character);
        } else {
            current += character;
        }
        return true;
    });
    if (!current.empty()) runs.push_back(std::move(current));
    return runs;
}

// Packs words into runs up to the budget, and cuts a word that is too long with characterRuns.
// Chunks of one word are never rejoined with a space between them: a chunk was closed because not
// even the next character fitted. Its last chunk may share a run with the word that follows.
std::vector<std::string> MeetingSummarizer::wordRuns(std::string_view text, std::int64_t budget) {
    std::vector<std::string> runs;
    std::string current;
    std::size_t at = 0;
    while (at <= text.size()) {
        // The min turns "not found" into the end of the text; npos + 1 would wrap to 0 and start
        // the scan again.
        const std::size_t space = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, space - at);
        at = space + 1;
        if (word.empty()) continue;
        for (std::string& chunk : characterRuns(word, budget)) {
            if (current.empty()) {
                current = std::move(chunk);
            } else if (summaryTokensOfBytes(current.size() + 1 + chunk.size()) <= budget) {
                current += ' ';
                current += chunk;
            } else {
                runs.push_back(std::move(current));
                current = std::move(chunk);
            }
        }
    }
    if (!current.empty()) runs.push_back(std::move(current));
    return runs;
}

// Each piece repeats the speaker, so it can stand alone in another part. A line that fits is
// returned as it is.
std::vector<MeetingSummaryLine> MeetingSummarizer::pieces(const MeetingSummaryLine& line, std::int64_t budget) {
    if (summaryLineTokens(line) <= budget) return {line};
    // The name is priced apart from the words, and rounding both up can only overestimate the sum.
    // With a budget of 20, "Ana: " costs 2 and leaves 18. The floor of 1 keeps the cutting going
    // when the name alone uses up the budget; pieces then exceed it.
    const std::int64_t room = std::max<std::int64_t>(budget - summaryTokensOfBytes(line.speaker.size() + 2), 1);
    std::vector<std::string> runs;
    for (std::string& sentence : sentences(line.text)) {
        if (estimatedTokens(sentence) > room) {
            for (std::string& run : wordRuns(sentence, room)) runs.push_back(std::move(run));
        } else {
            runs.push_back(std::move(sentence));
        }
    }
    std::vector<MeetingSummaryLine> cut;
    std::string current;
    for (std::string& run : runs) {
        const std::size_t candidateBytes = current.empty() ? run.size() : current.size() + 1 + run.size();
        // A run larger than the room, such as one long character, arrives here even with current
        // empty and becomes a piece by itself.
        if (summaryTokensOfBytes(candidateBytes) > room) {
            if (!current.empty()) cut.push_back({line.speaker, std::move(current)});
            current = std::move(run);
        } else {
            if (!current.empty()) current += ' ';
            current += run;
        }
    }
    if (!current.empty()) cut.push_back({line.speaker, std::move(current)});
    return cut;
}

// Fills each part in line order and closes it when the next piece would pass the budget. A part
// goes over only when it holds a single piece.
std::vector<MeetingSummarizer::Part> MeetingSummarizer::parts(const std::vector<MeetingSummaryLine>& lines,
                                                               std::int64_t budget) {
    std::vector<Part> cut;
    Part current;
    std::int64_t cost = 0;
    for (const MeetingSummaryLine& line : lines) {
        MeetingSummaryLine collapsed{line.speaker, summaryCollapsedText(line.text)};
        // Blank lines are dropped, so a meeting without words yields no parts, which summarize
        // reports as an empty transcript.
        if (collapsed.text.empty()) continue;
        for (MeetingSummaryLine& piece : pieces(collapsed, budget)) {
            // The extra 1 covers the line break that joins lines in the prompt.
            const std::int64_t pieceCost = summaryLineTokens(piece) + 1;
            if (!current.empty() && cost + pieceCost > budget) {
                cut.push_back(std::move(current));
                // A moved-from vector has no promised content, so it is cleared before reuse.
                current.clear();
                cost = 0;
            }
            current.push_back(std::move(piece));
            cost += pieceCost;
        }
    }
    if (!current.empty()) cut.push_back(std::move(current));
    return cut;
}

// Gives nothing when the part is empty or its only line cannot be cut further; callers take that
// as the end of cutting.
std::optional<std::pair<MeetingSummarizer::Part, MeetingSummarizer::Part>> MeetingSummarizer::halves(
    const Part& part) {
    if (part.size() >= 2) return summaryHalvedList(part);
    if (part.empty()) return std::nullopt;
    // A line costing 30 is cut for 30 / 2 + 1 = 16. That can yield more than two pieces, which are
    // then divided by count: 3 pieces become 1 and 2.
    const std::int64_t half = std::max<std::int64_t>(summaryLineTokens(part.front()) / 2 + 1, 1);
    const std::vector<MeetingSummaryLine> cut = pieces(part.front(), half);
    if (cut.size() < 2) return std::nullopt;
    return summaryHalvedList(cut);
}

// Divides between lists while there are two or more, and only then within the last one, so a list
// with a single note cannot be halved.
std::optional<std::pair<MeetingSummarizer::NoteLists, MeetingSummarizer::NoteLists>> MeetingSummarizer::noteHalves(
    const NoteLists& notes) {
    if (notes.size() >= 2) return summaryHalvedList(notes);
    if (notes.empty() || notes.front().size() < 2) return std::nullopt;
    auto [first, second] = summaryHalvedList(notes.front());
    return std::pair{NoteLists{std::move(first)}, NoteLists{std::move(second)}};
}

// Groups neighbouring lists without ever splitting one; a list over the budget gets a batch to
// itself.
std::vector<MeetingSummarizer::NoteLists> MeetingSummarizer::batches(const NoteLists& notes, std::int64_t budget) {
    std::vector<NoteLists> grouped;
    NoteLists current;
    std::size_t currentBytes = 0;  // of notesText(current)
    for (const std::vector<std::string>& list : notes) {
        // The number is part of the price, as "Part 10:" is a byte longer than "Part 9:".
        const std::size_t blockBytes = summaryNotesBlock(list, current.size() + 1).size();
        const std::size_t candidateBytes = current.empty() ? blockBytes : currentBytes + 1 + blockBytes;
        if (!current.empty() && summaryTokensOfBytes(candidateBytes) > budget) {
            grouped.push_back(std::move(current));
            current.clear();
            // The list opens a new batch and is numbered 1 there, so it is measured again instead
            // of reusing blockBytes.
            currentBytes = summaryNotesBlock(list, 1).size();
        } else {
            currentBytes = candidateBytes;
        }
        current.push_back(list);
    }
    if (!current.empty()) grouped.push_back(std::move(current));
    return grouped;
}

// Takes the first note of every list, then every second note, and so on, so a low limit still
// draws on many lists: [a, b, c] and [d] with limit 3 give a, d, b.
std::vector<std::string> MeetingSummarizer::roundRobin(const NoteLists& lists, std::int64_t limit) {
    std::vector<std::string> taken;
    if (limit <= 0) return taken;
    const auto wanted = static_cast<std::uint64_t>(limit);
    for (std::size_t position = 0; taken.size() < wanted; ++position) {
        bool any = false;
        for (const std::vector<std::string>& list : lists) {
            if (position >= list.size()) continue;
            any = true;
            taken.push_back(list[position]);
            if (taken.size() == wanted) return taken;
        }
        // A pass that finds no note at this position means all lists are used up before the limit.
        if (!any) break;
    }
    return taken;
}

// Its layout must stay in step with the byte count kept in batches: one line break between blocks,
// numbers from 1.
std::string MeetingSummarizer::notesText(const NoteLists& notes) {
    std::string text;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) text += '\n';
        text += summaryNotesBlock(notes[i], i + 1);
    }
    return text;
}

}  // namespace auren
