#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "AurenAppModel/MainWindow/MainSectionContent.hpp"
#include "AurenAppModel/MainWindow/Tidy/TidyPaneActions.hpp"
#include "AurenAppModel/Dictation/TidyReview.hpp"

class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

namespace auren {

class CommandHandle;

// The Tidy Up section: a text pasted, typed or taken from the latest
// dictation, tidied by the tool's language model, and shown back with the
// words the model removed struck through in red and the words it added
// underlined in green; Copy Tidied Text copies it without the struck words.
// The section also installs and removes the Tidy Up model. The pane holds
// interface state only: every piece of work goes through its `Actions`.
// A result is used only when the start it belongs to is still the current
// one (`generation`, raised at each start and each Cancel). Main thread only.
class TidyPane : public QWidget, public MainSectionContent {
public:
    using Actions = TidyPaneActions;
    using TidyCompletion = TidyPaneActions::TidyCompletion;
    using Progress = TidyPaneActions::Progress;
    using Done = TidyPaneActions::Done;

    // The pane's controls, for its owner's tests.
    struct Controls {
        QPlainTextEdit* input = nullptr;
        QTextEdit* result = nullptr;
        QLabel* model = nullptr;
        QPushButton* install = nullptr;
        QPushButton* fromFile = nullptr;
        QPushButton* remove = nullptr;
        QPushButton* tidy = nullptr;
        QPushButton* cancel = nullptr;
        QPushButton* last = nullptr;
        QPushButton* copy = nullptr;
        QLabel* status = nullptr;
        QLabel* summary = nullptr;
    };

    // The open panel of "Use a File Already Downloaded…": its window title
    // and the instruction it shows in full.
    static constexpr const char* fileDialogTitle = "Choose the Model File";
    static std::string fileDialogInstruction();

    explicit TidyPane(Actions actions, QWidget* parent = nullptr);
    ~TidyPane() override;
    TidyPane(const TidyPane&) = delete;
    TidyPane& operator=(const TidyPane&) = delete;

    // Puts `text` in the box (replacing what is there) and clears the
    // result, unless a tidy-up runs, which the status line then says.
    void load(const std::string& text);

    // The buttons' actions.
    void install();
    void installFromFile();
    void remove();
    void tidy();
    void cancel();
    void loadLast();
    void copyTidied();

    // MainSectionContent: the model line read again.
    void sectionDidShow() override { showModel(); }
    void sectionWindowDidBecomeKey() override { showModel(); }
    QWidget* preferredFirstResponder() const override;

    const Controls& controls() const noexcept { return controls_; }
    // The review shown in the result box; none when it is empty.
    const std::optional<TidyReview>& review() const noexcept { return review_; }
    std::uint64_t generation() const noexcept { return generation_; }

private:
    void build();
    void showModel();
    void showResult(std::optional<TidyReview> review);
    void startInstall(const std::optional<std::filesystem::path>& file);
    void finished(const CommandResult<TidyCommand::Outcome>& result);
    void removeConfirmed();
    // Back to idle after a run: the box editable, Cancel hidden.
    void endRun();
    DeepModelStatus modelStatus() const;
    // The installed model's recorded name; none when nothing is recorded.
    std::optional<std::string> modelName() const;
    void setStatus(const std::string& text);

    Actions actions_;
    Controls controls_;
    std::shared_ptr<CommandHandle> running_;
    std::uint64_t generation_ = 0;
    std::optional<std::string> installing_;
    std::optional<TidyReview> review_;
};

}  // namespace auren
