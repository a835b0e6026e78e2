#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Review/Speakers/SpeakerSidebarRow.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QResizeEvent;
class QToolButton;

namespace auren {

class SpeakerCutLabel;
class SpeakerNameField;

// One row of the speakers sidebar: the speaker's number, its name field over
// the people, its talk time, up to two previews of what it said, Play
// samples, "This is me", the merge menu of the other speakers and the extra
// line of a suggested or automatically named person with Confirm and Not
// <name>. Every control sits in a fixed frame (`layOutControls`). It keeps
// nothing of the review but the signature of its merge menu, which it builds
// again only when the other speakers changed. Main thread only.
class SpeakerCellView : public QWidget {
public:
    explicit SpeakerCellView(QWidget* parent = nullptr);

    QLabel* ordinalLabel() const { return ordinalLabel_; }
    SpeakerNameField* nameField() const { return nameField_; }
    QLabel* talkLabel() const { return talkLabel_; }
    SpeakerCutLabel* previewLabel(std::size_t index) const { return previewLabels_.at(index); }
    QPushButton* playButton() const { return playButton_; }
    QPushButton* selfButton() const { return selfButton_; }
    QToolButton* mergePopUp() const { return mergePopUp_; }
    SpeakerCutLabel* extraLabel() const { return extraLabel_; }
    QPushButton* confirmButton() const { return confirmButton_; }
    QPushButton* rejectButton() const { return rejectButton_; }
    const std::optional<std::vector<std::string>>& mergeSignature() const { return mergeSignature_; }

    // An item of the merge menu was chosen; its data holds the speaker ID.
    std::function<void(QAction*)> onMergeChosen;

    // Shows one row; `others` are the other rows' speakers in order.
    void configure(const SpeakerSidebarRow& row, const std::vector<ProjectedSpeaker>& others,
                   const std::vector<SpeakerProfile>& people, bool editable);
    // Places the controls in their frames for the cell's width.
    void layOutControls();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildMergeMenu(const std::vector<ProjectedSpeaker>& others, std::vector<std::string> signature);

    QLabel* ordinalLabel_;
    SpeakerNameField* nameField_;
    QLabel* talkLabel_;
    std::array<SpeakerCutLabel*, 2> previewLabels_;
    QPushButton* playButton_;
    QPushButton* selfButton_;
    QToolButton* mergePopUp_;
    SpeakerCutLabel* extraLabel_;
    QPushButton* confirmButton_;
    QPushButton* rejectButton_;
    QMenu* mergeMenu_ = nullptr;
    std::optional<std::vector<std::string>> mergeSignature_;
};

}  // namespace auren
