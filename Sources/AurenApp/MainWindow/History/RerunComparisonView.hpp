#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include <QWidget>

#include "AurenCore/DictationText/DictationRerunReport.hpp"

class QLabel;
class QProgressBar;
class QPushButton;

namespace auren {

class WrappingRowView;

// The card under a selected dictation after Run Again: what was heard and
// written then beside what today's settings give now, with the words that
// differ marked, each step's summary and the steps that behaved
// differently, and the buttons Copy New Result and Update History…. It only
// draws the state it is given; the History pane runs the comparison.
class RerunComparisonView : public QWidget {
public:
    struct Running {
        bool operator==(const Running&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    using State = std::variant<Running, DictationRerunReport, Failed>;

    // The rows of the grid, in order.
    static constexpr std::array<std::string_view, 6> rowTitles{"Heard then",   "Heard now", "Written then",
                                                               "Written now",  "Steps",     "Different"};

    explicit RerunComparisonView(QWidget* parent = nullptr);
    ~RerunComparisonView() override;

    // Draws `state` whole.
    void show(const State& state);

    // Called by Copy New Result and Update History…; nothing when unset.
    std::function<void()> onCopy;
    std::function<void()> onUpdate;

    // The rich text of `text` with the words that `other` lacks marked in
    // `color`; "(nothing)" unmarked for an empty text.
    static QString marked(std::string_view text, std::string_view other, const QColor& color);
    // The name of a step in the "Different" row.
    static std::string stepName(DictationRerunReport::Step step);
    // The language's name in the current locale; the stored value when it has none.
    static std::string languageName(const std::string& stored);

    QLabel* status() const noexcept { return status_; }
    QProgressBar* spinner() const noexcept { return spinner_; }
    QWidget* grid() const noexcept { return grid_; }
    QLabel* value(std::string_view row) const;
    QPushButton* copyButton() const noexcept { return copyButton_; }
    QPushButton* updateButton() const noexcept { return updateButton_; }
    WrappingRowView* buttons() const noexcept { return buttons_; }

private:
    void showReport(const DictationRerunReport& report);

    QLabel* heading_;
    QLabel* status_;
    QProgressBar* spinner_;
    QWidget* grid_;
    std::map<std::string, QLabel*, std::less<>> values_;
    QPushButton* copyButton_;
    QPushButton* updateButton_;
    WrappingRowView* buttons_;
};

}  // namespace auren
