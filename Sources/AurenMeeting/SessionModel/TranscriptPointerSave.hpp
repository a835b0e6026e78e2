#pragma once

#include <functional>

#include "AurenCore/Base/ThreadLocalScope.hpp"

namespace auren {

// An observation point right after the transcript publisher has made a new
// transcript current, for a change that says how to word a failure after
// that point (TranscriptPublisher::Change::committed).
namespace TranscriptPointerSave {

// Called right after a successful pointer save; a failure counts as a
// failure of the save. Unbound in production: a test binds it on the
// publishing thread for as long as the scope lives.
using AfterSave = std::function<void()>;
struct AfterSaveTag;
using AfterSaveScope = ThreadLocalScope<AfterSaveTag, AfterSave>;

}  // namespace TranscriptPointerSave

}  // namespace auren
