/*
 * Reads the lines of a book's notes sections and rebuilds the numbered notes from them. noteLines
 * gathers the lines page by page, setting aside bare numbers from the page top and flagging larger
 * type as headings. EndnoteParser then takes the lines strictly in order and decides for each
 * whether it starts a note, continues one, or opens a new block. A line that seems to continue a
 * note is held back for one step, because the next note may show that it was a heading. The
 * decisions depend on the last stored number and the heading waiting for a block, so lines cannot
 * be parsed independently.
 */
#include "AurenContent/PDF/PDFEndnoteBlocks.hpp"

#include <algorithm>

#include "AurenContent/PDF/PDFNoteText.hpp"
#include "AurenContent/PDF/PDFPageCleanup.hpp"
#include "AurenContent/Reading/ReadableDocument.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"

namespace auren::PDFBookStructure {

namespace {

bool isNumberLabel(const std::string& label) {
    return !label.empty() && std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool blockBeginsLowercase(const std::string& text) { return !text.empty() && Characters::isLowercase(Graphemes::prefix(text, 1)); }
bool blockBeginsUppercase(const std::string& text) { return !text.empty() && Characters::isUppercase(Graphemes::prefix(text, 1)); }

// The parser's state over all note lines, in order.
class EndnoteParser {
public:
    EndnoteParser(std::vector<std::string> parts, std::vector<std::string> texts)
        : parts_(std::move(parts)), texts_(std::move(texts)) {
        // The longest line stands for the full line width, against which item judges whether the
        // previous line was short.
        for (const std::string& text : texts_) longest_ = std::max(longest_, Graphemes::count(text));
    }

    void read(const std::vector<NoteLine>& items, const std::stop_token& stop) {
        for (std::size_t q = 0; q < items.size(); ++q) {
            if (stop.stop_requested()) throw CancellationError();
            item(items, q);
        }
        // The last line may still be held back, and without this it would be lost.
        flushPending();
    }

    EndnoteBlocks result() && { return std::move(made_); }

private:
    bool hasLast() const { return stored_ && !made_.blocks.empty(); }
    const std::string* lastNote() const {
        if (!hasLast()) return nullptr;
        const auto found = made_.blocks.back().find(lastNumber_);
        return found == made_.blocks.back().end() ? nullptr : &found->second;
    }
    // Call this only when hasLast() is true: back() needs a block, and the index operator would
    // add an empty note for a missing number.
    std::string& lastNoteText() { return made_.blocks.back()[lastNumber_]; }

    void flushPending() {
        if (!pending_) return;
        // A held line joins the note before it. Before the first numbered note there is none to
        // join, so the line is kept among the symbolic notes unless it reads as a heading.
        if (hasLast()) {
            lastNoteText() = joined(lastNoteText(), *pending_);
        } else if (!namesAPart(*pending_, parts_, true)) {
            made_.symbolic.push_back(*pending_);
        }
        pending_.reset();
    }

    // Adds a note to the current block or opens a new one. Number 1 opens a block whatever
    // `continues` says, and so does any number when no block exists yet.
    void store(std::int64_t number, const std::string& text, bool continues) {
        if (number != 1 && continues && !made_.blocks.empty()) {
            flushPending();
            made_.blocks.back()[number] = text;
        } else {
            // A held line that reads as a heading names the new block instead of being joined to
            // the last note. A heading already found by its type size takes precedence, and the
            // held line is then dropped.
            if (pending_ && namesAPart(*pending_, parts_, lastNote() == nullptr)) {
                if (!headingKey_) headingKey_ = ReadableDocument::titleKey(*pending_);
                pending_.reset();
            } else {
                flushPending();
            }
            // Blocks and names grow together, so names[i] is the heading of blocks[i]. The key is
            // cleared so that it names one block only.
            made_.blocks.emplace_back();
            made_.names.push_back(headingKey_);
            headingKey_.reset();
            made_.blocks.back()[number] = text;
        }
        stored_ = true;
        lastNumber_ = number;
        pending_.reset();
        lastWasSymbol_ = false;
    }

    // After a symbol note the line is joined to it at once. Otherwise the line held so far is
    // released and this one takes its place, so at most one line is held at a time.
    void continuation(const std::string& line) {
        if (lastWasSymbol_ && !made_.symbolic.empty()) {
            made_.symbolic.back() = joined(made_.symbolic.back(), line);
            return;
        }
        flushPending();
        pending_ = line;
    }

    // For a line whose number may have been set aside at the page top, before any note exists: a
    // heading is held back, and other text becomes the expected note.
    void partHeadingTest(const std::string& line, std::int64_t expected) {
        if (namesAPart(line, parts_, false))
            continuation(line);
        else
            store(expected, line, !headingKey_);
    }

    void item(const std::vector<NoteLine>& items, std::size_t q) {
        const NoteLine& item = items[q];
        const std::string& line = item.text;
        if (item.heading) {
            flushPending();
            headingKey_ = ReadableDocument::titleKey(line);
            return;
        }
        const std::optional<NoteStart> start = noteStart(line);
        if (start && !isNumberLabel(start->label)) {
            flushPending();
            made_.symbolic.push_back(start->text);
            lastWasSymbol_ = true;
            return;
        }
        const std::int64_t expected = stored_ ? lastNumber_ + 1 : 1;
        const std::string* last = lastNote();
        const std::string judged = pending_ ? *pending_ : last ? *last : std::string();
        // Under 60 percent of the longest line counts as short, as the last line of a paragraph
        // often is. With a longest line of 80 characters, that means 47 or fewer.
        const bool previousShort = q > 0 && Graphemes::count(items[q - 1].text) * 10 < longest_ * 6;
        const bool finished = endsSentence(judged) || (last != nullptr && previousShort);
        // Whether a note 1 may open a block here: under a heading, after a finished note, or after
        // a held line that is short enough for a heading (90 characters) or ends a sentence.
        bool mayStart = false;
        if (headingKey_)
            mayStart = true;
        else if (!pending_)
            mayStart = endsSentence(last ? *last : std::string("."));
        else
            mayStart = Graphemes::count(*pending_) <= 90 || endsSentence(*pending_);

        if (start) {
            const std::int64_t n = std::stoll(start->label);
            const std::string lastJoined = last ? (pending_ ? joined(*last, *pending_) : *last) : std::string();
            // The expected number is normally taken as it comes. If its text begins in lowercase,
            // it may be a wrapped line that happens to start with that number, so the note before
            // must look finished and have its brackets closed.
            if (n == expected && (last == nullptr || !blockBeginsLowercase(start->text) || (finished && bracketsClosed(lastJoined)))) {
                store(n, start->text, !headingKey_);
                return;
            }
            // Right below a heading any number opens the block, so a section whose first readable
            // note is 3 still gets its own block.
            if (headingKey_) {
                store(n, start->text, false);
                return;
            }
            if (n == 1 && mayStart && startsABlock(texts_, q, expected)) {
                store(1, start->text, false);
                return;
            }
            // Allows for up to three missing notes: with 5 expected, 6 to 8 are considered here.
            // The number is accepted after a finished note if its text begins with a capital;
            // after an unfinished one the line normally continues that note.
            if (n > expected && n <= expected + 3) {
                if (!finished) {
                    if (item.stray.contains(expected) && last == nullptr)
                        partHeadingTest(line, expected);
                    else
                        continuation(line);
                    return;
                }
                if (blockBeginsUppercase(start->text)) {
                    store(n, start->text, true);
                    return;
                }
            }
        }
        // Stray numbers.
        if (!start && headingKey_ && item.stray.contains(1)) {
            // The number 1 was set aside at the top of this page, so the first unnumbered line
            // under the heading is taken as the text of note 1.
            store(1, line, false);
            return;
        }
        // The set belongs to the whole page and is not used up. Storing the note moves the
        // expected number on, which keeps the next line from matching the same number again.
        if (item.stray.contains(expected)) {
            if (finished) {
                store(expected, line, !headingKey_);
            } else if (last == nullptr) {
                partHeadingTest(line, expected);
            } else {
                continuation(line);
            }
            return;
        }
        continuation(line);
    }

    std::vector<std::string> parts_;
    std::vector<std::string> texts_;
    std::size_t longest_ = 0;
    EndnoteBlocks made_;
    bool stored_ = false;
    std::int64_t lastNumber_ = 0;
    // The key of a heading that no block has taken yet. While it is set, the next stored note
    // opens a block.
    std::optional<std::string> headingKey_;
    // The line held back until it is known to be either text of the last note or a heading.
    std::optional<std::string> pending_;
    // Stays set until a numbered note is stored, so that unnumbered lines are added to the symbol
    // note.
    bool lastWasSymbol_ = false;
};

}  // namespace

std::vector<NoteLine> noteLines(const NotesSource& source) {
    std::vector<NoteLine> items;
    for (std::size_t page = 0; page < source.content.size(); ++page) {
        const bool notesPage = page < source.roles.size() && source.roles[page] == Role::notes;
        const auto below = source.notesBelow.find(static_cast<std::int64_t>(page));
        // A page counts if it is a notes page or had notes cut from it. If both hold, its own
        // lines come first.
        if (!notesPage && below == source.notesBelow.end()) continue;
        std::vector<std::string> lines;
        if (notesPage) lines = source.content[page];
        if (below != source.notesBelow.end())
            for (const NotesBelowBlock& block : below->second) lines.insert(lines.end(), block.lines.begin(), block.lines.end());

        std::size_t scan = 0;
        // A first line that is not a number, followed by one that is, is kept, and the scan starts
        // below it. The lines "Notes", "12", "", "13", "See above" leave "Notes" and "See above",
        // with 12 and 13 set aside.
        if (lines.size() >= 2 && !PDFReader::bareNumber(lines[0]) && PDFReader::bareNumber(lines[1])) scan = 1;
        std::set<std::int64_t> stray;
        std::size_t firstText = scan;
        while (firstText < lines.size()) {
            if (lines[firstText].empty()) {
                ++firstText;
            } else if (const std::optional<std::int64_t> number = PDFReader::bareNumber(lines[firstText])) {
                stray.insert(*number);
                ++firstText;
            } else {
                break;
            }
        }
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(scan), lines.begin() + static_cast<std::ptrdiff_t>(firstText));

        std::vector<double> sizes;
        if (page < source.pages.size())
            for (const auto& [text, size] : source.pages[page].lineSizes)
                if (size > 0) sizes.push_back(size);
        std::sort(sizes.begin(), sizes.end());
        // The lower middle of the sorted sizes, one for each distinct line text on the page. Sizes
        // 8, 8, 9, 12 give 8, so a heading must be larger than 8.64 points. A page without sizes
        // has no headings.
        const double median = sizes.empty() ? 0.0 : sizes[(sizes.size() - 1) / 2];
        for (const std::string& line : lines) {
            if (line.empty()) continue;
            bool heading = false;
            if (median > 0 && page < source.pages.size()) {
                const auto size = source.pages[page].lineSizes.find(line);
                heading = size != source.pages[page].lineSizes.end() && size->second > 1.08 * median;
            }
            items.push_back(NoteLine{line, stray, heading});
        }
    }
    return items;
}

bool namesAPart(const std::string& line, const std::vector<std::string>& parts, bool afterFinished) {
    // Long lines, finished sentences and lines without a leading capital are ruled out first.
    // After a finished text whatever remains passes; otherwise the line must say "chapter" or
    // "part", or match the outline.
    if (Graphemes::count(line) > 90 || endsSentence(line) || !blockBeginsUppercase(line)) return false;
    const std::string name = outlineName(line);
    if (name.starts_with("chapter")) return true;
    if (name.starts_with("part ") || afterFinished) return true;
    if (name.empty()) return false;
    // The line may hold just the first words of an outline label: "the war" matches "the war
    // years", but "the wa" does not.
    return std::any_of(parts.begin(), parts.end(),
                       [&](const std::string& part) { return part == name || part.starts_with(name + " "); });
}

bool startsABlock(const std::vector<std::string>& texts, std::size_t after, std::int64_t next) {
    const std::size_t from = after + 1;
    const std::size_t to = std::min(texts.size(), from + 40);
    for (std::size_t index = from; index < to; ++index)
        if (const std::optional<NoteStart> start = noteStart(texts[index]); start && start->label == "2") return true;
    // With more than 40 lines left and no note 2 among them, the 1 is not a new block. Nearer the
    // end, a last block may hold a single note, so the 1 counts unless the run's expected number
    // still follows.
    if (to < texts.size()) return false;
    const std::string expected = std::to_string(next);
    for (std::size_t index = from; index < to; ++index)
        if (const std::optional<NoteStart> start = noteStart(texts[index]); start && start->label == expected) return false;
    return true;
}

bool bracketsClosed(const std::string& text) {
    // Compares totals, so a list label such as "a)" with no opening bracket does not make the text
    // look unfinished.
    return std::count(text.begin(), text.end(), ')') >= std::count(text.begin(), text.end(), '(');
}

EndnoteBlocks endnoteBlocks(const NotesSource& source, std::stop_token stop) {
    std::vector<std::string> parts;
    for (const OutlineEntry& entry : source.outline) parts.push_back(outlineName(entry.label));
    const std::vector<NoteLine> items = noteLines(source);
    std::vector<std::string> texts;
    // Built one for one from the items, so the parser can use an item's index in both lists.
    for (const NoteLine& item : items) texts.push_back(item.text);
    EndnoteParser parser(std::move(parts), std::move(texts));
    parser.read(items, stop);
    return std::move(parser).result();
}

}  // namespace auren::PDFBookStructure
