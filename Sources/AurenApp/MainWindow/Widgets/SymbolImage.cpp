/*
 * Draws named symbols from SVG fragments held in the program, in a colour and size chosen by the
 * caller. A name is looked up in the table, its fragment is wrapped into a full SVG document,
 * coloured by text replacement and rendered by Qt's image reader. Transparency is applied
 * afterwards on the pixels. An icon is several such drawings at different sizes. Nothing is
 * cached, so each call renders anew.
 */
#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"

#include <array>
#include <utility>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace auren::SymbolImage {

namespace {

// Each symbol on a 24 by 24 grid, stroked or filled in "currentColor", which
// drawing replaces with the colour asked for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> bundledSymbols{{
    {"waveform",
     R"(<g stroke="currentColor" stroke-width="2" stroke-linecap="round" fill="none"><path d="M3 10v4M6.5 7v10M10 4v16M13.5 8v8M17 6v12M20.5 10v4"/></g>)"},
    {"mic",
     R"(<g stroke="currentColor" stroke-width="2" stroke-linecap="round" fill="none"><rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21M8.5 21h7"/></g>)"},
    {"clock",
     R"(<g stroke="currentColor" stroke-width="2" stroke-linecap="round" fill="none"><circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/></g>)"},
    {"book",
     R"(<g stroke="currentColor" stroke-width="1.8" stroke-linejoin="round" fill="none"><path d="M12 6.5C9.5 4.8 6 4.5 3 5v13.5c3-.5 6.5-.2 9 1.5 2.5-1.7 6-2 9-1.5V5c-3-.5-6.5-.2-9 1.5z"/><path d="M12 6.5V20"/></g>)"},
    {"person.2",
     R"(<g stroke="currentColor" stroke-width="1.8" stroke-linecap="round" fill="none"><circle cx="9" cy="8" r="3.5"/><path d="M2.5 20c.5-4 3-6 6.5-6s6 2 6.5 6"/><circle cx="16.5" cy="8.5" r="3"/><path d="M17 14c2.6.3 4.2 2.2 4.5 5.5"/></g>)"},
    {"person.crop.circle",
     R"(<g stroke="currentColor" stroke-width="1.8" fill="none"><circle cx="12" cy="12" r="9.5"/><circle cx="12" cy="10" r="3.5"/><path d="M5.5 18.5c1.5-2.5 3.7-3.8 6.5-3.8s5 1.3 6.5 3.8"/></g>)"},
    {"ellipsis",
     R"(<g fill="currentColor"><circle cx="5" cy="12" r="2"/><circle cx="12" cy="12" r="2"/><circle cx="19" cy="12" r="2"/></g>)"},
    {"play.fill", R"(<path fill="currentColor" d="M7 4.5v15a1 1 0 0 0 1.5.9l12-7.5a1 1 0 0 0 0-1.8l-12-7.5A1 1 0 0 0 7 4.5z"/>)"},
    {"pause.fill",
     R"(<g fill="currentColor"><rect x="6" y="4" width="4.5" height="16" rx="1"/><rect x="13.5" y="4" width="4.5" height="16" rx="1"/></g>)"},
    {"checkmark",
     R"(<path stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round" fill="none" d="M4.5 12.5l5 5 10-11"/>)"},
    {"chevron.down",
     R"(<path stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round" fill="none" d="M5 9l7 7 7-7"/>)"},
    {"chevron.left",
     R"(<path stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round" fill="none" d="M15 5l-7 7 7 7"/>)"},
    {"arrow.down",
     R"(<path stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round" fill="none" d="M12 4v15M6 13l6 6 6-6"/>)"},
    {"circle.fill", R"(<circle cx="12" cy="12" r="10" fill="currentColor"/>)"},
    {"stop.circle.fill",
     R"(<path fill="currentColor" fill-rule="evenodd" d="M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zM8.5 8.5h7v7h-7z"/>)"},
    {"sidebar.left",
     R"(<g stroke="currentColor" stroke-width="1.8" fill="none"><rect x="2.5" y="4" width="19" height="16" rx="2.5"/><path d="M9 4v16M4.8 8h2M4.8 11h2M4.8 14h2"/></g>)"},
    {"questionmark.circle",
     R"(<g stroke="currentColor" stroke-width="1.8" stroke-linecap="round" fill="none"><circle cx="12" cy="12" r="9.5"/><path d="M9.3 9.3a2.8 2.8 0 1 1 3.9 2.6c-.8.4-1.2 1-1.2 1.8v.6"/></g><circle cx="12" cy="17" r="1.2" fill="currentColor"/>)"},
    {"text.badge.checkmark",
     R"(<g stroke="currentColor" stroke-width="1.8" stroke-linecap="round" fill="none"><path d="M3 6h12M3 10.5h12M3 15h6"/><path stroke-width="2" stroke-linejoin="round" d="M12.5 17l3 3 5.5-6.5"/></g>)"},
    {"wand.and.stars",
     R"(<g stroke="currentColor" stroke-width="1.8" stroke-linecap="round" fill="none"><path d="M4 20L15 9M13 7l4 4"/><path d="M18 2.5v3M16.5 4h3M20.5 12.5v3M19 14h3M8.5 3v3M7 4.5h3"/></g>)"},
    {"gearshape",
     R"(<g stroke="currentColor" stroke-width="1.8" fill="none"><circle cx="12" cy="12" r="3"/><path stroke-linejoin="round" d="M10.3 2.8h3.4l.5 2.6 1.9 1.1 2.5-.9 1.7 2.9-2 1.7v2.2l2 1.7-1.7 2.9-2.5-.9-1.9 1.1-.5 2.6h-3.4l-.5-2.6-1.9-1.1-2.5.9-1.7-2.9 2-1.7v-2.2l-2-1.7 1.7-2.9 2.5.9 1.9-1.1z"/></g>)"},
    {"doc.plaintext",
     R"(<g stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" fill="none"><path d="M6 2.5h8l4.5 4.5v14.5H6z"/><path d="M9 11h6.5M9 14.5h6.5M9 18h4"/></g>)"},
    {"square.and.arrow.up",
     R"(<g stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" fill="none"><path d="M8.5 9.5H6v11h12v-11h-2.5"/><path d="M12 14V2.5M8.5 6L12 2.5 15.5 6"/></g>)"},
    {"exclamationmark.triangle",
     R"(<g stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" fill="none"><path d="M12 3l10 17.5H2z"/><path d="M12 9.5v5"/></g><circle cx="12" cy="17.5" r="1.1" fill="currentColor"/>)"},
    {"exclamationmark.triangle.fill",
     R"(<path fill="currentColor" fill-rule="evenodd" d="M10.3 3.6a2 2 0 0 1 3.4 0l8.4 14.6a2 2 0 0 1-1.7 3H3.6a2 2 0 0 1-1.7-3zM11 9h2v5.5h-2zM12 16a1.25 1.25 0 1 0 0 2.5 1.25 1.25 0 0 0 0-2.5z"/>)"},
    {"xmark.circle.fill",
     R"(<path fill="currentColor" fill-rule="evenodd" d="M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zM8.2 6.8l3.8 3.8 3.8-3.8 1.4 1.4-3.8 3.8 3.8 3.8-1.4 1.4-3.8-3.8-3.8 3.8-1.4-1.4 3.8-3.8-3.8-3.8z"/>)"},
    {"magnifyingglass",
     R"(<g stroke="currentColor" stroke-width="2" stroke-linecap="round" fill="none"><circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L21 21"/></g>)"},
    {"xmark",
     R"(<path stroke="currentColor" stroke-width="2.2" stroke-linecap="round" fill="none" d="M6 6l12 12M18 6L6 18"/>)"},
}};

// A linear search for the exact name, case included. The result points into the constant table and
// stays valid for the whole run; an unknown name gives an empty view, which the callers take as no
// such symbol.
std::string_view symbolBody(std::string_view name) {
    for (const auto& [symbolName, body] : bundledSymbols) {
        if (symbolName == name) return body;
    }
    return {};
}

}  // namespace

bool exists(std::string_view name) { return !symbolBody(name).empty(); }

// The result is a square of `size` by `size` pixels. It is a null pixmap for an unknown name, a
// size of zero or less, or a failed read, so callers should test isNull(). No device pixel ratio
// is set, so a caller drawing for a dense screen has to ask for more pixels.
QPixmap pixmap(std::string_view name, int size, const QColor& color) {
    const std::string_view body = symbolBody(name);
    if (body.empty() || size <= 0) return {};
    // The fragments have no root element. This one sets the 24 unit coordinate system they are
    // drawn in: at size 48 a unit covers 2 pixels, so a stroke 2 units wide becomes 4 pixels.
    QByteArray svg = QByteArrayLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)");
    // The length is passed because a string_view promises no terminating zero. The bytes are
    // copied, so the replacement below leaves the table untouched.
    svg += QByteArray(body.data(), static_cast<qsizetype>(body.size()));
    svg += "</svg>";
    // Replaces every occurrence, as a symbol may name the colour more than once, for its stroke
    // and for a filled dot. HexRgb leaves the alpha out: red at alpha 128 becomes "#ff0000", and
    // the 128 is applied further down.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    // The buffer reads from `svg` without copying it, so the text must be complete by now and
    // outlive the reader.
    QBuffer buffer(&svg);
    buffer.open(QIODevice::ReadOnly);
    // Naming the format skips detection by content. Reading needs Qt's SVG image plugin; without
    // it the image comes back null and so does the pixmap.
    QImageReader reader(&buffer, "svg");
    // Set before read(), so that the shapes are rendered at the target size and not enlarged from
    // 24 pixels.
    reader.setScaledSize(QSize(size, size));
    QImage image = reader.read();
    if (image.isNull()) return {};
    // An opaque colour needs no second pass, which would visit each pixel: 2304 of them at size
    // 48.
    if (color.alpha() < 255) {
        QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                QColor pixel = image.pixelColor(x, y);
                // Multiplying keeps the smoothed edges and the empty background. At half opacity
                // an edge pixel of alpha 0.5 becomes 0.25 and a background pixel stays 0;
                // assigning the colour's alpha instead would make the background visible.
                pixel.setAlphaF(pixel.alphaF() * color.alphaF());
                faded.setPixelColor(x, y, pixel);
            }
        }
        image = faded;
    }
    // QPixmap needs a running QGuiApplication, so symbols cannot be drawn during static
    // initialisation.
    return QPixmap::fromImage(image);
}

// The colour is fixed in the drawings, so an icon has to be made again when the palette changes.
// An unknown name gives a null icon.
QIcon icon(std::string_view name, const QColor& color) {
    if (!exists(name)) return {};
    QIcon made;
    // Each size is rendered from the shapes, so QIcon can pick a close match and scale less. It
    // does not enlarge pixmaps, so a request above 48 still yields 48 pixels.
    for (const int size : {16, 20, 24, 32, 48}) {
        const QPixmap drawn = pixmap(name, size, color);
        // A failed drawing is left out; if all fail, the icon stays null.
        if (!drawn.isNull()) made.addPixmap(drawn);
    }
    return made;
}

}  // namespace auren::SymbolImage
