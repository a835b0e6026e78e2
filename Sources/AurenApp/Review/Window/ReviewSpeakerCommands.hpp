#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/Choices/AssignChoice.hpp"
#include "AurenSpeakers/Projection/StaleEdit.hpp"

class QMenu;

namespace auren {

class ReviewWindow;
struct ReviewWindowShared;

// The review window's commands on speaker labels as a whole: the selected
// turns given to a numbered speaker, to a menu's choice or to a new speaker
// named in a sheet; the speakers menu (confirm every suggestion, find more
// speakers, label the microphone's speakers, merge matching voices
// automatically, undo); the footer's relabel, reread and stale-change
// report; the learn-voices box. Each change is one session operation run
// through the window's `perform`; the relabels ask first in a sheet that
// holds the window weakly. The window's side class; main thread only.
class ReviewSpeakerCommands {
public:
    static constexpr const char* findMoreMessage = "Find more speakers?";
    static constexpr const char* microphoneMessage = "Label the speakers on your microphone?";
    static constexpr const char* microphoneInformative =
        "This call was labelled with your microphone as you alone. Murmel labels its speakers again and also splits "
        "your microphone into speakers, for people in the room with you. Names carry over; turn-level changes do "
        "not, and Undo cannot go back past this.";
    static constexpr const char* staleMessage = "Changes that could not be applied";
    static constexpr const char* staleInformative =
        "These saved changes no longer match the labels (usually made from an older view, or from the command "
        "line), so they are not in effect:";

    ReviewSpeakerCommands(ReviewWindow& window, ReviewWindowShared& shared) : window_(window), shared_(shared) {}
    ReviewSpeakerCommands(const ReviewSpeakerCommands&) = delete;
    ReviewSpeakerCommands& operator=(const ReviewSpeakerCommands&) = delete;

    // The speakers menu's items, made once, and the learn box's action.
    void makeSpeakersMenu(QMenu& menu);
    void wireLearnBox();

    // Digits 1 to 9 in the turn list: the selected turns to the speaker of
    // that number; a beep when nothing is selected, the review cannot be
    // changed or no speaker has the number.
    void assignSelection(std::int64_t ordinal);
    // An assign menu's choice for the selected turns; nothing without one.
    void assignChosen(const AssignChoice& choice);
    // The sheet that names a new speaker for the turns; nothing without turns.
    void newSpeaker(const std::vector<std::string>& turnIDs);

    void confirmAll();
    void findMoreSpeakers();
    void labelMicrophoneSpeakers();
    void toggleAutoMerge();
    // Drops pending join marks (redrawing when there were some), then takes
    // back the review's last change.
    void undo();
    void labelAgain();
    void rereadLabels();
    void showStaleEdits();
    void learnChanged();

    // The find-more sheet's informative text for the minimum asked for.
    static std::string findMoreInformative(std::int64_t minimum);
    // One line a reason: "<count> × <reason>", most frequent first, equal
    // counts in text order.
    static std::vector<std::string> staleEditLines(const std::vector<StaleEdit>& edits);

private:
    void beep() const;
    // A window-modal question on the review's window; `confirmed` runs on
    // its first button while the window lives.
    void ask(const std::string& message, const std::string& informative, const std::string& button,
             void (*confirmed)(ReviewWindow&));

    ReviewWindow& window_;
    ReviewWindowShared& shared_;
};

}  // namespace auren
