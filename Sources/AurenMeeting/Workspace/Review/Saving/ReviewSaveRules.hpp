#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewEnrollRequest.hpp"
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"
#include "AurenSpeakers/Recognition/MeetingVoiceMatches.hpp"  // with its suggestions

namespace auren {

// The decisions behind saving the review's speaker and people changes,
// apart from the review that acts on them: recognising the batch a link or
// a confirmation saved, following optimistic splits to the saved ones, the
// actions of an automatic merge of speakers with matching voices, and the
// voice-learning requests a people change leaves. Pure functions of their
// arguments.
struct ReviewSaveRules {
    static constexpr std::string_view noPeople = "People are not available here.";
    static constexpr std::string_view mergeFailed = "Speakers with the same voice could not be merged: ";

    // Whether the lines are the batch of a link of `speakerID`: `after`
    // first when given (dropped), then a linkProfile and a rename of the
    // speaker, then only renames, links, rejections and merges.
    static bool isLinkBatch(const std::vector<SpeakerEdit>& lines, const std::string& speakerID,
                            const std::optional<SpeakerEditAction>& after);
    // The claim of a link of `speakerID`: isLinkBatch with these.
    static std::function<bool(const std::vector<SpeakerEdit>&)> linkClaim(std::string speakerID,
                                                                          std::optional<SpeakerEditAction> after);
    // Whether the lines are the batch of confirming every suggestion: pairs,
    // at least one, each a linkProfile and a rename of the same speaker.
    static bool isConfirmBatch(const std::vector<SpeakerEdit>& lines);

    // Optimistic split id -> the saved split line's id, for an edit batch of
    // exactly as many lines as it showed actions (none otherwise): at each
    // position where both are splitTurn.
    static std::map<std::string, std::string> savedSplits(const std::vector<SpeakerEditAction>& optimistic,
                                                          const std::vector<std::string>& optimisticIDs,
                                                          const std::vector<SpeakerEdit>& lines);

    // The actions that merge each mergeable suggestion's speaker (not the
    // one being named) into its anchor: its turns not yet excluded from
    // voice enrolment excluded first (when it has any), then the merge; in
    // suggestion order.
    static std::vector<SpeakerEditAction> autoMergeActions(const std::vector<MeetingVoiceSuggestion>& suggestions,
                                                           const std::vector<ProjectedTurn>& turns,
                                                           const std::optional<std::string>& beingNamed);

    // The voice-learning requests after a people change that touched
    // `people` under the forget epoch `epoch`: with `learn`, each person's
    // request names `batch` (the empty string for none) beside the batches
    // it named under the same epoch (a request of another epoch is
    // replaced); without, the people's requests are dropped.
    static std::map<std::string, ReviewEnrollRequest> owed(std::map<std::string, ReviewEnrollRequest> requests,
                                                          const std::set<std::string>& people, bool learn,
                                                          std::int64_t epoch, const std::optional<std::string>& batch);
};

}  // namespace auren
