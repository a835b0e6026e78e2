/*
 * Builds the accessibility commands for a turn's words, asking the installed hooks anew for each
 * list. The join comes first, then play, edit, split and revert word by word, and the restoring of
 * deleted text last. Each closure captures its start time, index, choice or ID when the list is
 * built, but checks the view and the hook only when it runs. An action kept after its view is
 * gone, or after its hook was unset, therefore returns false and does nothing.
 */
#include <QPointer>

#include <set>
#include <tuple>

#include "AurenApp/Review/Turns/TurnTextView.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren {

namespace {

QString turnActionQuoted(const std::string& before, const std::string& quoted, const std::string& after = {}) {
    return QString::fromStdString(before + "\u201C" + quoted + "\u201D" + after);
}

// A deleted text as a title quotes it: more than 40 characters are cut to
// their first 39 and an ellipsis.
std::string turnActionDeletedText(const std::string& text) {
    // Counting graphemes keeps a cut from splitting one. Exactly 40 stay whole, while 41 become 39
    // and the ellipsis, 40 in all.
    if (Graphemes::count(text) <= 40) return text;
    return Graphemes::prefix(text, 39) + "\u2026";
}

}  // namespace

std::optional<TurnTextAction> TurnTextView::joinAction() {
    if (!joinChoice) return std::nullopt;
    std::shared_ptr<const JoinChoice> choice = joinChoice();
    if (!choice) return std::nullopt;
    // A QPointer turns null when the view is destroyed, which the closure tests before touching
    // it.
    QPointer<TurnTextView> view(this);
    return TurnTextAction{QStringLiteral("Join With Previous Turn"), [view, choice] {
                              if (!view || !view->onJoinChosen) return false;
                              view->onJoinChosen(choice);
                              return true;
                          }};
}

std::optional<std::vector<TurnTextAction>> TurnTextView::accessibilityCustomActions() {
    std::vector<TurnTextAction> actions;
    QPointer<TurnTextView> view(this);
    const std::size_t count = wordRanges_.size();
    // A view without words offers no join, though deleted text can still be restored below.
    if (count > 0) {
        if (std::optional<TurnTextAction> join = joinAction()) actions.push_back(std::move(*join));
    }
    // Asked once for the whole list and then read by word index; an unset hook, a short vector or
    // a null entry means no split before that word.
    const std::vector<std::shared_ptr<const SplitChoice>> splits =
        splitChoices ? splitChoices() : std::vector<std::shared_ptr<const SplitChoice>>{};
    const bool wordsEditable = canEditWord && canEditWord();
    std::set<std::tuple<std::string, std::int64_t, std::int64_t>> reverted;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string word = i < wordTexts_.size() ? Unicode::trimmedWhitespace(wordTexts_[i]) : std::string();
        const double start = i < wordStarts_.size() ? wordStarts_[i] : 0;
        const std::optional<TranscriptWordFix> fix = i < wordFixes_.size() ? wordFixes_[i] : std::nullopt;
        const bool revertible = i < wordRevertible_.size() ? wordRevertible_[i] : true;

        std::string time = TimeFormat::clock(start);
        // The fix shares the parentheses with the time, so the play command also tells what was
        // heard.
        if (fix) time += ", " + fixDescription(*fix, revertible);
        actions.push_back(TurnTextAction{turnActionQuoted("Play from ", word, " (" + time + ")"), [view, start] {
                                             if (!view || !view->onPlay) return false;
                                             view->onPlay(start);
                                             return true;
                                         }});
        // canRevertFix governs editing as well as reverting, and canEditWord unset counts as not
        // editable.
        if (revertible && canRevertFix && wordsEditable) {
            actions.push_back(TurnTextAction{turnActionQuoted("Edit ", word), [view, i] {
                                                 if (!view || !view->onEditWord) return false;
                                                 // Passes on the hook's own answer, since the editor
                                                 // may not have opened.
                                                 return view->onEditWord(i);
                                             }});
        }
        if (i < splits.size() && splits[i]) {
            std::shared_ptr<const SplitChoice> split = splits[i];
            actions.push_back(TurnTextAction{turnActionQuoted("Split Turn Before ", word), [view, split] {
                                                 if (!view || !view->onSplitChosen) return false;
                                                 view->onSplitChosen(split);
                                                 return true;
                                             }});
        }
        // The refusal hook is asked last, only for a word that passes the other tests. Whatever
        // message it returns drops the action, and an unset hook refuses nothing.
        if (revertible && canRevertFix && i < wordRefs_.size() && fix && wordsEditable &&
            !(revertRefusal && revertRefusal(wordRefs_[i]))) {
            // Copied because another show() may replace wordRefs_ while the action is still held.
            const WordRef ref = wordRefs_[i];
            // Words that carry the same fix share this key, so only the first offers to revert it:
            // two words of one segment, both with a fix from 3 to 5, give one action.
            if (reverted.insert({ref.segmentID, fix->first, fix->end}).second) {
                const QString title = turnActionQuoted("Revert to ", TranscriptWordEdit::cleaned(fix->heard));
                actions.push_back(TurnTextAction{title, [view, ref] {
                                                     if (!view || !view->onRevertFix) return false;
                                                     view->onRevertFix(ref);
                                                     return true;
                                                 }});
            }
        }
    }
    if (deletedWordsChoices) {
        for (const ReviewDeletedWords& deleted : deletedWordsChoices()) {
            const std::string segmentID = deleted.segmentID;
            actions.push_back(TurnTextAction{
                turnActionQuoted("Restore Deleted ", turnActionDeletedText(deleted.text)), [view, segmentID] {
                    if (!view || !view->onRestoreDeleted) return false;
                    view->onRestoreDeleted(segmentID);
                    return true;
                }});
        }
    }
    // No commands are reported as an empty optional, which the accessible interface tests before
    // it loops.
    if (actions.empty()) return std::nullopt;
    return actions;
}

}  // namespace auren
