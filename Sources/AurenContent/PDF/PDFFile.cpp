/*
 * Opens a PDF with poppler and turns it into a readable document. The text and font sizes of every
 * page are collected first, then the outline, and both go to the book assembly, whose result is
 * combined with the declared title and author. Positions change units on the way: poppler counts
 * characters and pages from 1 in destinations, while the records here use UTF-16 units and 0-based
 * page indexes. Objects, strings and lists received from poppler are released here, either by
 * owning pointers or by explicit free calls. A cancelled read ends with CancellationError, and a
 * file that cannot be opened or has no text ends with an invalid-input error.
 */
#include <poppler.h>

#include <filesystem>
#include <memory>

#include "AurenContent/PDF/PDFBookAssembly.hpp"
#include "AurenContent/PDF/PDFReader.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/UTF8.hpp"

namespace auren::PDFReader {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const noexcept {
        if (object != nullptr) g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using GString = std::unique_ptr<gchar, GFree>;

// Takes ownership of the string and frees it on return, so the caller must not use the pointer
// afterwards. Null gives no value, while an empty string stays an empty string.
std::optional<std::string> textOf(gchar* value) {
    const GString owned(value);
    if (!owned) return std::nullopt;
    return UTF8::replacingIllFormed(owned.get());
}

// The page's text and the font size of each stretch, as poppler lays it out
// (its attribute ranges count characters, their ends inclusive).
std::optional<StyledPage> styledPage(PopplerPage* page) {
    const GString text(poppler_page_get_text(page));
    // No value means a page without text, which document() then checks for images.
    if (!text || *text.get() == '\0') return std::nullopt;
    StyledPage styled;
    styled.text = UTF8::replacingIllFormed(text.get());
    // Poppler's ranges index whole characters, so the text is unpacked to one element per
    // character before the ranges are applied.
    const std::u32string scalars = [&] {
        std::u32string all;
        const std::u16string units = UTF16::units(styled.text);
        for (std::size_t at = 0; at < units.size(); ++at) {
            char32_t c = units[at];
            if (UTF16::isLeadSurrogate(units[at]) && at + 1 < units.size() && UTF16::isTrailSurrogate(units[at + 1])) {
                // Joins a surrogate pair: D835 DC00 gives 0x10000 + (0x35 << 10) + 0 = 0x1D400.
                c = 0x10000 + ((static_cast<char32_t>(units[at]) - 0xD800) << 10) + (units[at + 1] - 0xDC00);
                ++at;
            }
            all += c;
        }
        return all;
    }();
    // UTF-16 offset of each character.
    std::vector<std::size_t> offsets(scalars.size() + 1, 0);
    // Characters above U+FFFF take two units. For "a", U+1D400, "b" the offsets are 0, 1, 3, 4;
    // the extra last entry is the total length, which a range's end may need.
    for (std::size_t index = 0; index < scalars.size(); ++index)
        offsets[index + 1] = offsets[index] + (scalars[index] > 0xFFFF ? 2 : 1);
    GList* attributes = poppler_page_get_text_attributes(page);
    std::size_t covered = 0;
    for (GList* item = attributes; item != nullptr; item = item->next) {
        const auto* attribute = static_cast<const PopplerTextAttributes*>(item->data);
        if (attribute->start_index < 0 || attribute->end_index < attribute->start_index) continue;
        const std::size_t first = std::min(static_cast<std::size_t>(attribute->start_index), scalars.size());
        // Adding 1 turns the inclusive end into an exclusive one, and the limit keeps it inside
        // the offsets table.
        const std::size_t last = std::min(static_cast<std::size_t>(attribute->end_index) + 1, scalars.size());
        // A range that reaches back into text already covered is skipped, which keeps the runs in
        // order and free of overlap.
        if (first < covered || first >= last) continue;
        // Text that no range describes gets a run of size 0, so the runs together cover the whole
        // page.
        if (first > covered) styled.runs.push_back({offsets[covered], offsets[first] - offsets[covered], 0.0});
        styled.runs.push_back({offsets[first], offsets[last] - offsets[first], attribute->font_size});
        covered = last;
    }
    // Freed only after the loop, because each attribute is read from inside the list.
    poppler_page_free_text_attributes(attributes);
    if (covered < scalars.size()) styled.runs.push_back({offsets[covered], offsets.back() - offsets[covered], 0.0});
    return styled;
}

std::optional<std::int64_t> destinationPage(PopplerDocument* document, PopplerDest* destination) {
    if (destination == nullptr) return std::nullopt;
    // A named destination holds no page itself and has to be looked up in the document. The result
    // is a separate object, so its page number is copied before it is freed.
    if (destination->type == POPPLER_DEST_NAMED) {
        PopplerDest* named = poppler_document_find_dest(document, destination->named_dest);
        if (named == nullptr) return std::nullopt;
        const int page = named->page_num;
        poppler_dest_free(named);
        return page >= 1 ? std::optional<std::int64_t>(page - 1) : std::nullopt;
    }
    return destination->page_num >= 1 ? std::optional<std::int64_t>(destination->page_num - 1) : std::nullopt;
}

void readOutline(PopplerDocument* document, PopplerIndexIter* level, std::int64_t depth,
                 std::vector<PDFBookStructure::OutlineEntry>& entries) {
    // An index iterator already stands on an entry when it is created, so the entry is read before
    // moving on. Each parent is listed before its children, which gives the order and depths that
    // the chapter choice relies on.
    do {
        PopplerAction* action = poppler_index_iter_get_action(level);
        if (action != nullptr) {
            // Entries that do not lead to a page in this document, such as web links, are left
            // out, but their children are still read one level deeper.
            if (action->type == POPPLER_ACTION_GOTO_DEST && action->any.title != nullptr) {
                if (const std::optional<std::int64_t> page = destinationPage(document, action->goto_dest.dest))
                    entries.push_back({UTF8::replacingIllFormed(action->any.title), *page, depth});
            }
            poppler_action_free(action);
        }
        if (PopplerIndexIter* child = poppler_index_iter_get_child(level)) {
            readOutline(document, child, depth + 1, entries);
            poppler_index_iter_free(child);
        }
    } while (poppler_index_iter_next(level));
}

std::vector<PDFBookStructure::OutlineEntry> outline(PopplerDocument* document) {
    std::vector<PDFBookStructure::OutlineEntry> entries;
    PopplerIndexIter* root = poppler_index_iter_new(document);
    // Poppler returns null when the document has no outline, which is not an error.
    if (root == nullptr) return entries;
    readOutline(document, root, 0, entries);
    poppler_index_iter_free(root);
    return entries;
}

}  // namespace

ReadableDocument document(const std::string& path, std::stop_token stop) {
    const std::string name = std::filesystem::path(path).filename().string();
    std::error_code error;
    // g_filename_to_uri accepts absolute paths only.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    GError* failure = nullptr;
    const GString uri(g_filename_to_uri((error ? path : absolute.string()).c_str(), nullptr, &failure));
    if (!uri) {
        // Also resets the pointer to null, as GLib requires before an error variable is used
        // again.
        g_clear_error(&failure);
        throw AurenError::invalidInput(name + " is not a readable PDF.");
    }
    GObjectPtr<PopplerDocument> pdf(poppler_document_new_from_file(uri.get(), nullptr, &failure));
    if (!pdf) {
        // The error must be examined before it is cleared, as clearing frees it.
        const bool locked = failure != nullptr && failure->domain == POPPLER_ERROR && failure->code == POPPLER_ERROR_ENCRYPTED;
        g_clear_error(&failure);
        throw AurenError::invalidInput(name + (locked ? " is password-protected." : " is not a readable PDF."));
    }
    std::optional<std::string> declaredTitle;
    if (const std::optional<std::string> title = textOf(poppler_document_get_title(pdf.get()))) declaredTitle = cleanTitle(*title);
    const std::optional<std::string> author = textOf(poppler_document_get_author(pdf.get()));

    std::vector<std::optional<StyledPage>> styled;
    const int count = poppler_document_get_n_pages(pdf.get());
    bool pictured = false;  // a page without text shows an image: a scan
    for (int index = 0; index < count; ++index) {
        if (stop.stop_requested()) throw CancellationError();
        GObjectPtr<PopplerPage> page(poppler_document_get_page(pdf.get(), index));
        // A page that cannot be loaded still takes a slot, so an index in this list remains the
        // page index that the outline uses.
        styled.push_back(page ? styledPage(page.get()) : std::nullopt);
        // One image on a textless page is enough to choose the error message, so the search stops
        // at the first.
        if (page && !styled.back() && !pictured) {
            GList* images = poppler_page_get_image_mapping(page.get());
            pictured = images != nullptr;
            poppler_page_free_image_mapping(images);
        }
    }
    const BookPages pages = bookPages(styled, stop);
    const std::vector<PDFBookStructure::OutlineEntry> entries = outline(pdf.get());
    const PDFBookStructure::Book book = PDFBookStructure::book(
        {.pages = pages.pages, .outline = entries, .bodySize = pages.bodySize, .hasTitle = declaredTitle && !declaredTitle->empty()},
        stop);
    if (book.paragraphs.empty()) {
        if (pictured) {
            throw AurenError::invalidInput(name +
                                           " has no text to read. Scanned PDFs need OCR, which is not supported.");
        }
        // Neither text nor a picture: an empty or damaged file, not a scan.
        throw AurenError::invalidInput(name + " has no text to read: its pages hold neither text nor images, so the "
                                              "file may be damaged.");
    }
    ReadableDocument made = document(book, declaredTitle, author);
    std::vector<std::string> pageTexts;
    // Pages without text become empty strings, so the list keeps its page positions.
    for (const std::optional<StyledPage>& page : styled) pageTexts.push_back(page ? page->text : std::string());
    made.insertByline(PDFBookStructure::byline(author, pageTexts));
    return made;
}

}  // namespace auren::PDFReader
