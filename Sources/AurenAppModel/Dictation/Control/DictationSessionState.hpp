#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "AurenAppModel/Dictation/Control/DictationDestination.hpp"
#include "AurenAppModel/Dictation/Control/DictationFixRun.hpp"
#include "AurenAppModel/Dictation/Control/DictationHistoryDraft.hpp"
#include "AurenAppModel/Dictation/DeclinedCorrectionQueue.hpp"
#include "AurenAppModel/Dictation/ResultRetention.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenDesktop/Insertion/TextInsertion.hpp"

namespace auren {

class DictationAudioWriter;

// The fields of one hold-to-talk dictation, shared by the application
// delegate and the session; used on the main executor only. The per-dictation
// ones live from one accepted key press to the next; the last dictation's
// texts until the next final result with text.
struct DictationSessionState {
    // Where this dictation writes; none: nothing is written, the result is
    // offered through Copy Result.
    std::optional<DictationDestination> target;
    // Why nothing (more) is written; a failed dictation keeps it as its reason.
    std::optional<std::string> insertionBlockReason;
    // The application that receives keystrokes.
    std::optional<std::string> typedAppName;
    // The target is a terminal, or a terminal whose focus could not be pinned.
    bool dictationForTerminal = false;
    // The active application changed while the dictation was busy.
    bool targetMoved = false;
    // The frontmost application's process and the focus at key down.
    std::optional<int> originPID;
    std::optional<TextInsertion::Focus> originFocus;
    // The committed transcript last reported in this dictation.
    std::string latestCommitted;
    std::string insertedText;
    bool streamUnverified = false;
    bool resultNeedsAttention = false;
    std::optional<std::string> forcedStopMessage;

    // The last dictation's texts: after corrections, before them, its id.
    std::string lastTranscript;
    std::string lastRecognized;
    std::optional<UUID> lastTranscriptID;

    // The result shown and what was heard before a fix changed it.
    std::string resultText;
    std::string resultOriginal;
    ResultRetention retention;
    // How the insertion ended, for the history record.
    std::optional<DictationRecord::Outcome> historyOutcome;
    std::optional<DictationHistoryDraft> historyDraft;
    // The history audio of the running dictation.
    std::optional<std::pair<UUID, std::shared_ptr<DictationAudioWriter>>> historyAudio;
    // The model fix of the running dictation; none without one.
    std::shared_ptr<DictationFixRun> fixPipeline;

    // The user's edit of the last dictation, from the Corrections pane: its
    // text becomes the last dictation's (both forms) while it belongs to
    // that dictation and its recognized text is still the last one.
    void keepEdit(const std::optional<DeclinedCorrectionQueue::PendingEdit>& edit) {
        if (!edit) return;
        const std::optional<std::string> text = edit->transcript(lastTranscriptID, lastRecognized);
        if (!text) return;
        lastTranscript = *text;
        lastRecognized = *text;
    }
};

}  // namespace auren
