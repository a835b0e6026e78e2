#pragma once

#include <filesystem>
#include <string>

namespace auren {

// The body of `session summarize`. For now the one operation the summary
// schedule needs of it.
namespace SessionSummarizeCommand {

// A cheap text that changes whenever the session's speaker labels, speaker
// edits or voice recognition results change on disk: the file stamps of
// speakers/head.json and speakers/edits.jsonl and the recognition stamp
// (MeetingPeopleCache), joined with "|". Metadata only, never contents; a
// session without speaker files gives "-|-|-". Never throws.
std::string speakerRevision(const std::filesystem::path& session);

}  // namespace SessionSummarizeCommand

}  // namespace auren
