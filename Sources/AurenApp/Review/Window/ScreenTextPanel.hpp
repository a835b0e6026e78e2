#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenStorage/Session/Screen/ScreenContextRecord.hpp"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace auren {

// The review's screen text panel: the meeting's saved screen snapshots by
// time, the recognised lines of the chosen one with the on-screen words not
// yet in the word list (unverified, never added), a seek to a snapshot's
// time, and the recognition of the next bounded batch. A window-modal dialog
// on the review's window; closing it rejects it. Main thread only.
class ScreenTextPanel : public QDialog {
public:
    // `known`: the word list's terms; none when it could not be read.
    ScreenTextPanel(ScreenContextRecord record, std::optional<std::vector<std::string>> known,
                    std::function<void(double)> onSeek, std::function<void(ScreenTextPanel&)> onRecognize,
                    QWidget* parent = nullptr);

    // The pop-up titles of the record's keyframes: start–end, and the
    // display's label on a meeting of several displays.
    static std::vector<std::string> titles(const ScreenContextRecord& record);
    // "m:ss" of whole seconds (never negative; minutes not limited to 59).
    static std::string time(double seconds);

    const ScreenContextRecord& record() const { return record_; }
    void setRecord(ScreenContextRecord record) { record_ = std::move(record); }
    // Shows the selected keyframe's report; with `seek`, seeks to its start.
    void showFrame(bool seek);
    // The progress line and whether the recognize button is enabled.
    void updateProgress();

    QComboBox* frames() const { return frames_; }
    QPlainTextEdit* text() const { return text_; }
    QPushButton* recognizeButton() const { return recognize_; }
    QLabel* progress() const { return progress_; }

private:
    ScreenContextRecord record_;
    const std::optional<std::vector<std::string>> known_;
    const std::function<void(double)> onSeek_;
    const std::function<void(ScreenTextPanel&)> onRecognize_;
    QComboBox* frames_;
    QPlainTextEdit* text_;
    QPushButton* recognize_;
    QLabel* progress_;
};

}  // namespace auren
