/*
 * Builds the menu of deleted words, each title made by itemTitle and each choice handed back
 * through one callback.
 */
#include "AurenApp/Review/Window/ReviewRestoreMenu.hpp"

#include <QAction>
#include <QMenu>
#include <QString>

#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren {

std::string ReviewRestoreMenu::itemTitle(const ReviewDeletedWords& group) {
    // Counted in characters, never cutting one in two.
    QString text = QString::fromStdString(group.text);
    // Length is measured in code points, since QString counts a character outside the basic plane,
    // such as an emoji, as two. A text of 40 stays whole; one of 41 becomes its first 39 and an
    // ellipsis, 40 in all.
    if (text.toUcs4().size() > longestShownText) {
        const QList<uint> points = text.toUcs4();
        text = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), longestShownText - 1) +
               QChar(0x2026);
    }
    return TimeFormat::compact(group.start) + "  Restore Deleted \u201C" + text.toStdString() + "\u201D";
}

QMenu* ReviewRestoreMenu::make(const std::vector<ReviewDeletedWords>& groups,
                               std::function<void(const std::string&)> chosen, QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("Restore Deleted Words"), parent);
    for (const ReviewDeletedWords& group : groups) {
        QAction* item = menu->addAction(QString::fromStdString(itemTitle(group)));
        item->setData(QString::fromStdString(group.segmentID));
        item->setToolTip(QStringLiteral("Brings back these words, which were deleted with every other word of their "
                                        "segment, as they were, with their times and speaker."));
        // The callback and the segment ID are copied into the connection, so `groups` may go once
        // make returns.
        QObject::connect(item, &QAction::triggered, menu, [chosen, segmentID = group.segmentID] {
            if (chosen) chosen(segmentID);
        });
    }
    menu->setToolTipsVisible(true);
    return menu;
}

}  // namespace auren
