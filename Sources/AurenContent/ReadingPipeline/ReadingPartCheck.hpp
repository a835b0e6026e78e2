#pragma once

#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenContent/ReadingCache/ReadingManifest.hpp"

namespace auren {

// The parts an earlier run made, checked before a resumed reading renders
// anything: a part is kept only when it is complete, has a recorded digest
// and its file in the cache folder still has exactly that digest; every
// other part becomes pending again, without digest or duration, so that it
// is rendered anew.
namespace ReadingPartCheck {

// Checks the manifest's parts in order against their files under
// `workDirectory` and returns the positions of the parts left to render.
// CancellationError when `stop` is requested before a part or during or
// right after a hash; the manifest is then partly checked and must not be
// saved.
std::vector<std::size_t> verify(ReadingManifest& manifest, const std::string& workDirectory,
                                const std::stop_token& stop = {});

}  // namespace ReadingPartCheck

}  // namespace auren
