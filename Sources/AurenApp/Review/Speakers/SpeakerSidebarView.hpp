#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Review/Speakers/SpeakerSidebarReload.hpp"
#include "AurenAppModel/Review/Speakers/SpeakerSidebarRow.hpp"
#include "AurenAppModel/Review/TurnList/TurnRowSource.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"

class QAction;
class QLabel;
class QPushButton;

namespace auren {

class SpeakerCellView;
class SpeakerNameField;
class SpeakerSidebarTable;

// The review's speakers pane: the header "SPEAKERS" with Confirm All, and
// one row per speaker of the meeting in a virtualised table. It holds no
// model: the window pushes in ready-made rows, the people, whether edits
// are allowed and the number of suggestions, and every user action leaves
// through a callback with speaker and person IDs (unset: skipped). While a
// name is typed, updates are held back (the newest replacing older ones)
// and applied when the editing ends; an update reloads only the rows that
// differ unless the people, the edit permission or the speakers' order
// changed. Main thread only.
class SpeakerSidebarView : public QWidget, private TurnRowSource {
public:
    using Row = SpeakerSidebarRow;

    static constexpr int rowHeight = 96;
    static constexpr int extraLineRowHeight = 124;
    static constexpr int preferredWidth = 300;
    static constexpr int minimumWidth = 240;

    explicit SpeakerSidebarView(QWidget* parent = nullptr);
    ~SpeakerSidebarView() override;

    // ---- Callbacks the window sets ---------------------------------------
    std::function<void(const std::string&, const std::string&)> onName;        // speaker ID, typed text
    std::function<void(const std::string&, const std::string&)> onPickPerson;  // speaker ID, person ID
    std::function<void(const std::string&)> onPlaySamples;
    std::function<void(const std::string&)> onMarkSelf;
    std::function<void(const std::string&, const std::string&)> onMerge;    // speaker ID, into speaker ID
    std::function<void(const std::string&, const std::string&)> onConfirm;  // speaker ID, suggested person ID
    std::function<void(const std::string&, const std::optional<std::string>&)> onReject;
    std::function<void()> onConfirmAll;

    // Shows new content, or holds it back while a name is typed.
    void update(std::vector<Row> rows, std::vector<SpeakerProfile> people, bool editable, std::int64_t suggestions);
    // The speaker whose name field has the window's focus.
    std::optional<std::string> focusedSpeakerID() const;
    // A name is being edited: typed into, or its field has the focus.
    bool isEditingName() const { return editing_ || nameFieldActive(); }
    bool hasHeldUpdate() const { return pending_.has_value(); }

    const std::vector<Row>& rows() const { return rows_; }
    const std::vector<SpeakerProfile>& people() const { return people_; }
    bool editable() const { return editable_; }
    QPushButton* confirmAllButton() const { return confirmAllButton_; }
    QLabel* headerLabel() const { return header_; }
    SpeakerSidebarTable& table() const { return *table_; }
    // The cell of a row in view; null for none.
    SpeakerCellView* cell(int row) const;
    // What the last applied update reloaded.
    const SpeakerSidebarReload& lastReload() const { return lastReload_; }

    QSize sizeHint() const override;

    // ---- What the controls of a row send --------------------------------
    void nameEntered(SpeakerNameField& field);
    void playSamples(QWidget* sender);
    void markSelf(QWidget* sender);
    void mergeChosen(QWidget* sender, const QAction* item);
    void confirmSuggestion(QWidget* sender);
    void reject(QWidget* sender);
    void confirmAll();
    void nameEditingBegan();
    void nameEditingEnded(SpeakerNameField& field);

private:
    struct HeldUpdate {
        std::vector<Row> rows;
        std::vector<SpeakerProfile> people;
        bool editable = true;
        std::int64_t suggestions = 0;
    };

    // TurnRowSource
    int numberOfRows() const override;
    int heightOfRow(int row) override;
    QWidget* viewForRow(TurnRowTable& table, int row) override;
    void selectionDidChange() override {}

    SpeakerCellView* makeCell();
    bool nameFieldActive() const;
    // The row of the control; -1 when it lies in no row or one past the end.
    int rowOf(const QWidget* control) const;
    const Row* rowOfControl(const QWidget* control) const;
    void endOfEditing(SpeakerNameField* field);

    SpeakerSidebarTable* table_;
    QLabel* header_;
    QPushButton* confirmAllButton_;
    std::vector<Row> rows_;
    std::vector<SpeakerProfile> people_;
    bool editable_ = true;
    bool editing_ = false;
    std::optional<HeldUpdate> pending_;
    SpeakerSidebarReload lastReload_;
};

}  // namespace auren
