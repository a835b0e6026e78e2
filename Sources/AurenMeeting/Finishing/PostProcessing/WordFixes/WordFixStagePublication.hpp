#pragma once

#include <exception>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/IncompletePublicationError.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStage.hpp"

namespace auren {

// How the word-fix stage keeps a meeting's speaker labels in step when it
// publishes a fixed transcript or keeps the current one. Every decision about
// the head is made again inside the publisher's locks, since another process
// may change the transcript or the labels in the meantime.
namespace WordFixStage {

// What a publication did: `problem` says why the transcript was kept.
struct Publication {
    std::optional<std::string> problem{};
    bool labelsPreserved = false;  // the labels were carried onto the new transcript

    bool operator==(const Publication&) const = default;
};

// The fixed transcript and its event were saved but the speaker head was not.
class IncompletePublication : public IncompletePublicationError {
public:
    using IncompletePublicationError::IncompletePublicationError;
};

// The edited-labels message of an automatic run.
inline constexpr const char* editedLabelsMessage =
    "Speaker labels were edited, so misheard words were not fixed again. To fix them and label speakers again "
    "(names carry over), run murmel session fix-words with --force.";

// Why an automatic run must not replace the words under the speaker labels:
// the labels of the request's transcript were edited (unless the run is both
// requested and forced), or they cannot be read. Nothing otherwise. Never
// throws.
std::optional<std::string> editedHeadProblem(const Request& request);

// Publishes `fixed` with a "wordsFixed" event of `details` through the
// transcript publisher under the request's lease, carrying the labels onto it
// when the run was requested without force and the head can be carried.
// Keeps the transcript (a problem) when the labels were edited and the run
// was not requested, or when edited labels cannot be carried. The request's
// `whilePublishing` is called just before the change is handed over. A failure to
// publish the head after the transcript was saved is IncompletePublication;
// other errors and CancellationError pass through.
Publication publish(const Transcript& fixed, const std::map<std::string, std::string>& details,
                    const Request& request, std::stop_token stop = {});

// Moves a speaker head made for an older transcript onto `transcript`, which
// the stage keeps. False when nothing was written: no head, a head without a
// run, a head already on `transcript`, or one without edits that cannot be
// carried. Throws AurenError invalidInput when the transcript or the labels
// changed in the meantime, or when edited labels cannot be carried; other
// errors pass through.
bool repairPreservedHeadIfNeeded(const Transcript& transcript, const Request& request, std::stop_token stop = {});

}  // namespace WordFixStage

}  // namespace auren
