#pragma once

#include <QLabel>

class QPaintEvent;

namespace auren {

// A one-line label that keeps its whole text and draws it cut at the tail,
// with an ellipsis, when it does not fit. Main thread only.
class SpeakerCutLabel : public QLabel {
public:
    explicit SpeakerCutLabel(QWidget* parent = nullptr);

    // The text as drawn at the label's width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace auren
