#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "AurenAppModel/Corrections/LiveTextLearning.hpp"
#include "AurenAppModel/MainWindow/MeetingContent/LiveEditTarget.hpp"
#include "AurenAppModel/MainWindow/MeetingContent/LiveTextRange.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/Summary/LiveMeetingPhase.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHints.hpp"

class QDialog;
class QMessageBox;
class QString;
class QWidget;

namespace auren {

class LiveTranscriptView;

// Correcting a finalized phrase's words and naming its speaker while the
// meeting records: each asks in a small window-modal dialog (opened, never
// run, so the transcript keeps being read), stores one live correction in
// the session's live-hints.json and refreshes the view so that it shows at
// once; a text correction then teaches the corrections list and records
// what it taught on its own entry. Nothing is stored once the meeting is no
// longer live, and the store's refusals are shown as they are. Main thread
// only; owned by the live meeting view, whose dialogs end with it.
class LiveMeetingEdits {
public:
    static constexpr const char* noPhraseText =
        "Select a finalized phrase first; it may have scrolled out of the live transcript.";
    static constexpr const char* notRecordingText = "The meeting is no longer recording; this change was not saved.";
    static constexpr const char* textSaved = "Text correction saved";
    static constexpr const char* nameSaved = "Speaker name saved";
    static constexpr const char* saveFailedTitle = "The live correction could not be saved";
    // The dialogs' questions (also the commands' names) and their short
    // window titles.
    static constexpr const char* correctTitle = "Correct this phrase";
    static constexpr const char* correctWindowTitle = "Correct Phrase";
    static constexpr const char* correctInformative =
        "The correction is matched to this time in the final transcript. Safe misheard-word changes are also "
        "learned for the future.";
    static constexpr const char* nameTitle = "Name the speaker of this phrase";
    static constexpr const char* nameWindowTitle = "Name Speaker";
    static constexpr const char* nameInformative =
        "Choose someone from this meeting or People, or type a new name. After speaker labelling, the speaker at "
        "this time will use this name.";

    using Learn = std::function<LiveTextLearning(const LiveHints::CorrectionLearningState& state,
                                                 const std::string& heard, const std::string& meant)>;

    struct Host {
        LiveTranscriptView* transcript = nullptr;
        // The dialogs' and alerts' window.
        QWidget* window = nullptr;
        std::filesystem::path session;
        std::reference_wrapper<const SystemEnv> env;
        std::function<LiveMeetingPhase()> phase;
        // The session's live corrections as last read, and the people known.
        std::function<std::vector<LiveHint>()> hints;
        std::function<std::vector<std::string>()> people;
        std::function<void()> refresh;
        Learn learn;
    };

    explicit LiveMeetingEdits(Host host);
    ~LiveMeetingEdits();
    LiveMeetingEdits(const LiveMeetingEdits&) = delete;
    LiveMeetingEdits& operator=(const LiveMeetingEdits&) = delete;

    // Asks for the selected phrase's corrected text.
    void correctText();
    // Asks for the selected phrase's speaker.
    void nameSpeaker();
    // Stores one live correction: all the meeting's corrections after it, or
    // none when it was not stored (the user told why).
    std::optional<std::vector<LiveHint>> save(const LiveHint& hint, const std::string& success);
    // The part of the phrase to preselect, from its start: the selected
    // part inside it (the word under a caret), else the whole phrase.
    LiveTextRange selectedWords(const LiveEditTarget& target) const;
    // The names offered: the meeting's (given, then shown) before the known
    // people, each once ignoring case.
    std::vector<std::string> speakerChoices() const;

    // The dialog and the alert open now; null without one.
    QDialog* dialog() const;
    QMessageBox* alert() const;

private:
    const LiveEditTarget* target() const;
    void confirmCorrection(const LiveEditTarget& target, const QString& typed);
    void confirmName(const LiveEditTarget& target, const QString& typed);
    void learnFrom(const LiveEditTarget& target, const LiveHint& stored, const std::vector<LiveHint>& all);

    Host host_;
    QPointer<QDialog> dialog_;
    QPointer<QMessageBox> alert_;
};

}  // namespace auren
