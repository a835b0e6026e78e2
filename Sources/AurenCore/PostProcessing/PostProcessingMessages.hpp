#pragma once

#include <string_view>

namespace auren {

// The message of a post-processing run that was cancelled, recorded with the
// state "failed": the run stopped, and the transcript and speaker labels it
// would have replaced stay as they were.
inline constexpr std::string_view postProcessingCancelledMessage = "Post-processing was cancelled.";

// How a run's message words a labelling that found no words to label (its
// speaker-labelling run holds no turns).
inline constexpr std::string_view noWordsToLabelMessage = "The transcript has no words to label";

}  // namespace auren
