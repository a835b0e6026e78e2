// The questions a review's window asks about speakers and turns: finding
// them by id (through the saved ids of optimistic splits), their texts
// through the text cache, searching them, the next uncertain turn, a
// speaker's voice clips and text previews, and a label change resolved and
// checked on them.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewShownTurns.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"

namespace auren {

namespace {

// Clips run this long at most, from this far into a longer turn.
constexpr double reviewClipSeconds = 4;
constexpr double reviewClipLeadIn = 0.25;
constexpr std::size_t reviewClipCount = 3;
constexpr std::size_t reviewPreviewCount = 2;
constexpr std::size_t reviewPreviewCharacters = 60;

}  // namespace

std::optional<ProjectedSpeaker> ReviewShownTurns::speaker(std::string_view speakerID) const {
    if (!reads_.projection) return std::nullopt;
    for (const ProjectedSpeaker& speaker : reads_.projection->speakers) {
        if (speaker.id == speakerID) return speaker;
    }
    return std::nullopt;
}

const std::vector<ProjectedTurn>& ReviewShownTurns::shownTurns() const {
    // Lets a reference be returned when there is no projection; being static, it outlives the
    // call.
    static const std::vector<ProjectedTurn> none;
    if (!reads_.projection) return none;
    return reads_.projection->turnsShown(reads_.showsShortInterjections);
}

std::string ReviewShownTurns::resolvedTurnID(std::string_view turnID) const {
    return resolvedTurnID(turnID, reads_.editIDMap);
}

std::string ReviewShownTurns::resolvedTurnID(std::string_view turnID,
                                             const std::map<std::string, std::string>& editIDMap) {
    // An id without a slash is returned as it is, even if the map has an entry for it.
    if (turnID.find('/') == std::string_view::npos) return std::string(turnID);
    std::string resolved;
    resolved.reserve(turnID.size());
    std::size_t from = 0;
    while (true) {
        const std::size_t slash = turnID.find('/', from);
        const std::string part(turnID.substr(from, slash == std::string_view::npos ? std::string_view::npos
                                                                                  : slash - from));
        const auto mapped = editIDMap.find(part);
        // Each part is looked up once and what it maps to is not looked up again. With e1 -> s7,
        // "t/e1/b" becomes "t/s7/b"; parts the map does not know, empty ones included, are kept,
        // so the number of slashes stays the same.
        resolved += mapped == editIDMap.end() ? part : mapped->second;
        if (slash == std::string_view::npos) break;
        resolved += '/';
        from = slash + 1;
    }
    return resolved;
}

std::optional<ProjectedTurn> ReviewShownTurns::turn(std::string_view turnID) const {
    if (!reads_.projection) return std::nullopt;
    const std::string resolved = resolvedTurnID(turnID);
    // Searches all turns of the projection, not just those shownTurns gives, so a turn can be
    // found whatever the setting for short interjections.
    for (const ProjectedTurn& turn : reads_.projection->turns) {
        if (turn.id == resolved) return turn;
    }
    return std::nullopt;
}

std::string ReviewShownTurns::text(const ProjectedTurn& turn) const {
    // The spans are put together into text only when the cache has no entry for this turn; the
    // result is kept for the next question.
    if (const ReviewTurnCaches::Text* cached = reads_.caches.text(turn)) return cached->text;
    return reads_.caches.keepText(turn, ReviewReading::text(turn.spans, reads_.segments, reads_.transcript)).text;
}

std::vector<ProjectedTurn> ReviewShownTurns::turns(std::string_view matching) const {
    if (!reads_.projection) return {};
    const std::string trimmed = Unicode::trimmedWhitespace(matching);
    // A blank search matches everything, while a missing projection gives an empty list above.
    if (trimmed.empty()) return reads_.projection->turns;
    const std::string wanted = Unicode::foldedForSearch(trimmed);
    std::vector<ProjectedTurn> found;
    for (const ProjectedTurn& turn : reads_.projection->turns) {
        text(turn);  // brings the cache entry up to date
        // Dereferenced without a test because the call just above has put the entry in place. It
        // is taken by reference so that the folded form set next stays in the cache and later
        // searches can use it again.
        ReviewTurnCaches::Text& cached = *reads_.caches.text(turn);
        if (!cached.searchForm) cached.searchForm = Unicode::foldedForSearch(cached.text);
        // Both sides went through the same folding; comparing the raw text with `wanted` would
        // miss matches that differ only in what the folding evens out.
        if (cached.searchForm->find(wanted) != std::string::npos) found.push_back(turn);
    }
    return found;
}

std::optional<ProjectedTurn> ReviewShownTurns::nextUncertain(const std::optional<std::string>& after) const {
    if (!reads_.projection) return std::nullopt;
    const std::vector<ProjectedTurn>& shown = reads_.projection->turnsShown(reads_.showsShortInterjections);
    if (shown.empty()) return std::nullopt;
    std::size_t start = 0;
    if (after) {
        const std::string resolved = resolvedTurnID(*after);
        for (std::size_t index = 0; index < shown.size(); ++index) {
            if (shown[index].id == resolved) {
                // An id that is not among the shown turns leaves `start` at 0, so the search then
                // begins at the first turn.
                start = index + 1;
                break;
            }
        }
    }
    for (std::size_t step = 0; step < shown.size(); ++step) {
        // The remainder wraps the search round the end. With 4 turns and `after` at index 2 the
        // order is 3, 0, 1, 2, so the turn itself comes last and is returned again if it is the
        // only uncertain one. With `after` at index 3, `start` is 4 and wraps to 0.
        const ProjectedTurn& candidate = shown[(start + step) % shown.size()];
        if (candidate.uncertain) return candidate;
    }
    return std::nullopt;
}

std::vector<ProjectedTurn> ReviewShownTurns::longest(std::string_view speakerID,
                                                  const std::function<bool(const ProjectedTurn&)>& keep) const {
    std::vector<ProjectedTurn> kept;
    if (!reads_.projection) return kept;
    for (const ProjectedTurn& turn : reads_.projection->turns) {
        if (turn.speakerID == speakerID && keep(turn)) kept.push_back(turn);
    }
    // Longest first; the stable sort leaves turns of equal length in the projection's order, so
    // the same turns are picked each time.
    std::stable_sort(kept.begin(), kept.end(), [](const ProjectedTurn& a, const ProjectedTurn& b) {
        return a.end - a.start > b.end - b.start;
    });
    return kept;
}

std::vector<ReviewShownTurns::Clip> ReviewShownTurns::sampleClips(std::string_view speakerID) const {
    const std::vector<ProjectedTurn> candidates = longest(speakerID, [](const ProjectedTurn& turn) {
        // Overlapped speech is left out because a clip is meant to let one speaker be heard. Turns
        // without finite times and a positive length are dropped before the sort, so they use up
        // none of the clip places.
        return !turn.overlap && std::isfinite(turn.start) && std::isfinite(turn.end) && turn.start < turn.end;
    });
    std::vector<Clip> clips;
    for (const ProjectedTurn& turn : candidates) {
        if (clips.size() == reviewClipCount) break;
        if (turn.end - turn.start > reviewClipSeconds) {
            // A turn from 10 to 20 gives 10.25 to 14.25. One from 10 to 14.1 is only just over the
            // limit, so its clip is cut at the turn's end and runs from 10.25 to 14.1.
            clips.push_back({turn.start + reviewClipLeadIn,
                             std::min(turn.start + reviewClipLeadIn + reviewClipSeconds, turn.end)});
        } else {
            // A turn of exactly the clip length or less is played whole, with no lead-in taken
            // off.
            clips.push_back({turn.start, turn.end});
        }
    }
    return clips;
}

std::vector<std::string> ReviewShownTurns::previews(std::string_view speakerID) const {
    const std::vector<ProjectedTurn> candidates = longest(speakerID, [](const ProjectedTurn&) { return true; });
    std::vector<std::string> previews;
    for (const ProjectedTurn& turn : candidates) {
        if (previews.size() == reviewPreviewCount) break;
        std::string joined;
        // Joining the pieces with single spaces turns line breaks and runs of whitespace into one
        // space, so a preview stays on one line.
        for (const std::string& piece : Graphemes::splitAtWhitespace(text(turn))) {
            if (!joined.empty()) joined += ' ';
            joined += piece;
        }
        // A turn without text does not count towards the limit; the next longest takes its place.
        if (joined.empty()) continue;
        previews.push_back(Graphemes::prefix(joined, reviewPreviewCharacters));
    }
    return previews;
}

SpeakerEditAction ReviewShownTurns::resolve(const SpeakerEditAction& action) const {
    // Works on a copy, so the caller's action keeps the ids it came with. Kinds that none of the
    // branches below names are returned unchanged.
    SpeakerEditAction result = action;
    const auto resolveAll = [&](std::vector<std::string>& turnIDs) {
        for (std::string& id : turnIDs) id = resolvedTurnID(id);
    };
    using A = SpeakerEditAction;
    if (auto* reassign = std::get_if<A::ReassignTurns>(&result.value)) {
        resolveAll(reassign->turnIDs);
    } else if (auto* split = std::get_if<A::SplitTurn>(&result.value)) {
        split->turnID = resolvedTurnID(split->turnID);
    } else if (auto* created = std::get_if<A::NewSpeaker>(&result.value)) {
        resolveAll(created->turnIDs);
    } else if (auto* excluded = std::get_if<A::ExcludeFromEnrollment>(&result.value)) {
        resolveAll(excluded->turnIDs);
    }
    return result;
}

void ReviewShownTurns::validate(const std::vector<SpeakerEditAction>& actions) const {
    if (!reads_.projection) return;
    // The actions are tried on a copy, each on the result of those before it, so a later action
    // may build on an earlier one and the shown projection stays untouched.
    SpeakerProjection trial = *reads_.projection;
    for (const SpeakerEditAction& action : actions) {
        // Refused before it is tried, since taking back a change goes through Undo.
        if (std::holds_alternative<SpeakerEditAction::Revert>(action.value)) {
            throw AurenError::invalidInput("Use Undo to take back a change.");
        }
        // A fresh id for each action tells its own refusal apart from stale edits the projection
        // already carried.
        const std::string editID = newUUIDString();
        SpeakerProjection next = trial.applying(action, editID);
        const auto refused = std::find_if(next.staleEdits.begin(), next.staleEdits.end(),
                                          [&](const StaleEdit& stale) { return stale.editID == editID; });
        // `trial` is still the state before this action, which is what the refusal is worded from;
        // it must not be replaced by `next` until this test has passed.
        if (refused != next.staleEdits.end()) throw SpeakerEditor::refusal(action, refused->reason, trial);
        trial = std::move(next);
    }
}

}  // namespace auren
