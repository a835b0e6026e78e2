#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "AurenAppModel/MainWindow/MainSectionContent.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QPushButton;
class QTableView;

namespace auren {

class KeyTableView;
class PeopleTableModel;
class SampleForgetDelegate;
class SectionEmptyView;
struct SystemEnv;

// The People section: the people whose voices Murmel remembers, the voice
// samples of the selected one, and the switch that turns remembering on or
// off. It reads the people store off the main thread when it is shown, when
// its window becomes active and after each change; every change (Remember
// voices, suggestions, rename, merge, the three forgets) asks first where it
// cannot be undone and runs through the people service off the main thread,
// one at a time, its outcome written on the status line.
class PeoplePane : public QWidget, public MainSectionContent {
public:
    // A change run off the main thread; it must not touch the pane.
    using Change = std::function<void(const SpeakerProfileStore& store, const std::filesystem::path& sessionsRoot)>;

    struct Request {
        SpeakerProfileStore store;
        std::filesystem::path sessionsRoot;
        // The file layer, locks and clocks of the people service.
        std::reference_wrapper<const SystemEnv> env;
        // Where the results of the reads and changes are applied.
        std::shared_ptr<Executor> main;
        // Runs blocking work off the main thread.
        std::function<void(std::function<void()>)> offMain;
        // The beep of an action refused while a change runs.
        std::function<void()> beep;
    };

    explicit PeoplePane(Request request, QWidget* parent = nullptr);
    ~PeoplePane() override;

    // Set by the owner; run by the empty state's button.
    std::function<void()> onOpenMeetings;

    // Reads the store again and shows what it holds.
    void refresh();

    // The actions of the controls, each asking first where it cannot be
    // undone (PeoplePaneChanges.cpp).
    void toggleRemember();
    void toggleSuggestions();
    void renamePerson();
    void mergePerson(const std::string& intoID);
    void forgetPerson();
    void forgetSample(int row);
    void forgetAllVoices();

    // MainSectionContent.
    void sectionDidShow() override { refresh(); }
    void sectionWindowDidBecomeKey() override { refresh(); }
    QWidget* preferredFirstResponder() const override;

    // What the pane shows, for its owner's tests.
    const SpeakerProfileDatabase& database() const noexcept { return database_; }
    const std::vector<SpeakerProfile>& people() const noexcept { return people_; }
    bool busy() const noexcept { return busy_; }
    // Reads whose result was applied (or found unreadable) so far.
    std::int64_t readsDone() const noexcept { return readsDone_; }
    const SpeakerProfile* selectedPerson() const;
    QCheckBox* rememberBox() const noexcept { return rememberBox_; }
    KeyTableView* peopleTable() const noexcept { return peopleTable_; }
    QTableView* samplesTable() const noexcept { return samplesTable_; }
    SectionEmptyView* emptyView() const noexcept { return emptyView_; }
    QWidget* splitView() const noexcept { return splitView_; }
    QLabel* nameLabel() const noexcept { return nameLabel_; }
    QPushButton* renameButton() const noexcept { return renameButton_; }
    QCheckBox* suggestBox() const noexcept { return suggestBox_; }
    QPushButton* mergePopUp() const noexcept { return mergePopUp_; }
    QMenu* mergeMenu() const noexcept { return mergeMenu_; }
    QPushButton* forgetPersonButton() const noexcept { return forgetPersonButton_; }
    QPushButton* forgetAllButton() const noexcept { return forgetAllButton_; }
    QLabel* statusLabel() const noexcept { return statusLabel_; }
    // The confirmation waiting for an answer, if any, and the rename's field.
    QMessageBox* openAlert() const noexcept { return alert_; }
    QLineEdit* alertField() const noexcept { return alertField_; }

private:
    struct ReadResult;
    struct ChangeResult;

    void makeContent();
    QWidget* makeLists();
    void updateControls();
    void reloadSamples();
    void readFinished(std::int64_t generation, std::optional<ReadResult> result);
    void performChange(std::optional<std::string> message, Change change);
    void changeFinished(const ChangeResult& result);
    // Asks with `buttons` (the first the default); `answered` gets the index
    // of the button pressed, or none.
    void ask(const std::string& message, const std::string& informative, const std::vector<std::string>& buttons,
             std::function<void(std::optional<std::size_t>)> answered, QLineEdit* field = nullptr);
    std::optional<std::size_t> selectedRow() const;
    void setStatus(const std::string& text);

    Request request_;
    std::shared_ptr<PeoplePane*> alive_;
    QCheckBox* rememberBox_ = nullptr;
    KeyTableView* peopleTable_ = nullptr;
    PeopleTableModel* peopleModel_ = nullptr;
    SectionEmptyView* emptyView_ = nullptr;
    QWidget* splitView_ = nullptr;
    QTableView* samplesTable_ = nullptr;
    PeopleTableModel* samplesModel_ = nullptr;
    SampleForgetDelegate* forgetDelegate_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QPushButton* renameButton_ = nullptr;
    QCheckBox* suggestBox_ = nullptr;
    QPushButton* mergePopUp_ = nullptr;
    QMenu* mergeMenu_ = nullptr;
    QPushButton* forgetPersonButton_ = nullptr;
    QPushButton* forgetAllButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QMessageBox* alert_ = nullptr;
    QLineEdit* alertField_ = nullptr;
    SpeakerProfileDatabase database_;
    std::vector<SpeakerProfile> people_;
    bool busy_ = false;
    bool derivedStatus_ = false;
    std::int64_t readsStarted_ = 0;
    std::int64_t newestApplied_ = 0;
    std::int64_t readsDone_ = 0;
};

}  // namespace auren
