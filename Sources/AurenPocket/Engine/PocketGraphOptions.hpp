#pragma once

#include <cstddef>

#include "AurenGgml/EngineGraph.hpp"

namespace auren {

// The natural voices' graphs: their tensors in the context (about
// `dataBytes` of data), in `arena`'s memory when one is given, with the
// engine's failures.
EngineGraph::Options pocketGraphOptions(std::size_t dataBytes, EngineGraph::Arena* arena = nullptr);

}  // namespace auren
