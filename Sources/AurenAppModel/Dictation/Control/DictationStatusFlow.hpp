#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenAppModel/Dictation/Control/DictationHistoryTexts.hpp"
#include "AurenAppModel/Dictation/Control/DictationOverlayControl.hpp"
#include "AurenAppModel/Dictation/Control/DictationResultKeeper.hpp"
#include "AurenAppModel/Dictation/Control/DictationSessionState.hpp"
#include "AurenAppModel/Dictation/Control/DictationSwitchState.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenDesktop/Insertion/InsertionOutcome.hpp"
#include "AurenDictation/Controller/DictationStatus.hpp"

namespace auren {

// What the status flow works with: the shared fields, the kept result, the
// overlay, the user's preview and filler choices, the dictation's language
// and corrections, and the delegate's side (each closure holds the delegate
// weakly). The writer's hand-offs may be empty: then nothing is streamed
// and a final text is concluded as not written.
struct DictationStatusContext {
    std::shared_ptr<DictationSwitchState> state;
    std::shared_ptr<DictationSessionState> session;
    std::shared_ptr<DictationResultKeeper> keeper;
    // `show`, `hide` and `scheduleHide` are used; `show` skips a dismissed
    // overlay.
    DictationOverlayControl overlay;
    // "showPreview" and "removeFillers" (a missing value counts as on).
    std::function<bool()> showPreview;
    std::function<bool()> removeFillers;
    // The dictation locale and this dictation's corrections.
    std::function<std::string()> locale;
    std::function<CorrectionList()> corrections;
    // The app or the focus is not the one of the key press.
    std::function<bool()> focusMoved;
    // Ends the model fix with what was heard and offered (Copy Original).
    std::function<void(const std::string& heard, const std::optional<std::string>& offered,
                       const std::optional<std::string>& recognized)>
        endFixing;
    // Lets a language change that waited for the dictation happen now.
    std::function<void()> synchronizeLanguage;
    std::function<void()> rebuildMenu;
    // The streamed writer's hand-offs: the committed text so far; the final
    // text written into `target` (it concludes through `conclude`); the end
    // of the model fix of the final text (it presents the result).
    std::function<void(const std::string& committed)> stream;
    std::function<void(const std::string& final, std::optional<DictationDestination> target)> finish;
    std::function<void(const std::string& final, const std::string& heard)> finishFixing;
    // The history record of a dictation that ended without a model fix:
    // its result, or its failure (empty: none).
    std::function<void(const DictationHistoryTexts& texts)> recordHistory;
};

// What the user is told during and after one dictation: every status the
// controller reports sets the status line and the overlay; a failure and a
// final result become a message, a Copy Result text and a history outcome;
// the overlay hides eight seconds after its last change once a result
// shows. Used on the main executor only.
class DictationStatusFlow {
public:
    static constexpr const char* notWrittenReason = "Writing into other applications is not available.";
    static constexpr const char* releaseText = "Release to stop \u00b7 Esc to cancel";
    static constexpr const char* speakNow = "Speak now";
    static constexpr const char* noSpeechMessage = "No speech recognized";
    static constexpr const char* transcriptEmptyMessage =
        "Text was inserted while you spoke, but the final transcript came back empty. Check the field.";
    static constexpr const char* transcriptDiffersMessage =
        "Text was inserted while you spoke, but the final transcript differs. Check the field; Copy Result copies "
        "the full transcript.";

    explicit DictationStatusFlow(DictationStatusContext context);

    // One status of the controller, then the menu rebuilt.
    void receive(const DictationStatus& status);
    // Shows a finished dictation's result.
    void presentResult();
    // How writing the result ended: the status line, the history outcome,
    // and for a text not (fully) written the Copy Result text `unwritten`.
    void conclude(const InsertionOutcome& outcome, const std::string& unwritten, bool partial);
    // The display text of a transcript: fillers removed when chosen, then
    // this dictation's corrections.
    std::string displayText(const std::string& transcript) const;

private:
    void idle();
    void preparing();
    void listening(const DictationStatus& status);
    void finalizing(const DictationStatus& status);
    void result(const DictationStatus& status);
    void failed(const DictationStatus& status);
    // The final text reconciled with what was streamed, writing nothing
    // more: what is left goes to Copy Result.
    void concludeUnwritten(const std::string& final);
    void show(std::string title, std::optional<std::string> hint, std::string text, bool attention, bool listening);

    DictationStatusContext context_;
    Log log_{"insertion"};
};

}  // namespace auren
