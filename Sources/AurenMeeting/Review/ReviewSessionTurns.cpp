// ReviewSession's questions about speakers and turns: finding them by id
// (through the saved ids of optimistic splits), their texts through the text
// cache, searching them, the next uncertain turn, and a speaker's voice clips
// and text previews.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Review/ReviewSession.hpp"

namespace auren {

namespace {

// Clips run this long at most, from this far into a longer turn.
constexpr double reviewClipSeconds = 4;
constexpr double reviewClipLeadIn = 0.25;
constexpr std::size_t reviewClipCount = 3;
constexpr std::size_t reviewPreviewCount = 2;
constexpr std::size_t reviewPreviewCharacters = 60;

}  // namespace

std::optional<ProjectedSpeaker> ReviewSession::speaker(std::string_view speakerID) const {
    requireMainThread();
    if (!state_.projection) return std::nullopt;
    for (const ProjectedSpeaker& speaker : state_.projection->speakers) {
        if (speaker.id == speakerID) return speaker;
    }
    return std::nullopt;
}

// Replaces each slash-separated part that has an entry in editIDMap and keeps the others, empty
// parts included. With "b" mapped to "b2", "a/b/3" becomes "a/b2/3". An id without a slash comes
// back unchanged and is not looked up.
std::string ReviewSession::resolvedTurnID(std::string_view turnID) const {
    requireMainThread();
    if (turnID.find('/') == std::string_view::npos) return std::string(turnID);
    std::string resolved;
    resolved.reserve(turnID.size());
    std::size_t from = 0;
    while (true) {
        const std::size_t slash = turnID.find('/', from);
        const std::string part(turnID.substr(from, slash == std::string_view::npos ? std::string_view::npos
                                                                                  : slash - from));
        const auto mapped = state_.editIDMap.find(part);
        resolved += mapped == state_.editIDMap.end() ? part : mapped->second;
        if (slash == std::string_view::npos) break;
        resolved += '/';
        from = slash + 1;
    }
    return resolved;
}

// Returns a copy, so the result stays usable after the projection changes. None means there is no
// projection or no turn has the resolved id.
std::optional<ProjectedTurn> ReviewSession::turn(std::string_view turnID) const {
    requireMainThread();
    if (!state_.projection) return std::nullopt;
    const std::string resolved = resolvedTurnID(turnID);
    for (const ProjectedTurn& turn : state_.projection->turns) {
        if (turn.id == resolved) return turn;
    }
    return std::nullopt;
}

// Reads the text from the turn cache, or builds it from the turn's spans and stores it there for
// the next call.
std::string ReviewSession::text(const ProjectedTurn& turn) {
    requireMainThread();
    if (const CachedText* cached = turnCaches_.text(turn)) return cached->text;
    return turnCaches_.keepText(turn, ReviewReading::text(turn.spans, state_.segments, state_.snapshot.transcript)).text;
}

// Blank search text matches everything and returns all turns. Otherwise the trimmed query and each
// turn's text are folded the same way and compared as substrings, and the hits keep projection
// order. Not const, since it fills the text cache.
std::vector<ProjectedTurn> ReviewSession::turns(std::string_view matching) {
    requireMainThread();
    if (!state_.projection) return {};
    const std::string trimmed = Unicode::trimmedWhitespace(matching);
    if (trimmed.empty()) return state_.projection->turns;
    const std::string wanted = Unicode::foldedForSearch(trimmed);
    std::vector<ProjectedTurn> found;
    for (const ProjectedTurn& turn : state_.projection->turns) {
        text(turn);  // brings the cache entry up to date
        // The dereference relies on the call just above having made an entry for this turn.
        CachedText& cached = *turnCaches_.text(turn);
        // The folded form is stored in the cache entry, so later searches over the same text skip
        // the folding.
        if (!cached.searchForm) cached.searchForm = Unicode::foldedForSearch(cached.text);
        if (cached.searchForm->find(wanted) != std::string::npos) found.push_back(turn);
    }
    return found;
}

// Searches only the turns currently shown, which depends on the short interjections setting, and
// wraps round past the end. An absent or unknown id starts the search at the first turn.
std::optional<ProjectedTurn> ReviewSession::nextUncertain(const std::optional<std::string>& after) const {
    requireMainThread();
    if (!state_.projection) return std::nullopt;
    const std::vector<ProjectedTurn>& shown = state_.projection->turnsShown(state_.showsShortInterjections);
    if (shown.empty()) return std::nullopt;
    std::size_t start = 0;
    if (after) {
        const std::string resolved = resolvedTurnID(*after);
        for (std::size_t index = 0; index < shown.size(); ++index) {
            if (shown[index].id == resolved) {
                start = index + 1;
                break;
            }
        }
    }
    // Of 5 turns with the given one at index 3, start is 4 and the visits go 4, 0, 1, 2, 3. The
    // given turn therefore comes last and is returned again if it is the only uncertain one. A
    // start equal to the size wraps to 0.
    for (std::size_t step = 0; step < shown.size(); ++step) {
        const ProjectedTurn& candidate = shown[(start + step) % shown.size()];
        if (candidate.uncertain) return candidate;
    }
    return std::nullopt;
}

std::vector<ProjectedTurn> ReviewSession::longest(std::string_view speakerID,
                                                  const std::function<bool(const ProjectedTurn&)>& keep) const {
    requireMainThread();
    std::vector<ProjectedTurn> kept;
    if (!state_.projection) return kept;
    for (const ProjectedTurn& turn : state_.projection->turns) {
        if (turn.speakerID == speakerID && keep(turn)) kept.push_back(turn);
    }
    // The stable sort leaves turns of equal length in projection order, so clips and previews do
    // not swap places between calls.
    std::stable_sort(kept.begin(), kept.end(), [](const ProjectedTurn& a, const ProjectedTurn& b) {
        return a.end - a.start > b.end - b.start;
    });
    return kept;
}

std::vector<ReviewSession::Clip> ReviewSession::sampleClips(std::string_view speakerID) const {
    requireMainThread();
    const std::vector<ProjectedTurn> candidates = longest(speakerID, [](const ProjectedTurn& turn) {
        // Overlapped turns are left out, and the finite and ordered bounds ensure that each clip
        // has a real, positive length.
        return !turn.overlap && std::isfinite(turn.start) && std::isfinite(turn.end) && turn.start < turn.end;
    });
    std::vector<Clip> clips;
    for (const ProjectedTurn& turn : candidates) {
        if (clips.size() == reviewClipCount) break;
        // A turn from 10 to 20 gives a clip from 10.25 to 14.25. One from 10 to 14.1 is also over
        // the limit, but its end is capped, giving 10.25 to 14.1. A turn of 4 seconds or less is
        // used whole, without the lead-in.
        if (turn.end - turn.start > reviewClipSeconds) {
            clips.push_back({turn.start + reviewClipLeadIn,
                             std::min(turn.start + reviewClipLeadIn + reviewClipSeconds, turn.end)});
        } else {
            clips.push_back({turn.start, turn.end});
        }
    }
    return clips;
}

std::vector<std::string> ReviewSession::previews(std::string_view speakerID) {
    requireMainThread();
    const std::vector<ProjectedTurn> candidates = longest(speakerID, [](const ProjectedTurn&) { return true; });
    std::vector<std::string> previews;
    for (const ProjectedTurn& turn : candidates) {
        if (previews.size() == reviewPreviewCount) break;
        std::string joined;
        // Joining the pieces with single spaces flattens line breaks and runs of whitespace before
        // the length is cut, so they do not use up the preview's characters.
        for (const std::string& piece : Graphemes::splitAtWhitespace(text(turn))) {
            if (!joined.empty()) joined += ' ';
            joined += piece;
        }
        // A turn without text does not take up a preview slot; the next longest is tried instead.
        if (joined.empty()) continue;
        previews.push_back(Graphemes::prefix(joined, reviewPreviewCharacters));
    }
    return previews;
}

}  // namespace auren
