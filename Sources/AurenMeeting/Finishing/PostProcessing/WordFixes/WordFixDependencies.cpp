/*
 * Builds a set of dependencies from functions that hold no state and give a fresh value on each
 * call.
 */
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixDependencies.hpp"

namespace auren {

WordFixDependencies WordFixDependencies::none() {
    return WordFixDependencies{
        [] { return CorrectionList(); },
        [] { return WordList(); },
        [](const std::string&) { return Model::unavailable("No model was given."); },
        std::chrono::seconds(10),
    };
}

}  // namespace auren
