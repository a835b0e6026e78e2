/*
 * Finds the note each reference marker in the text belongs to and places the note's text after the
 * sentence that cites it. resolve walks the markers of the body pages in reading order, trying the
 * footnotes of the marker's page first and then the numbered endnote blocks. Since numbering may
 * start again with each chapter, it carries the current block, the last number and the last
 * position from marker to marker, and so has to see them in order. Its maps are keyed by marker
 * index, the form that textMarkers and expand take. textMarkers picks out unpaired numbers that
 * look like ordinary text, and expand splits a paragraph around its notes.
 */
#include "AurenContent/PDF/PDFNotePairing.hpp"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <tuple>

#include "AurenContent/PDF/PDFChapters.hpp"
#include "AurenContent/PDF/PDFNoteText.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::PDFBookStructure {

namespace {

// Leading zeros are accepted, so "07" gives 7. A label with any other character, or a number too
// large for 64 bits, gives no value and is not looked up among the endnotes.
std::optional<std::int64_t> decimalLabel(const std::string& label) {
    if (label.empty() || !std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(label.data(), label.data() + label.size(), value);
    if (error != std::errc() || end != label.data() + label.size()) return std::nullopt;
    return value;
}

using Position = std::pair<std::int64_t, std::int64_t>;  // page, line

// The UTF-16 end offsets of the text's sentences, in order.
std::vector<std::size_t> sentenceEnds(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> sentences(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    std::vector<std::size_t> ends;
    // Without a sentence iterator the whole text counts as one sentence, so notes then follow the
    // paragraph.
    if (U_FAILURE(status) || !sentences) return {text.size()};
    const icu::UnicodeString unicode(text.data(), static_cast<int32_t>(text.size()));
    sentences->setText(unicode);
    for (int32_t end = sentences->next(); end != icu::BreakIterator::DONE; end = sentences->next())
        ends.push_back(static_cast<std::size_t>(end));
    return ends;
}

}  // namespace

std::optional<std::size_t> namedBlock(const std::vector<std::optional<std::string>>& names,
                                      const std::optional<std::string>& part) {
    if (!part) return std::nullopt;
    for (std::size_t index = 0; index < names.size(); ++index) {
        const std::optional<std::string>& name = names[index];
        // The space keeps numbers whole: the name "chapter 1" fits the part "chapter 1 the road"
        // but not "chapter 10 the sea". The first fitting block wins.
        if (name && !name->empty() && (*name == *part || part->starts_with(*name + " "))) return index;
    }
    return std::nullopt;
}

Pairing resolve(const PairingRequest& request, std::stop_token stop) {
    Pairing pairing;
    std::vector<std::set<std::int64_t>> used(request.endnotes.size());
    std::set<std::string> usedFootnotes;
    std::int64_t numbered = 0;
    std::int64_t paired = 0;
    std::size_t current = 0;
    std::int64_t lastNumber = 0;
    Position previous{-1, -1};
    const std::vector<ChapterPlace> places = chapterPlaces(request.chapters, request.content);
    const auto blockHas = [&](std::size_t block, std::int64_t number) {
        return block < request.endnotes.size() && request.endnotes[block].contains(number);
    };

    for (std::size_t page = 0; page < request.content.size(); ++page) {
        if (page >= request.roles.size() || request.roles[page] != Role::body) continue;
        for (std::size_t line = 0; line < request.content[page].size(); ++line) {
            for (const std::int64_t k : markerIndices(request.content[page][line])) {
                if (stop.stop_requested()) throw CancellationError();
                if (k < 0 || static_cast<std::size_t>(k) >= request.markers.size()) continue;
                const Position position{static_cast<std::int64_t>(page), static_cast<std::int64_t>(line)};
                const std::string& label = request.markers[static_cast<std::size_t>(k)];
                // A marker may have a recorded page other than the one its line now stands on, and
                // footnotes are looked up on the recorded page.
                const auto recorded = request.markerPages.find(k);
                const std::int64_t footnotePage = recorded == request.markerPages.end() ? position.first : recorded->second;

                if (footnotePage >= 0 && static_cast<std::size_t>(footnotePage) < request.footnotes.size()) {
                    const std::vector<Note>& notes = request.footnotes[static_cast<std::size_t>(footnotePage)];
                    std::optional<std::size_t> chosen;
                    // Takes the first unused note with this label, or the first one again when all
                    // are used. With two notes "*" on a page, the first marker gets the first, the
                    // second gets the second, and a third marker gets the first again.
                    for (std::size_t index = 0; index < notes.size(); ++index) {
                        if (notes[index].label != label) continue;
                        if (!chosen) chosen = index;
                        if (!usedFootnotes.contains(std::to_string(footnotePage) + ":" + std::to_string(index))) {
                            chosen = index;
                            break;
                        }
                    }
                    if (chosen) {
                        pairing.notes[k] = notes[*chosen].text;
                        pairing.footnotesOnly[k] = notes[*chosen].text;
                        usedFootnotes.insert(std::to_string(footnotePage) + ":" + std::to_string(*chosen));
                        // Footnote markers do not touch the endnote counts or the current block,
                        // so a book with both kinds keeps its endnote numbering in step.
                        continue;
                    }
                }
                const std::optional<std::int64_t> number = decimalLabel(label);
                if (!number || request.endnotes.empty()) continue;
                const std::int64_t q = *number;
                ++numbered;
                // True when no chapter heading lies after the previous numbered marker and up to
                // this one, a heading on the marker's own line included.
                const bool noChapterBetween =
                    places.empty() || std::none_of(places.begin(), places.end(), [&](const ChapterPlace& place) {
                        const Position at{place.page, static_cast<std::int64_t>(place.line)};
                        return at > previous && at <= position;
                    });
                const std::size_t next = current + 1;
                std::size_t target = current;
                std::int64_t newLast = lastNumber;
                if (!places.empty()) {
                    if (noChapterBetween) {
                        // Within a chapter the block stays the same, and a smaller number, such as
                        // a repeated reference to note 3 after note 9, does not lower the last
                        // number.
                        newLast = std::max(lastNumber, q);
                    } else {
                        std::optional<std::string> chapterName;
                        for (const ChapterPlace& place : places)
                            if (Position{place.page, static_cast<std::int64_t>(place.line)} <= position) chapterName = place.name;
                        // In a new chapter the block named after it comes first, provided it has
                        // this number. Failing that, the next block is tried once some number has
                        // been seen; after 14 in block 0, a marker 1 moves to block 1 if that
                        // holds a note 1.
                        if (const std::optional<std::size_t> named = namedBlock(request.names, chapterName);
                            named && blockHas(*named, q)) {
                            target = *named;
                            newLast = q;
                        } else if (lastNumber >= 1 && blockHas(next, q)) {
                            target = next;
                            newLast = q;
                        } else {
                            newLast = std::max(lastNumber, q);
                        }
                    }
                } else if (q > lastNumber) {
                    // Without known chapters, only a number that does not rise can mean a new
                    // block. The next block must begin with exactly that number and every note of
                    // the current one must have been cited, so a repeated reference does not
                    // switch too early.
                    newLast = q;
                } else if (next < request.endnotes.size() && !request.endnotes[next].empty() &&
                           request.endnotes[next].begin()->first == q &&
                           used[current].size() == (current < request.endnotes.size() ? request.endnotes[current].size() : 0)) {
                    target = next;
                    newLast = q;
                }
                // A number the block lacks gets no note but still counts towards the total, which
                // lowers the share of paired markers below.
                if (blockHas(target, q)) {
                    pairing.notes[k] = request.endnotes[target].at(q);
                    used[target].insert(q);
                    ++paired;
                }
                lastNumber = newLast;
                // Moves on only to a block that exists, so `current` stays a valid index into
                // `used`.
                current = target;
                previous = position;
            }
        }
    }
    for (std::size_t block = 0; block < request.endnotes.size(); ++block)
        for (const auto& [number, text] : request.endnotes[block])
            if (!used[block].contains(number)) pairing.uncited.push_back(text);
    for (std::size_t page = 0; page < request.footnotes.size(); ++page)
        for (std::size_t index = 0; index < request.footnotes[page].size(); ++index)
            if (!usedFootnotes.contains(std::to_string(page) + ":" + std::to_string(index)))
                pairing.uncitedFootnotes.push_back(request.footnotes[page][index].text);
    // At least 60 percent of the numbered markers must have found an endnote: 6 of 10 is enough, 5
    // of 10 is not. Multiplying both sides avoids a rounding division.
    pairing.endnotesPaired = !request.endnotes.empty() && numbered >= 1 && paired * 10 >= numbered * 6;
    return pairing;
}

std::set<std::int64_t> textMarkers(const std::vector<std::string>& markers,
                                   const std::map<std::int64_t, std::string>& notes) {
    std::set<std::int64_t> plain;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        if (notes.contains(index)) continue;
        const std::optional<std::int64_t> h = decimalLabel(markers[i]);
        if (!h) continue;
        const std::optional<std::int64_t> before = i > 0 ? decimalLabel(markers[i - 1]) : std::nullopt;
        const std::optional<std::int64_t> after = i + 1 < markers.size() ? decimalLabel(markers[i + 1]) : std::nullopt;
        // Reference numbers normally rise, so an unpaired number that neither rises from the one
        // before nor leads up to the one after is taken as text. In 7, 3, 3 the middle 3
        // qualifies; in 1, 2, 3 the 2 does not. A neighbour that is missing or not a number raises
        // no objection.
        if ((!before || *before >= *h) && (!after || *h >= *after)) plain.insert(index);
    }
    return plain;
}

std::vector<std::string> expand(const std::string& paragraph, const std::map<std::int64_t, std::string>& notes,
                                const std::vector<std::string>& markers, const std::set<std::int64_t>& literal) {
    std::string text;
    // The length of `text` in UTF-16 units, kept alongside because the sentence ends are counted
    // in those units and not in bytes.
    std::size_t units = 0;
    std::vector<std::pair<std::size_t, std::string>> remembered;
    for (std::size_t at = 0; at < paragraph.size();) {
        const Scalars::Scalar scalar = Scalars::at(paragraph, at);
        if (scalar.length == 0) break;
        if (scalar.value >= 0xF0000 && scalar.value <= 0xFFFFC) {
            const auto n = static_cast<std::int64_t>(scalar.value - 0xF0000);
            if (const auto note = notes.find(n); note != notes.end()) {
                // The marker itself is left out, and the note is remembered at the point where it
                // stood.
                remembered.emplace_back(units, note->second);
            } else if (literal.contains(n) && static_cast<std::size_t>(n) < markers.size()) {
                text += markers[static_cast<std::size_t>(n)];
                units += UTF16::units(markers[static_cast<std::size_t>(n)]).size();
            }
        } else {
            text.append(paragraph, at, scalar.length);
            units += scalar.value > 0xFFFF ? 2 : 1;
        }
        at += scalar.length;
    }
    if (remembered.empty()) {
        // A paragraph that held nothing but dropped markers yields no paragraph at all.
        if (Unicode::isBlank(text)) return {};
        return {text};
    }
    const std::u16string whole = UTF16::units(text);
    std::vector<std::string> pieces;
    std::size_t cut = 0;
    std::size_t placed = 0;
    // In "One. Two." the sentences end at 5 and 9, the space belonging to the first. A marker just
    // after "One." stands at 4, so its note comes between the two sentences.
    for (const std::size_t end : sentenceEnds(whole)) {
        const std::size_t first = placed;
        while (placed < remembered.size() && remembered[placed].first <= end) ++placed;
        // A sentence without notes is not cut off; it stays joined to the text that follows, up to
        // the next sentence with a note.
        if (placed == first) continue;
        pieces.push_back(UTF16::decoded(std::u16string_view(whole).substr(cut, end - cut)));
        for (std::size_t index = first; index < placed; ++index) pieces.push_back(footnoteParagraph(remembered[index].second));
        cut = end;
    }
    pieces.push_back(UTF16::decoded(std::u16string_view(whole).substr(std::min(cut, whole.size()))));
    // Notes that no sentence end reached still come out, as when the paragraph was only markers
    // and has no sentences.
    for (std::size_t index = placed; index < remembered.size(); ++index)
        pieces.push_back(footnoteParagraph(remembered[index].second));
    std::vector<std::string> result;
    for (const std::string& piece : pieces) {
        std::string trimmed = trimmedSpaces(piece);
        // Drops the empty remainder left when the last sentence had a note.
        if (!trimmed.empty()) result.push_back(std::move(trimmed));
    }
    return result;
}

}  // namespace auren::PDFBookStructure
