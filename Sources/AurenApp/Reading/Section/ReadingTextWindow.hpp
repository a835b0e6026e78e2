#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "AurenAppModel/Reading/Row/ReadingRowContent.hpp"
#include "AurenContent/ReadingTimeline/ReadingTimeline.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

class QCheckBox;
class QPushButton;

namespace auren {

class ReadingSeekBar;
class ReadingTextView;

// The whole text of one reading in a window of its own: the sentence being
// spoken highlighted (an extra selection: the text itself never changes)
// and, while "Follow Voice" is on, kept in view; under the text the play
// and pause button, the reading's seek bar, "Follow Voice" and "Copy Text".
// The host feeds it the player's state through `show`; the window never
// talks to the player. Its frame is kept in the defaults under
// `frameKey`. Main thread only.
class ReadingTextWindow final : public QWidget {
public:
    static constexpr const char* frameKey = "ReadingTextWindowFrame";
    static constexpr const char* followOnToolTip =
        "Keep the sentence being spoken in view. Scrolling or selecting turns this off.";
    static constexpr const char* followOffToolTip =
        "This reading's timing was not kept, so the text cannot follow the voice.";

    struct Request {
        UUID entryID;
        std::string title;
        // The reading's whole text (UTF-8).
        std::string text;
        // None when the reading's timing was not kept.
        std::optional<ReadingTimeline> timeline;
        // The reading's length, used while the player tells none.
        std::optional<double> length;
        // Where the window's frame is kept.
        UserDefaults defaults;
    };

    explicit ReadingTextWindow(Request request);
    ~ReadingTextWindow() override;
    ReadingTextWindow(const ReadingTextWindow&) = delete;
    ReadingTextWindow& operator=(const ReadingTextWindow&) = delete;

    // Play or pause this reading / seek it / the window is closing (once).
    std::function<void()> onPlay;
    std::function<void(double)> onSeek;
    std::function<void()> onClose;

    // This reading's playback, or none when the player holds another
    // reading or none: the button's title, the seek bar, the highlight.
    using QWidget::show;
    void show(const std::optional<ReadingRowPlayback>& playback);
    // Brings the window up and forward.
    void bringForward();

    // The buttons' actions.
    void playPressed();
    void followPressed();
    void copyText();

    const UUID& entryID() const noexcept { return entryID_; }
    // The highlighted passage (UTF-16 offset and length), if any.
    const std::optional<std::pair<std::int64_t, std::int64_t>>& highlight() const noexcept { return highlight_; }
    bool following() const;
    ReadingTextView* body() const noexcept { return body_; }
    QPushButton* primary() const noexcept { return primary_; }
    ReadingSeekBar* seekBar() const noexcept { return seekBar_; }
    QCheckBox* follow() const noexcept { return follow_; }
    QPushButton* copyButton() const noexcept { return copy_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setHighlight(const std::optional<ReadingTimeline::Span>& span);
    void stopFollowing();

    const UUID entryID_;
    const std::string text_;
    const std::optional<ReadingTimeline> timeline_;
    const std::optional<double> length_;
    const UserDefaults defaults_;
    ReadingTextView* body_;
    QPushButton* primary_;
    ReadingSeekBar* seekBar_;
    QCheckBox* follow_;
    QPushButton* copy_;
    std::optional<std::pair<std::int64_t, std::int64_t>> highlight_;
    bool closed_ = false;
};

}  // namespace auren
