#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <QWidget>

#include "AurenCore/Dictation/DictationRecord.hpp"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace auren {

class RerunComparisonView;
class WrappingRowView;

// The right-hand side of the History section: the selected dictation's app
// and date, its audio row (Play, position, Run Again), the Run Again
// comparison, the text as written, the part not written, the text as heard
// with the fixed words marked, four facts and the action buttons with a
// feedback line that clears itself after 3 s. It decides only what is shown
// and enabled; every button calls a callback its owner sets.
class HistoryDetailView : public QWidget {
public:
    // The audio row: the sound can be played (whether it plays, the position
    // text), audio was kept but cannot be played (why), or there is none.
    struct Ready {
        bool playing = false;
        std::string position;
        bool operator==(const Ready&) const = default;
    };
    struct Unavailable {
        std::string message;
        bool operator==(const Unavailable&) const = default;
    };
    struct NoAudio {
        bool operator==(const NoAudio&) const = default;
    };
    using AudioState = std::variant<Ready, Unavailable, NoAudio>;

    // Runs `fire` once after `delay` on the GUI thread, unless the handle it
    // gives is dropped first.
    using Schedule = std::function<std::shared_ptr<void>(std::chrono::milliseconds delay, std::function<void()> fire)>;
    // The GUI thread's own timers.
    static Schedule qtTimers();

    static constexpr std::chrono::milliseconds feedbackDuration{3000};
    static constexpr std::array<std::string_view, 4> factNames{"Result", "Language", "Fixes", "Length"};

    explicit HistoryDetailView(Schedule schedule, QWidget* parent = nullptr);
    ~HistoryDetailView() override;

    // Shows `record`, or without one the empty text (nothing at all when it
    // is empty; Play and Run Again are then disabled until the next
    // showAudio). Clears the feedback.
    void show(const DictationRecord* record, const std::string& emptyText);
    // Sets the audio row; `running`: a Run Again is under way (its button is
    // then disabled).
    void showAudio(const AudioState& state, bool running);
    // Shows `text` in the feedback line for 3 s, replacing an earlier one.
    void showFeedback(const std::string& text);

    // The heard text as rich text, the words the written text lacks marked in orange.
    static QString highlighted(std::string_view heard, std::string_view written);

    std::function<void(bool heard)> onCopy;
    std::function<void()> onCorrect;
    std::function<void()> onTidy;
    std::function<void()> onDelete;
    std::function<void()> onPlay;
    std::function<void()> onRunAgain;
    std::function<void()> onCopyNewResult;
    std::function<void()> onUpdateHistory;

    QWidget* content() const noexcept { return content_; }
    QLabel* emptyLabel() const noexcept { return empty_; }
    QLabel* titleLabel() const noexcept { return title_; }
    QLabel* subtitleLabel() const noexcept { return subtitle_; }
    QWidget* audioRow() const noexcept { return audioRow_; }
    QPushButton* playButton() const noexcept { return playButton_; }
    QLabel* audioTime() const noexcept { return audioTime_; }
    QPushButton* runAgainButton() const noexcept { return runAgainButton_; }
    RerunComparisonView* comparison() const noexcept { return comparison_; }
    QLabel* text() const noexcept { return text_; }
    QLabel* restHeading() const noexcept { return restHeading_; }
    QLabel* rest() const noexcept { return rest_; }
    QLabel* heardHeading() const noexcept { return heardHeading_; }
    QLabel* heard() const noexcept { return heard_; }
    QLabel* fact(std::string_view name) const;
    QPushButton* copyButton() const noexcept { return copyButton_; }
    QPushButton* copyHeardButton() const noexcept { return copyHeardButton_; }
    QPushButton* correctButton() const noexcept { return correctButton_; }
    QPushButton* tidyButton() const noexcept { return tidyButton_; }
    QPushButton* deleteButton() const noexcept { return deleteButton_; }
    QLabel* feedback() const noexcept { return feedback_; }

private:
    void buildHeader(QVBoxLayout* stack);
    void buildTexts(QVBoxLayout* stack);
    void buildFacts(QVBoxLayout* stack);
    void buildActions(QVBoxLayout* stack);
    void clearFeedback();

    Schedule schedule_;
    QScrollArea* scroll_;
    QWidget* content_;
    QLabel* empty_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* audioRow_ = nullptr;
    QPushButton* playButton_ = nullptr;
    QLabel* audioTime_ = nullptr;
    QPushButton* runAgainButton_ = nullptr;
    RerunComparisonView* comparison_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* restHeading_ = nullptr;
    QLabel* rest_ = nullptr;
    // The heading, the heard text and the space below them, shown together.
    QWidget* heardSection_ = nullptr;
    QLabel* heardHeading_ = nullptr;
    QLabel* heard_ = nullptr;
    std::map<std::string, QLabel*, std::less<>> facts_;
    QPushButton* copyButton_ = nullptr;
    QPushButton* copyHeardButton_ = nullptr;
    QPushButton* correctButton_ = nullptr;
    QPushButton* tidyButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QLabel* feedback_ = nullptr;
    WrappingRowView* actionRow_ = nullptr;
    std::shared_ptr<void> feedbackTimer_;
};

}  // namespace auren
