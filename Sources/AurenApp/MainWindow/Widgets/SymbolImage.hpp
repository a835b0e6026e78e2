#pragma once

#include <string_view>

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace auren::SymbolImage {

// The app's own symbol images, SVGs bundled under the names the panes use
// ("waveform", "mic", "book", "person.2", "sidebar.left", ...), drawn in one
// colour.

// Whether a symbol of that name is bundled.
bool exists(std::string_view name);

// The symbol drawn `size` pixels square in `color`; a null pixmap when no
// symbol has that name or the SVG image plugin is missing.
QPixmap pixmap(std::string_view name, int size, const QColor& color);

// The symbol at the sizes of menus, tool bars and lists; a null icon when
// there is none.
QIcon icon(std::string_view name, const QColor& color);

}  // namespace auren::SymbolImage
