/*
 * Works out the cut text afresh at each paint, so a new width or font leaves nothing stale.
 */
#include "AurenApp/Review/Speakers/SpeakerCutLabel.hpp"

#include <QPainter>
#include <QStyle>

namespace auren {

SpeakerCutLabel::SpeakerCutLabel(QWidget* parent) : QLabel(parent) {
    // Names and quoted speech are shown literally, even where they contain something like HTML
    // tags.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString SpeakerCutLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void SpeakerCutLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

}  // namespace auren
