#include "AurenDesktop/Selection/SelectedText.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "AurenDesktop/Insertion/KeystrokePlan.hpp"
#include "AurenDesktop/Insertion/TextInsertion.hpp"
#include "AurenDesktop/Selection/SelectedTextError.hpp"
#include "AurenDesktop/Windows/X11WindowFacts.hpp"
#include "AurenDesktop/X11/X11SelectionRead.hpp"

namespace auren {

namespace {

bool isSelectionSpace(char32_t point) {
    return point == 0x20 || (point >= 0x09 && point <= 0x0d) || point == 0x85 || point == 0xa0 || point == 0x1680 ||
           (point >= 0x2000 && point <= 0x200a) || point == 0x2028 || point == 0x2029 || point == 0x202f ||
           point == 0x205f || point == 0x3000;
}

std::size_t utf8Length(char32_t point) { return point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4; }

}  // namespace

std::string SelectedText::trimmed(std::string_view text) {
    const auto points = KeystrokePlan::codePoints(text);
    if (!points) {
        const auto first = text.find_first_not_of(" \t\n\r\v\f");
        if (first == std::string_view::npos) return {};
        return std::string(text.substr(first, text.find_last_not_of(" \t\n\r\v\f") - first + 1));
    }
    std::size_t begin = 0;
    std::size_t leading = 0;
    while (leading < points->size() && isSelectionSpace((*points)[leading])) begin += utf8Length((*points)[leading++]);
    std::size_t end = text.size();
    for (std::size_t index = points->size(); index > leading && isSelectionSpace((*points)[index - 1]); --index) {
        end -= utf8Length((*points)[index - 1]);
    }
    return std::string(text.substr(begin, end - begin));
}

SelectedText SelectedText::read(const DesktopAccess& access) {
    std::unique_ptr<X11KeyConnection> connection =
        X11KeyConnection::open(X11KeyConnection::Target{.display = access.display, .needsInputExtensions = false})
            .connection;
    if (!connection) throw SelectedTextError::accessibilityNotGranted();
    if (TextInsertion(access).isSecureInputActive()) throw SelectedTextError::secureInput();
    X11WindowFacts facts(*connection);
    std::optional<std::string> app;
    if (const auto front = facts.frontmost()) {
        const std::string& name = front->className.empty() ? front->instanceName : front->className;
        if (!name.empty()) app = name;
    }
    Display* const display = connection->display();
    if (XGetSelectionOwner(display, XA_PRIMARY) == None) throw SelectedTextError::noSelection(app);
    const std::optional<X11SelectionRead::Data> data =
        X11SelectionRead::read({.connection = *connection, .env = access.env, .selection = XA_PRIMARY,
                                .target = XInternAtom(display, "UTF8_STRING", False)});
    if (!data || data->format != 8) throw SelectedTextError::noSelection(app);
    std::string text = trimmed(data->bytes);
    if (text.empty()) throw SelectedTextError::noSelection(app);
    return SelectedText{.text = std::move(text), .app = std::move(app)};
}

}  // namespace auren
