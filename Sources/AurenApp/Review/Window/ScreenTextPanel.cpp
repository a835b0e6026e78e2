#include "AurenApp/Review/Window/ScreenTextPanel.hpp"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace auren {

static QLabel* screenTextLabel(const char* text, qreal pointSize) {
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    label->setFont(font);
    return label;
}

ScreenTextPanel::ScreenTextPanel(ScreenContextRecord record, std::optional<std::vector<std::string>> known,
                                 std::function<void(double)> onSeek,
                                 std::function<void(ScreenTextPanel&)> onRecognize, QWidget* parent)
    : QDialog(parent),
      record_(std::move(record)),
      known_(std::move(known)),
      onSeek_(std::move(onSeek)),
      onRecognize_(std::move(onRecognize)),
      frames_(new QComboBox),
      text_(new QPlainTextEdit),
      recognize_(new QPushButton(QStringLiteral("Recognize Next Batch"))),
      progress_(screenTextLabel("", 11)) {
    setWindowTitle(QStringLiteral("Screen Text \u2014 On-Device OCR"));
    setWindowModality(Qt::WindowModal);
    resize(640, 580);
    setMinimumSize(640, 560);

    frames_->setAccessibleName(QStringLiteral("Saved screen snapshot time"));
    // One item a keyframe, by index, so equal titles keep separate items.
    const std::vector<std::string> shown = titles(record_);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        frames_->addItem(QString::fromStdString(shown[i]), static_cast<int>(i));
    }
    if (frames_->count() > 0) frames_->setCurrentIndex(0);
    QObject::connect(frames_, &QComboBox::activated, this, [this](int) { showFrame(true); });

    auto* note = screenTextLabel(
        "OCR is supporting evidence, not what was spoken. Candidates below are not added automatically; review "
        "them in Corrections \u203a Word List. Choosing a snapshot seeks without starting playback.",
        12);
    auto* close = new QPushButton(QStringLiteral("Close"));
    QObject::connect(close, &QPushButton::clicked, this, &QDialog::reject);
    QObject::connect(recognize_, &QPushButton::clicked, this, [this] {
        if (onRecognize_) onRecognize_(*this);
    });

    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setMinimumHeight(220);
    QFont textFont = text_->font();
    textFont.setPointSizeF(13);
    text_->setFont(textFont);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);
    stack->addWidget(frames_, 0, Qt::AlignLeft);
    stack->addWidget(note);
    stack->addWidget(text_, 1);
    stack->addWidget(recognize_, 0, Qt::AlignLeft);
    stack->addWidget(progress_);
    stack->addWidget(close, 0, Qt::AlignLeft);

    showFrame(false);
    updateProgress();
}

std::string ScreenTextPanel::time(double seconds) {
    const auto whole = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::vector<std::string> ScreenTextPanel::titles(const ScreenContextRecord& record) {
    const std::vector<std::optional<std::string>> labels = record.displayLabels();
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < record.frames.size(); ++i) {
        const ScreenKeyframe& frame = record.frames[i];
        std::string title = time(frame.start) + "\u2013" + time(frame.end);
        if (i < labels.size() && labels[i]) title += " \u00b7 " + *labels[i];
        titles.push_back(std::move(title));
    }
    return titles;
}

void ScreenTextPanel::showFrame(bool seek) {
    const int index = frames_->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= record_.frames.size()) {
        text_->setPlainText(QStringLiteral("No screen snapshots were saved."));
        return;
    }
    const ScreenKeyframe& frame = record_.frames[static_cast<std::size_t>(index)];
    std::optional<std::vector<std::string>> candidates;
    if (known_) {
        ScreenContextRecord only{record_.sessionID};
        only.frames = {frame};
        candidates = only.candidates(*known_, frame.start, frame.end);
    }
    std::string report = "Recognized lines";
    if (const auto label = record_.displayLabel(frame)) report += " on " + *label;
    report += "\n\n";
    if (frame.lines) {
        for (std::size_t i = 0; i < frame.lines->size(); ++i) {
            if (i > 0) report += "\n";
            report += (*frame.lines)[i].text;
        }
    } else {
        report += "OCR is not available for this frame.";
    }
    report += "\n\nCandidates not in the word list (unverified)\n\n";
    if (candidates) {
        for (std::size_t i = 0; i < candidates->size(); ++i) {
            if (i > 0) report += ", ";
            report += (*candidates)[i];
        }
    } else {
        report += "Candidates unavailable: the word list could not be read. Saved OCR is unaffected.";
    }
    text_->setPlainText(QString::fromStdString(report));
    if (seek && onSeek_) onSeek_(frame.start);
}

void ScreenTextPanel::updateProgress() {
    const auto recognised = std::count_if(record_.frames.begin(), record_.frames.end(),
                                          [](const ScreenKeyframe& frame) { return frame.lines.has_value(); });
    progress_->setText(QString::fromStdString(
        std::to_string(recognised) + " of " + std::to_string(record_.frames.size()) +
        " snapshots recognized; unfinished frames stay available for another batch."));
    recognize_->setEnabled(static_cast<std::size_t>(recognised) < record_.frames.size());
}

}  // namespace auren
