/*
 * Fills in the options for the natural voices' graphs: context placement, at most 1024 nodes, and
 * the messages for three failures; a null arena is passed on as it is.
 */
#include "AurenPocket/Engine/PocketGraphOptions.hpp"

namespace auren {

EngineGraph::Options pocketGraphOptions(std::size_t dataBytes, EngineGraph::Arena* arena) {
    return {.placement = EngineGraph::Placement::context,
            .nodes = 1024,
            .dataBytes = dataBytes,
            .arena = arena,
            .failures = {.noMemory = "The natural voice has no memory left to speak.",
                         .notComputed = "The natural voice's engine could not compute a frame.",
                         .wrongSize = "The natural voice's engine was given rows of the wrong width."}};
}

}  // namespace auren
