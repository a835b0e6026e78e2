#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "AurenAppModel/MainWindow/MainSectionContent.hpp"
#include "AurenApp/Reading/Section/ReadingOffer.hpp"
#include "AurenApp/Reading/VoiceChoice/ReadingVoicePopup.hpp"
#include "AurenContent/ReadingLibrary/ReadingSource.hpp"
#include "AurenContent/ReadingLibrary/ReadingSourceParser.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace auren {

class NaturalVoicesInstalledSignal;
class ReadingController;
class ReadingDropView;
class ReadingList;
class ReadingPlayer;
class VoicePreview;

// The main window's Reading section: the "New reading" form (a link or a
// file to read, Choose File…, the voice with its preview, the speed, Make
// Audio and one message line) above the Reading list (`ReadingList`).
// Whatever is typed, chosen, pasted or dropped is parsed off the main
// thread; the newest input wins, an older answer is dropped. New readings
// are handed to the controller with the form's voice and speed, which
// start from the reading preferences and go back to them whenever those
// change. Main thread only; every task it starts holds it weakly.
class ReadingPane final : public QWidget, public MainSectionContent {
public:
    static constexpr const char* addedOne = "Added. The audio file appears in the list below when it is made.";
    static constexpr const char* chooseHint = "Choose a voice and speed, then Make Audio (Return).";
    static constexpr const char* previewTitle = "\u25B6 Preview";
    static constexpr const char* stopTitle = "\u25A0 Stop";
    static constexpr const char* orange = "#ff9500";
    // The open panel of Choose File…: its window title and the instruction
    // it shows in full ("Choose a PDF, Word, … to read aloud.").
    static constexpr const char* fileDialogTitle = "Choose a Document";
    static std::string fileDialogInstruction();

    struct Request {
        std::shared_ptr<ReadingController> controller;
        std::shared_ptr<ReadingPlayer> player;
        std::shared_ptr<VoicePreview> preview;
        std::shared_ptr<Executor> main;
        // The system voices the voice pop-up lists.
        ReadingVoicePopup::SystemVoices systemVoices;
        // The natural-voice packs installed now.
        std::function<std::set<NaturalVoicePack>()> installedPacks;
        // Told when packs were installed; none: never.
        NaturalVoicesInstalledSignal* voicesInstalled = nullptr;
        // Where the text window keeps its frame.
        UserDefaults defaults;
        // Where typed, pasted and dropped paths are looked up.
        ReadingSourceParser::DirectoryCheck isDirectory = ReadingSourceParser::directoryCheck;
        // The system beep; none: QApplication::beep.
        std::function<void()> beep{};
        // The desktop's side; each one absent: ReadingDesktop's (e-mail only
        // while xdg-email is there).
        std::function<void(const std::string& path)> showItem{};
        std::function<void(const std::string& path)> openFolder{};
        std::function<bool(const std::string& path)> email{};
    };

    explicit ReadingPane(Request request, QWidget* parent = nullptr);
    ~ReadingPane() override;
    ReadingPane(const ReadingPane&) = delete;
    ReadingPane& operator=(const ReadingPane&) = delete;

    // Whether the reading with this id keeps playing when the main window
    // closes (the read-aloud reading does).
    std::function<bool(const UUID&)> playsWithoutWindow = [](const UUID&) { return false; };

    // The section's hooks.
    void sectionDidShow() override;
    void sectionDidHide() override;
    void sectionWindowDidBecomeKey() override;
    QWidget* preferredFirstResponder() const override;

    // The form's actions.
    void makeAudio();
    void chooseFile();
    // Takes what the clipboard offers; a beep when nothing usable.
    void paste();
    void togglePreview();
    void speedChanged();
    // Takes an offer (a drop, a paste, chosen files); false when it is empty.
    bool take(const ReadingOffer& offer);

    // The footer's sentence while the controller has no notice.
    std::string footerText() const;
    // The form's voice (none: Automatic) and speed.
    const std::optional<std::string>& chosenVoice() const noexcept { return chosenVoice_; }
    double speed() const;

    ReadingList& list() const noexcept { return *list_; }
    QLineEdit* field() const noexcept { return field_; }
    QPushButton* chooseButton() const noexcept { return chooseButton_; }
    ReadingVoicePopup* voicePopup() const noexcept { return voicePopup_; }
    QPushButton* previewButton() const noexcept { return previewButton_; }
    QSlider* speedSlider() const noexcept { return speedSlider_; }
    QLabel* speedLabel() const noexcept { return speedLabel_; }
    QPushButton* makeButton() const noexcept { return makeButton_; }
    QLabel* messageLabel() const noexcept { return messageLabel_; }
    bool messageIsProblem() const noexcept { return messageProblem_; }
    ReadingDropView* dropView() const noexcept { return dropView_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeContent();
    void showMessage(const std::optional<std::string>& text, bool problem);
    void fieldEdited();
    void applyEnablingRule();
    void refreshVoices(const std::optional<std::optional<std::string>>& selecting);
    void applyPreferences();
    void startPreview();
    void windowClosed();
    void takeAnswer(std::vector<ReadingSource> sources, std::vector<ReadingSourceProblem> problems);

    static Task<void> makeTask(std::weak_ptr<bool> alive, ReadingPane* pane, std::string text, std::uint64_t generation);
    static Task<void> takeTask(std::weak_ptr<bool> alive, ReadingPane* pane, ReadingOffer offer,
                               std::uint64_t generation);
    static Task<bool> addTask(std::weak_ptr<bool> alive, ReadingPane* pane, std::vector<ReadingSource> sources);

    const Request request_;
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<std::string> previewProblem_;
    QLineEdit* field_;
    QPushButton* chooseButton_;
    ReadingVoicePopup* voicePopup_;
    QPushButton* previewButton_;
    QSlider* speedSlider_;
    QLabel* speedLabel_;
    QPushButton* makeButton_;
    QLabel* messageLabel_;
    std::unique_ptr<ReadingList> list_;
    ReadingDropView* dropView_ = nullptr;
    bool watchingWindow_ = false;
    std::optional<std::string> chosenVoice_;
    std::uint64_t inputGeneration_ = 0;
    bool messageProblem_ = false;
};

}  // namespace auren
