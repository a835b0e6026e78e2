#pragma once

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace auren::testsupport {

// A PDF drawn with cairo for the reader's tests: pages of text pieces at
// given sizes, an outline and the title and author of its metadata.
class DrawnPDF {
public:
    struct Piece {
        std::string text;
        double size = 10;
        // Raised above the line, as a reference mark is.
        bool raised = false;
    };
    // One line: pieces drawn one after the other.
    using Line = std::vector<Piece>;
    using Page = std::vector<Line>;
    struct Entry {
        std::string label;
        int page = 0;  // 0-based
        int parent = 0;  // 1 + the index of an earlier entry, 0 for the root
    };

    std::vector<Page> pages;
    std::vector<Entry> outline;
    std::optional<std::string> title;
    std::optional<std::string> author;
    // Each page also shows a picture, as a scanned page does.
    bool pictured = false;

    // Writes the file.
    void write(const std::filesystem::path& file) const {
        cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 420, 595);
        if (title) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title->c_str());
        if (author) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, author->c_str());
        cairo_t* cr = cairo_create(surface);
        cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        for (const Page& page : pages) {
            double y = 40;
            for (const Line& line : page) {
                double size = 10;
                for (const Piece& piece : line) size = std::max(size, piece.size);
                y += size * 1.6;
                cairo_move_to(cr, 30, y);
                for (const Piece& piece : line) {
                    double x = 0;
                    double at = 0;
                    cairo_get_current_point(cr, &x, &at);
                    cairo_set_font_size(cr, piece.size);
                    cairo_move_to(cr, x, piece.raised ? y - 3 : y);
                    cairo_show_text(cr, piece.text.c_str());
                }
            }
            if (pictured) {
                cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
                cairo_t* painter = cairo_create(image);
                cairo_set_source_rgb(painter, 0.2, 0.4, 0.6);
                cairo_paint(painter);
                cairo_destroy(painter);
                cairo_set_source_surface(cr, image, 30, 300);
                cairo_paint(cr);
                cairo_surface_destroy(image);
                cairo_set_source_rgb(cr, 0, 0, 0);
            }
            cairo_show_page(cr);
        }
        std::vector<int> ids;
        for (const Entry& entry : outline) {
            const std::string link = "page=" + std::to_string(entry.page + 1);
            const int parent = entry.parent == 0 ? CAIRO_PDF_OUTLINE_ROOT : ids.at(static_cast<std::size_t>(entry.parent - 1));
            ids.push_back(cairo_pdf_surface_add_outline(surface, parent, entry.label.c_str(), link.c_str(),
                                                        CAIRO_PDF_OUTLINE_FLAG_OPEN));
        }
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }

    // A page of body lines at 10 pt.
    static Page prose(const std::vector<std::string>& lines) {
        Page page;
        for (const std::string& line : lines) page.push_back({{line, 10, false}});
        return page;
    }
};

}  // namespace auren::testsupport
