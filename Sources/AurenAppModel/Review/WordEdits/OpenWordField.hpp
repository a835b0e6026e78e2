#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Review/WordEdits/ReviewWordEditHost.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"

namespace auren {

// What the turn list's open word field hands over as it closes (for a
// pause, the close of the review or a save): its words and the text as
// typed against `seen`; none when the text differs from the words as shown
// only in spacing, which changes nothing.
std::optional<TypedWordEdit> openFieldEdit(std::vector<ReviewWord> words, const std::string& shown, std::string typed,
                                           ReviewRevision seen);

}  // namespace auren
