#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenStorage/Session/ArchiveEvent.hpp"

// Which languages a meeting's transcript should hold and which it still
// lacks: the read-only questions the languages stage, the session catalog,
// recovery and speaker labelling ask before any model runs.
namespace auren::LanguageStage {

// The newest "languagesDetected" event whose "transcriptID" is
// `transcriptID` or the revision it was made from before word fixes, live
// hints and word edits; none without one.
std::optional<ArchiveEvent> mergeEvent(const std::string& transcriptID, const std::vector<ArchiveEvent>& events);

// Whether `languages` are enough to merge for `target`: the first target
// language is among them, and they are at least two unless only one was
// targeted. Never with an empty target.
bool mergeable(const std::vector<std::string>& languages, const std::vector<std::string>& target);

}  // namespace auren::LanguageStage
