// A review's word refusals: why an edit or a fix revert of some words would
// be refused, dry-run against the saved transcript.

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordRefusals.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewEditability.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditRules.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordFixRevert.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren {

namespace {

// Answers by trial: the request is built and applied to the saved transcript, the result is thrown
// away, and the message of any error becomes the refusal. Both methods first need the word checks
// to be ready for the current snapshot, then look for a remembered answer, and only then do the
// trial and remember its outcome. An empty answer therefore means either that nothing objects or
// that the checks are not ready yet.
constexpr char wordsKeySeparator = '\x1f';

const char* const notFixedRefusal = "That word was not fixed automatically.";

// Review edits are left out because revertRefusal undoes them by another path.
bool isAutomaticFixKind(const TranscriptWordFixKind& kind) {
    return kind == TranscriptWordFixKind::correction || kind == TranscriptWordFixKind::term;
}

// The revision the saved transcript was fixed from, as the checks read it;
// none when it names none. Throws baseUnreadable when it names one that did
// not read.
std::optional<Transcript> dryRunBase(const Transcript& saved, const ReviewWordChecks& checks) {
    if (!saved.fixedFrom) return std::nullopt;
    if (!checks.base) throw ReviewEditability::baseUnreadable;
    return checks.base;
}

// The message of the error `dryRun` throws; none when it throws nothing.
template <class DryRun>
std::optional<std::string> dryRunRefusal(DryRun dryRun) {
    try {
        dryRun();
        return std::nullopt;
    } catch (const AurenError& error) {
        // Caught ahead of std::exception to use the error's own message. Anything that is neither
        // type passes through to the caller.
        return error.message();
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

}  // namespace

std::optional<std::string> ReviewWordRefusals::wordEditRefusal(const std::vector<WordRef>& refs) const {
    const ReviewWordChecks* const ready = reads_.wordChecks.ready(reads_.snapshot);
    if (refs.empty() || !ready) return std::nullopt;
    // The refs may come in any order, so the key is built from the lowest and highest word.
    std::int64_t lo = refs.front().word;
    std::int64_t hi = refs.front().word;
    for (const WordRef& ref : refs) {
        lo = std::min(lo, ref.word);
        hi = std::max(hi, ref.word);
    }
    std::string key = "edit";
    // The count separates selections with the same ends: words 3 and 7 alone give 3, 7, 2, while 3
    // to 7 in full give 3, 7, 5.
    for (const std::string& part : {refs.front().segmentID, std::to_string(lo), std::to_string(hi),
                                    std::to_string(refs.size())}) {
        // Without a separator, words 1 to 12 and 11 to 2 would both add "112" to the key.
        key += wordsKeySeparator;
        key += part;
    }
    // A null pointer means not asked yet; a pointer to an empty optional is a remembered "no
    // refusal".
    if (const auto* known = reads_.wordChecks.answer(key)) return *known;

    std::optional<std::string> answer = dryRunRefusal([&] {
        ReviewShownTurns::WordEditTarget target = reads_.shown.wordEditRequest(refs, "", false);
        // The new text is not known yet, so a placeholder stands in for it. It needs the segment
        // and range that wordEditRequest has just worked out.
        target.request.text = ReviewWordEditRules::placeholder(target.segment, target.request.first, target.request.end);
        const std::optional<Transcript> base = dryRunBase(reads_.snapshot.transcript, *ready);
        SessionWordEdit::edited(target.request, reads_.snapshot.transcript, base, reads_.snapshot.projection,
                                reads_.env.get().wallNow());
    });
    // Permissions are remembered as well as refusals, so the trial is not repeated for either.
    reads_.wordChecks.remember(std::move(key), answer);
    return answer;
}

std::optional<std::string> ReviewWordRefusals::revertRefusal(const WordRef& ref) const {
    const ReviewWordChecks* const ready = reads_.wordChecks.ready(reads_.snapshot);
    if (!ready) return std::nullopt;
    std::string key = "revert";
    key += wordsKeySeparator;
    key += ref.segmentID;
    key += wordsKeySeparator;
    key += std::to_string(ref.word);
    if (const auto* known = reads_.wordChecks.answer(key)) return *known;

    std::optional<std::string> answer = dryRunRefusal([&] {
        const auto segmentAt = reads_.segments.find(ref.segmentID);
        if (segmentAt == reads_.segments.end() || !segmentAt->second.fixes) {
            throw AurenError::invalidInput(notFixedRefusal);
        }
        const std::vector<TranscriptWordFix>& fixes = *segmentAt->second.fixes;
        // The end is exclusive: a fix with first 4 and end 6 covers words 4 and 5, but not 6.
        const auto covers = [&](const TranscriptWordFix& fix) { return fix.first <= ref.word && ref.word < fix.end; };
        const Transcript& saved = reads_.snapshot.transcript;

        // Looked for first, so a review edit wins over an automatic fix on the same word.
        const auto edit = std::find_if(fixes.begin(), fixes.end(), [&](const TranscriptWordFix& fix) {
            return fix.kind == TranscriptWordFixKind::reviewEdit && covers(fix);
        });
        if (edit != fixes.end()) {
            std::vector<WordRef> refs;
            // Reverting takes back the whole edited stretch, not only the word asked about. It is
            // never empty, since covers has found a word inside it.
            for (std::int64_t word = edit->first; word < edit->end; ++word) refs.push_back({ref.segmentID, word});
            // Reverting a review edit is tried as another edit, one that puts the heard text back.
            const ReviewShownTurns::WordEditTarget target = reads_.shown.wordEditRequest(refs, edit->heard, true);
            const std::optional<Transcript> base = dryRunBase(saved, *ready);
            SessionWordEdit::edited(target.request, saved, base, reads_.snapshot.projection,
                                    reads_.env.get().wallNow());
            return;
        }
        const auto automatic = std::find_if(fixes.begin(), fixes.end(), [&](const TranscriptWordFix& fix) {
            return isAutomaticFixKind(fix.kind) && covers(fix);
        });
        if (automatic == fixes.end()) throw AurenError::invalidInput(notFixedRefusal);
        const std::optional<Transcript> base = dryRunBase(saved, *ready);
        SessionWordFixRevert::reverted(ref, saved, base, reads_.env.get().wallNow());
        // Applies to automatic fixes only, and comes last so that an error from the trial itself
        // is reported first.
        if (ready->revertRefusal) throw AurenError::invalidInput(*ready->revertRefusal);
    });
    reads_.wordChecks.remember(std::move(key), answer);
    return answer;
}

}  // namespace auren
