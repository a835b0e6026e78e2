#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Corrections/LiveTextLearning.hpp"
#include "AurenAppModel/Dictation/Control/DictationSessionState.hpp"
#include "AurenAppModel/Dictation/DeclinedCorrectionQueue.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHints.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEdit.hpp"

namespace auren {

// What the Corrections section is filled with for one dictation.
struct CorrectionsPaneFill {
    std::string text;
    // What learning compares the edited text against.
    std::string baseline;
    std::optional<UUID> dictation;
    std::string heading;
    // The transcript is editable and Learn and Copy are enabled.
    bool editable = false;
    // The report line; none shows nothing.
    std::optional<std::string> report;
    std::vector<Correction> entries;

    bool operator==(const CorrectionsPaneFill&) const = default;
};

// The Corrections section as the app fills it.
class CorrectionsPaneView {
public:
    virtual ~CorrectionsPaneView() = default;
    // Shows a dictation; a non-empty text takes the keyboard focus.
    virtual void showDictation(const CorrectionsPaneFill& fill) = 0;
    virtual void showEntries(const std::vector<Correction>& entries) = 0;
};

// The answer to one edit in the Corrections section: the rules learned, the
// declined ones offered instead, and the edit kept when nothing was learned.
struct CorrectionsLearnResult {
    std::vector<Correction> learned;
    std::vector<Correction> declined;
    std::optional<DeclinedCorrectionQueue::PendingEdit> edit;
};

// The pane's actions, each holding the app's corrections weakly and doing
// nothing (false, or no result) once they are gone.
struct CorrectionsPaneActions {
    std::function<std::optional<CorrectionsLearnResult>(const std::string& edited, const std::string& baseline,
                                                        const std::optional<UUID>& dictation)>
        learn;
    std::function<bool(const Correction&, const std::optional<DeclinedCorrectionQueue::PendingEdit>&)> add;
    std::function<bool(const Correction&)> remove;
    std::function<bool(const Correction& old, const Correction& replacement,
                       const std::optional<DeclinedCorrectionQueue::PendingEdit>&)>
        replace;
    // Fills the pane with the last dictation when there is one; whether it did.
    std::function<bool()> loadLast;
};

// What the app's corrections work with: corrections.json and the
// environment its locked update goes through, the session's last dictation,
// the list in use and whether the file may be changed, taking a list into
// use, telling the user (the status line set and the status menu rebuilt),
// and the dictionary test (empty: the system spell checker, the word
// lower-cased).
struct AppCorrectionsContext {
    std::filesystem::path file;
    std::reference_wrapper<const SystemEnv> env;
    std::shared_ptr<DictationSessionState> session;
    std::function<CorrectionList()> current;
    std::function<bool()> writable;
    std::function<void(const CorrectionList& list)> adopt;
    std::function<void(const std::string& message)> tell;
    CorrectionList::DictionaryWordTest isDictionaryWord;
};

// The one way the app changes corrections.json (under its lock, the result
// taken into use) and learns corrections from the user's fixes: the last
// dictation or one from the history in the Corrections section, and a line
// of a running meeting's live transcript with its undo. Used on the main
// executor only.
class AppCorrections : public std::enable_shared_from_this<AppCorrections> {
public:
    static constexpr const char* unreadableMessage =
        "Could not read corrections.json; fix or remove it, then relaunch Murmel.";
    static constexpr const char* saveFailedPrefix = "Could not save corrections: ";
    static constexpr const char* unavailableProblem = "the corrections list is unavailable";
    static constexpr const char* noDictationReport = "No dictation yet. You can still add corrections below.";
    static constexpr const char* lastHeading = "Last dictation \u2014 fix any misheard words, then Learn";

    static std::shared_ptr<AppCorrections> make(AppCorrectionsContext context);

    // Applies `change` to the list read from the file under its lock, saves
    // it when changed and takes it into use; false (the user told) when the
    // file could not be read at launch or the update failed.
    bool change(const std::function<void(CorrectionList&)>& change);
    std::optional<CorrectionsLearnResult> learn(const std::string& corrected, const std::string& original,
                                                const std::optional<UUID>& dictation);
    bool add(const Correction& correction, const std::optional<DeclinedCorrectionQueue::PendingEdit>& edit);
    bool replace(const Correction& old, const Correction& replacement,
                 const std::optional<DeclinedCorrectionQueue::PendingEdit>& edit);
    LiveTextLearning learnMeeting(const LiveHints::CorrectionLearningState& state, const std::string& heard,
                                  const std::string& meant);

    // The corrections a review's word edit teaches.
    std::vector<Correction> reviewEditCorrections(const ReviewWordEdit& edit) const;
    // The review window's writer of corrections.json: runs a change under
    // the file's lock and passes its errors on (the folder watcher's reload
    // takes the result into use); none while the file may not be changed.
    using CorrectionsWriter = std::function<void(const std::function<void(CorrectionList&)>&)>;
    std::optional<CorrectionsWriter> reviewCorrectionsWriter() const;

    // The last dictation, and a dictation of the history.
    CorrectionsPaneFill lastDictation() const;
    CorrectionsPaneFill dictation(const DictationRecord& record) const;
    void loadLastDictation(CorrectionsPaneView& pane) const;
    // The pane's actions over this object and `pane` (both held weakly).
    CorrectionsPaneActions paneActions(const std::shared_ptr<CorrectionsPaneView>& pane);

private:
    explicit AppCorrections(AppCorrectionsContext context);
    bool isDictionaryWord(const std::string& word) const;
    CorrectionsPaneFill filled(std::string text, std::string baseline, std::optional<UUID> dictation,
                               std::string heading) const;

    AppCorrectionsContext context_;
};

}  // namespace auren
