#pragma once

#include <string>

#include <QWidget>

#include "AurenCore/Dictation/DictationRecord.hpp"

class QLabel;

namespace auren {

class BadgeLabel;

// One dictation of the History list: a top line of its app (semibold, cut at
// the end when short of room), its badge and its time (never squeezed), over
// a preview of its text with line breaks made spaces, at most two lines cut
// at the end. Below `compactWidth` the badge is a dot.
class HistoryRowView : public QWidget {
public:
    static constexpr int compactWidth = 260;
    static constexpr int inset = 6;
    static constexpr int previewLines = 2;

    explicit HistoryRowView(QWidget* parent = nullptr);
    ~HistoryRowView() override;

    // Fills the row; its accessibility label is "<app>, <time>[, <badge>]. <text>",
    // the text as stored (its line breaks kept).
    void show(const DictationRecord& record, const std::string& time);

    // The preview: `text` with each line feed a space, cut with "…" to what
    // `lines` lines of `width` pixels in `font` hold.
    static QString preview(const std::string& text, const QFont& font, int width, int lines);

    QLabel* timeLabel() const noexcept { return time_; }
    QLabel* appLabel() const noexcept { return app_; }
    BadgeLabel* badge() const noexcept { return badge_; }
    QLabel* previewLabel() const noexcept { return preview_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPreview();

    QLabel* time_;
    QLabel* app_;
    BadgeLabel* badge_;
    QLabel* preview_;
    std::string text_;
};

}  // namespace auren
