/*
 * Switches the whole application between its own look and Qt's Fusion style in light or dark. The
 * first change saves the running style's name and palette, and the system choice puts these two
 * back. Each change sets the style first and the palette after it, so the palette chosen here is
 * the one that stays.
 */
#include "AurenApp/Appearance/AppAppearance.hpp"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QString>
#include <QStyle>
#include <QStyleFactory>

namespace auren {

namespace {

QPalette appearanceDarkPalette() {
    QPalette palette;
    const QColor window(0x32, 0x32, 0x32);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xe8, 0xe8, 0xe8);
    const QColor dimmed(0x80, 0x80, 0x80);
    const QColor accent(0x2f, 0x7f, 0xd8);
    // Without a group, setColor sets the role for active, inactive and disabled alike, so the
    // disabled colours at the end must come after these.
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x5f, 0x57));
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
    palette.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    palette.setColor(QPalette::Mid, QColor(0x28, 0x28, 0x28));
    palette.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1a));
    palette.setColor(QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
    palette.setColor(QPalette::Link, accent.lighter(130));
    palette.setColor(QPalette::LinkVisited, accent.lighter(110));
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, dimmed);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    return palette;
}

}  // namespace

// The application's look before the first change.
struct AppAppearance::Platform {
    QString styleName;
    QPalette palette;
};

AppAppearance::AppAppearance() = default;
AppAppearance::~AppAppearance() = default;

void AppAppearance::apply(AppearanceChoice choice) {
    // The second test lets the very first call through even for `system`, which equals the initial
    // value: that call still saves the look.
    if (choice == applied_ && platform_) return;
    // Saved once, before any setStyle here: later the running style may be Fusion, and the look to
    // return to would be lost.
    if (!platform_) {
        platform_ = std::make_unique<Platform>(Platform{QApplication::style()->name(), QApplication::palette()});
    }
    applied_ = choice;
    if (choice == AppearanceChoice::system) {
        QApplication::setStyle(platform_->styleName);
        QApplication::setPalette(platform_->palette);
        return;
    }
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The light palette is asked of the style just set, so it is Fusion's own; asked any earlier,
    // it would be the former style's.
    QApplication::setPalette(choice == AppearanceChoice::dark ? appearanceDarkPalette()
                                                              : QApplication::style()->standardPalette());
}

}  // namespace auren
