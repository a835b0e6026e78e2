/*
 * Changes the corrections file and learns rules from text the user has fixed. Learning works out
 * candidate rules by comparing the heard and the corrected text, then passes them to `change`,
 * which updates the file and only after that takes the saved list into use. The session's last
 * dictation and kept edit are touched once a save has succeeded, so a failed save leaves them as
 * they were. The pane fills read that same session state, and the callbacks handed out for the
 * pane and for undo hold this object weakly.
 */
#include "AurenAppModel/Corrections/AppCorrections.hpp"

#include <exception>
#include <utility>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Vocabulary/SystemSpelling.hpp"
#include "AurenCore/Vocabulary/TranscriptEditLearning.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"

namespace auren {

namespace {

template <class Function, class Fallback>
void fillCorrectionsStep(Function& function, Fallback fallback) {
    if (!function) function = std::move(fallback);
}

// Drops every rule `list` already applies: its heard text becomes exactly
// its meant text.
std::vector<Correction> correctionsNotApplied(const CorrectionList& list, const std::vector<Correction>& rules) {
    std::vector<Correction> kept;
    for (const Correction& rule : rules) {
        // The whole list runs over the heard text and the result must match exactly, case
        // included. With "oren" already becoming "Auren", a rule from "oren" to "Auren" is
        // dropped, while one from "oren" to "Oren" is kept.
        if (list.applyCounting(rule.heard).text != rule.meant) kept.push_back(rule);
    }
    return kept;
}

}  // namespace

// The constructor is private, which std::make_shared cannot reach. Objects must be owned by a
// shared_ptr, because `weak_from_this` gives an empty pointer otherwise and the pane's actions and
// the undo would do nothing.
std::shared_ptr<AppCorrections> AppCorrections::make(AppCorrectionsContext context) {
    return std::shared_ptr<AppCorrections>(new AppCorrections(std::move(context)));
}

AppCorrections::AppCorrections(AppCorrectionsContext context) : context_(std::move(context)) {
    if (!context_.session) context_.session = std::make_shared<DictationSessionState>();
    fillCorrectionsStep(context_.current, [] { return CorrectionList(); });
    fillCorrectionsStep(context_.writable, [] { return true; });
    fillCorrectionsStep(context_.adopt, [](const CorrectionList&) {});
    fillCorrectionsStep(context_.tell, [](const std::string&) {});
}

bool AppCorrections::isDictionaryWord(const std::string& word) const {
    const std::string lowered = Unicode::lowercased(word);
    if (context_.isDictionaryWord) return context_.isDictionaryWord(lowered);
    // The caller waits here until the spelling queue has answered.
    return SystemSpelling::queue().sync([lowered] { return SystemSpelling::knows(lowered, std::nullopt); });
}

// The callback works on the list `update` hands it, not on the list in use, so it should not rely
// on what `current` returned earlier. True means the update went through, even when the callback
// altered nothing.
bool AppCorrections::change(const std::function<void(CorrectionList&)>& change) {
    // 1. Unreadable at launch: the file stays as it is.
    if (!context_.writable()) {
        context_.tell(unreadableMessage);
        return false;
    }
    // 2. The locked update, then the list taken into use.
    CorrectionList saved;
    // An exception from the callback itself also lands in the catch and is reported as a failed
    // save. `adopt` stays outside the try, so its own errors are not mistaken for one.
    try {
        saved = CorrectionsFile::update(context_.file, [&change](CorrectionList& list) { change(list); },
                                        context_.env.get())
                    .list;
    } catch (...) {
        // 3. Nothing is adopted.
        context_.tell(std::string(saveFailedPrefix) + errorDescription(std::current_exception()));
        return false;
    }
    context_.adopt(saved);
    return true;
}

// Three answers are possible: rules learned and saved, nothing learned with the edit handed back,
// or no result when saving failed. The corrected text comes first here, but the learning call
// takes the original first.
std::optional<CorrectionsLearnResult> AppCorrections::learn(const std::string& corrected, const std::string& original,
                                                            const std::optional<UUID>& dictation) {
    // 1. The candidates.
    const CorrectionList::Learned candidates = CorrectionList::learnReportingDeclined(
        original, corrected, [this](const std::string& word) { return isDictionaryWord(word); });
    // 2. Those the corrections in use already produce are dropped.
    const CorrectionList current = context_.current();
    std::vector<Correction> learned = correctionsNotApplied(current, candidates.learned);
    std::vector<Correction> declined = correctionsNotApplied(current, candidates.declined);
    // 3. Nothing new: the edit is kept with the declined rules.
    if (learned.empty()) {
        return CorrectionsLearnResult{
            .learned = {},
            .declined = std::move(declined),
            .edit = DeclinedCorrectionQueue::PendingEdit{
                .recognized = original, .edited = corrected, .dictation = dictation}};
    }
    // 4. The new rules, in order.
    if (!change([&learned](CorrectionList& list) {
            // `learned` is only borrowed here; it is moved into the result after the save.
            for (const Correction& rule : learned) list.add(rule);
        })) {
        return std::nullopt;
    }
    // 5. The last dictation starts from the edited text.
    DictationSessionState& session = *context_.session;
    // The first test matters because two empty ids would compare equal. Comparing the text as well
    // keeps an edit made against an older baseline from overwriting a newer one: after "a" was
    // corrected to "b", a further edit must start from "b" to count.
    if (dictation && dictation == session.lastTranscriptID && session.lastRecognized == original) {
        session.lastTranscript = corrected;
        session.lastRecognized = corrected;
    }
    return CorrectionsLearnResult{.learned = std::move(learned), .declined = std::move(declined), .edit = std::nullopt};
}

bool AppCorrections::add(const Correction& correction,
                         const std::optional<DeclinedCorrectionQueue::PendingEdit>& edit) {
    if (!change([&correction](CorrectionList& list) { list.add(correction); })) return false;
    // The edit is kept only after the rule is saved; on failure the session's kept edit stays
    // untouched.
    context_.session->keepEdit(edit);
    return true;
}

bool AppCorrections::replace(const Correction& old, const Correction& replacement,
                             const std::optional<DeclinedCorrectionQueue::PendingEdit>& edit) {
    if (!change([&](CorrectionList& list) { list.replace(old, replacement); })) return false;
    context_.session->keepEdit(edit);
    return true;
}

// Brings the rules owned by one live line in step with its new text. `state.managed` goes in as
// the rules to reconcile, `state.preexisting` as those to preserve, and the rules of `state.other`
// are wanted along with the newly learned ones.
LiveTextLearning AppCorrections::learnMeeting(const LiveHints::CorrectionLearningState& state,
                                              const std::string& heard, const std::string& meant) {
    // 1. The candidates; the declined ones are not used.
    const std::vector<Correction> learned =
        CorrectionList::learnReportingDeclined(heard, meant, [this](const std::string& word) {
            return isDictionaryWord(word);
        }).learned;
    // 2. The wanted rules.
    std::vector<Correction> wanted = state.other;
    wanted.insert(wanted.end(), learned.begin(), learned.end());
    // 3. Nothing to change.
    if (state.managed.empty() && wanted.empty()) {
        // The lists are present but empty, which sets this apart from a failure, where they are
        // absent. `rollback` is empty too, so a caller must test it before calling.
        return LiveTextLearning{
            .learned = learned, .owned = std::vector<Correction>{}, .displaced = std::vector<Correction>{}};
    }
    // 4. The reconciliation.
    CorrectionList::LearningReconciliation reconciled;
    // `reconciled` is filled inside the callback and means something only once `change` has
    // returned true.
    if (!change([&](CorrectionList& list) {
            reconciled = list.reconcileLearned(state.managed, state.preexisting, wanted);
        })) {
        // 6. Not saved.
        return LiveTextLearning{.problem = std::string(unavailableProblem)};
    }
    // 5. Saved, with its undo.
    std::vector<Correction> earlier = state.managed;
    // The undo is a second reconciliation with the roles turned round. With managed {A}, owned
    // {B}, other {C} and previous {A}, it treats {A, B} as managed and asks for {C, A}; the
    // displaced rules join those to preserve.
    earlier.insert(earlier.end(), reconciled.owned.begin(), reconciled.owned.end());
    std::vector<Correction> preserving = state.preexisting;
    preserving.insert(preserving.end(), reconciled.displaced.begin(), reconciled.displaced.end());
    std::vector<Correction> restored = state.other;
    restored.insert(restored.end(), state.previous.begin(), state.previous.end());
    std::weak_ptr<AppCorrections> weak = weak_from_this();
    return LiveTextLearning{
        .learned = learned,
        .owned = reconciled.owned,
        .displaced = reconciled.displaced,
        .problem = std::nullopt,
        .rollback =
            [weak, earlier = std::move(earlier), preserving = std::move(preserving), restored = std::move(restored)] {
                const auto self = weak.lock();
                // Undoing goes through `change` as well, so a failed save tells the user and gives
                // false.
                return self && self->change([&](CorrectionList& list) {
                    list.reconcileLearned(earlier, preserving, restored);
                });
            },
    };
}

std::vector<Correction> AppCorrections::reviewEditCorrections(const ReviewWordEdit& edit) const {
    return TranscriptEditLearning::corrections(edit.heard, edit.meant, edit.before, edit.after, edit.heardBefore,
                                               edit.heardAfter,
                                               [this](const std::string& word) { return isDictionaryWord(word); });
}

std::optional<AppCorrections::CorrectionsWriter> AppCorrections::reviewCorrectionsWriter() const {
    if (!context_.writable()) return std::nullopt;
    // The writer does not need this object to stay alive, but it refers to the environment, which
    // must outlive it. Whether the file may be changed was tested when the writer was made and is
    // not tested again per call.
    return CorrectionsWriter([file = context_.file, &env = context_.env.get()](
                                 const std::function<void(CorrectionList&)>& change) {
        CorrectionsFile::update(file, [&change](CorrectionList& list) { change(list); }, env);
    });
}

CorrectionsPaneFill AppCorrections::filled(std::string text, std::string baseline, std::optional<UUID> dictation,
                                           std::string heading) const {
    // Taken before `text` is moved from, since the fields below still depend on it.
    const bool empty = text.empty();
    return CorrectionsPaneFill{
        .text = std::move(text),
        .baseline = std::move(baseline),
        .dictation = dictation,
        .heading = std::move(heading),
        .editable = !empty,
        .report = empty ? std::optional<std::string>(noDictationReport) : std::nullopt,
        .entries = context_.current().entries(),
    };
}

CorrectionsPaneFill AppCorrections::lastDictation() const {
    const DictationSessionState& session = *context_.session;
    return filled(session.lastTranscript, session.lastRecognized, session.lastTranscriptID, lastHeading);
}

CorrectionsPaneFill AppCorrections::dictation(const DictationRecord& record) const {
    const DictationSessionState& session = *context_.session;
    // For the last dictation the session's text wins over the record, so rules already learned
    // from it show in both text and baseline. An empty session text falls back to the record.
    const bool last = session.lastTranscriptID == record.id && !session.lastTranscript.empty();
    const std::string app = record.app && !record.app->empty() ? *record.app : std::string("an app");
    return filled(last ? session.lastTranscript : record.text, last ? session.lastRecognized : record.text,
                  record.id, "Dictation in " + app + " \u2014 fix any misheard words, then Learn");
}

void AppCorrections::loadLastDictation(CorrectionsPaneView& pane) const { pane.showDictation(lastDictation()); }

// For `learn`, no result can mean either that the corrections are gone or that saving failed.
// `remove` calls `change` directly and leaves the session's kept edit alone.
CorrectionsPaneActions AppCorrections::paneActions(const std::shared_ptr<CorrectionsPaneView>& pane) {
    const std::weak_ptr<AppCorrections> weak = weak_from_this();
    const std::weak_ptr<CorrectionsPaneView> weakPane = pane;
    return CorrectionsPaneActions{
        .learn = [weak](const std::string& edited, const std::string& baseline,
                        const std::optional<UUID>& dictation) -> std::optional<CorrectionsLearnResult> {
            const auto self = weak.lock();
            if (!self) return std::nullopt;
            return self->learn(edited, baseline, dictation);
        },
        .add =
            [weak](const Correction& correction, const std::optional<DeclinedCorrectionQueue::PendingEdit>& edit) {
                const auto self = weak.lock();
                return self && self->add(correction, edit);
            },
        .remove =
            [weak](const Correction& correction) {
                const auto self = weak.lock();
                return self && self->change([&correction](CorrectionList& list) { list.remove(correction); });
            },
        .replace =
            [weak](const Correction& old, const Correction& replacement,
                   const std::optional<DeclinedCorrectionQueue::PendingEdit>& edit) {
                const auto self = weak.lock();
                return self && self->replace(old, replacement, edit);
            },
        .loadLast =
            [weak, weakPane] {
                const auto self = weak.lock();
                const auto view = weakPane.lock();
                // Giving false leaves the pane as it was, so the notice for an empty dictation is
                // not shown this way.
                if (!self || !view || self->context_.session->lastTranscript.empty()) return false;
                self->loadLastDictation(*view);
                return true;
            },
    };
}

}  // namespace auren
