/*
 * Ties RecorderExit to JSON through one member table, covering both the recording's end and the
 * post-processing result.
 */
#include "AurenCore/Recorder/RecorderExit.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto recorderExitFields =
    AUREN_JSON_FIELDS(RecorderExit, archiveStatus, reason, message, postprocessing, postprocessingMessage);

AUREN_JSON_TREE_FUNCTIONS(RecorderExit, recorderExitFields)

}  // namespace auren
