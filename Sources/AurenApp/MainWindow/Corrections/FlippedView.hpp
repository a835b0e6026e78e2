#pragma once

#include <QWidget>

namespace auren {

// The document view of a vertically scrolling stack: a plain widget, whose
// origin is already at the top left, so the stack starts at the top.
class FlippedView : public QWidget {
public:
    explicit FlippedView(QWidget* parent = nullptr) : QWidget(parent) {}
};

}  // namespace auren
