#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "AurenAppModel/MainWindow/MeetingContent/LiveEditTarget.hpp"
#include "AurenAppModel/MainWindow/MeetingContent/LiveTextRange.hpp"
#include "AurenMeeting/Finishing/Summary/LiveMeetingPhase.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveFollow.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveParagraph.hpp"

class QFrame;
class QLabel;
class QMenu;
class QPoint;
class QPushButton;
class QTextEdit;

namespace auren {

// The transcript of the one-meeting view and its edit bar: the read-only
// text of the shown paragraphs, newest at the bottom, followed while the
// user stays within 24 pixels of its end, with a centred placeholder while
// it is empty and a "Jump to Live" pill while it is not followed. New text
// that comes while the user drags a selection is held back until the button
// is up; every change renders the whole text again with the selection kept
// on the same words of the same phrase. "Correct Text…" and "Name Speaker…"
// (buttons and the top of a phrase's context menu) work on the one
// finalized phrase the selection touches while the meeting is live. Main
// thread only.
class LiveTranscriptView final : public QWidget {
public:
    static constexpr const char* listeningText = "Listening\u2026 Words appear here as they are spoken.";
    static constexpr const char* emptyText = "Nothing was transcribed.";
    static constexpr const char* jumpTitle = "Jump to Live";
    static constexpr const char* correctTitle = "Correct Text\u2026";
    static constexpr const char* nameTitle = "Name Speaker\u2026";

    struct Actions {
        std::function<void()> correctText;
        std::function<void()> nameSpeaker;
    };

    explicit LiveTranscriptView(Actions actions, QWidget* parent = nullptr);
    ~LiveTranscriptView() override;
    LiveTranscriptView(const LiveTranscriptView&) = delete;
    LiveTranscriptView& operator=(const LiveTranscriptView&) = delete;

    // The meeting's phase: the placeholder's text and whether editing is on.
    void setPhase(LiveMeetingPhase phase);
    // Shows these paragraphs (or holds them back during a mouse selection).
    void show(const std::vector<LiveParagraph>& paragraphs);
    // Paragraphs held back during a mouse selection.
    const std::optional<std::vector<LiveParagraph>>& held() const noexcept { return held_; }
    const std::vector<LiveParagraph>& paragraphs() const noexcept { return paragraphs_; }
    const std::vector<LiveEditTarget>& targets() const noexcept { return targets_; }
    const LiveFollow& follow() const noexcept { return follow_; }
    // The text view's selection, a caret as an empty range.
    LiveTextRange selection() const;
    // The one phrase the selection touches while the meeting is live.
    const LiveEditTarget* editTarget() const;
    // Follows again: caret and view at the end, the text focused.
    void jumpToLive();
    // The text view's context menu for a point of its viewport: a click on
    // a finalized phrase while live selects the word (unless the selection
    // is on that phrase already) and adds the two edit items on top.
    std::unique_ptr<QMenu> contextMenu(const QPoint& position);
    // How often the text storage was replaced.
    int textWrites() const noexcept { return textWrites_; }

    QTextEdit* textView() const noexcept { return text_; }
    QLabel* placeholder() const noexcept { return placeholder_; }
    QFrame* jumpPill() const noexcept { return pill_; }
    QPushButton* jumpButton() const noexcept { return jump_; }
    QPushButton* correctTextButton() const noexcept { return correct_; }
    QPushButton* nameSpeakerButton() const noexcept { return name_; }
    QLabel* editStatus() const noexcept { return status_; }
    // Writes the edit bar's status text and its tool tip.
    void setEditStatus(const std::string& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void write(const std::vector<LiveParagraph>& paragraphs);
    void select(LiveTextRange range);
    void scrollToEnd();
    void scrolled();
    void selectionChanged();
    void updateEditButtons();
    void placePill();
    bool live() const;

    Actions actions_;
    LiveMeetingPhase phase_ = LiveMeetingPhase::starting;
    std::vector<LiveParagraph> paragraphs_;
    std::vector<LiveEditTarget> targets_;
    std::optional<std::vector<LiveParagraph>> held_;
    LiveFollow follow_;
    bool updating_ = false;
    bool selectingWithMouse_ = false;
    int textWrites_ = 0;
    QTextEdit* text_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QFrame* pill_ = nullptr;
    QPushButton* jump_ = nullptr;
    QPushButton* correct_ = nullptr;
    QPushButton* name_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace auren
