#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingCache/ReadingResult.hpp"
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"
#include "AurenContent/ReadingPipeline/ReadingPrepare.hpp"
#include "AurenContent/ReadingPipeline/ReadingPublication.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/Publishing/PublishedFileIdentity.hpp"

namespace auren {

// The steps of a reading's run that touch its output path, and the end of a
// run: whether an earlier run's output is in place and intact, the recovery
// of a publication an earlier run left unfinished, the publication of the
// joined file without replacing any other file (the manifest naming the
// output being copied before its first byte), finishing (the cache marked
// complete and the part files removed, problems then only warnings) and the
// release of the run's temporary join file and output reservation. Each is
// blocking; a render runs them off its executor.
namespace ReadingOutputSteps {

// ".auren-delete-<key>.publish": the folder a publication's failed copy and a
// partly written output are moved into before they are removed.
std::string publicationToken(std::string_view key);

// Whether the file at the output is the one an earlier run published.
struct FinishedOutput {
    bool matches = false;
    // The file's identity when it matches.
    std::optional<ExclusivePublisher::FileIdentity> identity{};
};

// The output matches when it is a regular file (not a link) whose content,
// read in 1 MiB chunks, has exactly the digest `sha256`, and the same file is
// at the path after the read. Every failure, and a stop during or right
// after the read, is no match.
FinishedOutput finishedOutput(const std::string& output, const std::string& sha256, const std::stop_token& stop);

// What an earlier run recorded about its publication.
struct Recovery {
    std::string output;
    // The run's short key.
    std::string key;
    // The manifest's `publishing`: the output file a copy was writing.
    std::optional<ExclusivePublisher::FileIdentity> publishing{};
    // The manifest's `outputSize`: the joined file's size.
    std::optional<std::int64_t> outputSize{};
};

// Clears what an interrupted publication left: the publication aside folder
// (ReadingTemporaries::recoverPublicationAside), then, when a copy was
// recorded, the partly written output, removed only while it is still the
// recorded file and smaller than the joined file (or no size is recorded).
// The recorded file at its full size or more stays and stops the run
// (AurenError::io "A file is at <output> that may be this reading's,
// finished and changed since; it is left there. Move it away or remove it,
// then try again."). Then the output's folder must be reachable
// (ReadingPrepare::checkReachable). Returns the removal's problem sentence,
// for the caller to throw, or none; errors of the steps are thrown.
std::optional<std::string> recoverPublication(const SystemEnv& env, const Recovery& recovery);

// A joined file to publish.
struct Publishing {
    // The working manifest; the claim saves a copy of it.
    ReadingManifest manifest;
    // The temporary join file beside the output.
    std::string temporary;
    std::string output;
    std::string manifestFile;
    // The run's short key.
    std::string key;
    // The pipeline's hooks: its exclusive rename and its save fault.
    ReadingPipeline::Hooks hooks;
};

// Puts the joined file at the output without ever replacing a file there:
// the exclusive rename, or where the volume cannot rename exclusively (also
// a rename across file systems) an exclusive copy whose new output file is
// recorded as `publishing` in the saved manifest before any byte is copied.
// Never throws: every failure is a Failed outcome, which keeps the copy's
// file only when it could not be removed or its folder became unreachable
// after the claim.
ReadingPublication publish(const SystemEnv& env, const Publishing& request, const std::stop_token& stop);

// A reading whose output is in place.
struct Finishing {
    ReadingManifest manifest;
    std::string manifestFile;
    // The cache folder.
    std::string directory;
    std::string output;
    // The published file.
    std::optional<ExclusivePublisher::FileIdentity> identity{};
    // The pipeline's hooks: its save fault and its part removal.
    ReadingPipeline::Hooks hooks;
};

// Marks the manifest complete with no `publishing` (saved only when it was
// not so already) and removes the part files. Never throws: a failure of
// either is a warning of the result ("The reading was saved to <output>, but
// its cache at <directory> could not be marked complete: <reason>", "... but
// its part files in <directory> could not be removed: <reason>"); the result's
// manifest is the complete one in any case.
ReadingResult finish(const SystemEnv& env, const Finishing& request);

// Ends a run, whatever its outcome: the temporary join file unlinked (it is
// normally gone, published) and the output reservation given up while it is
// still this run's. Never fails; a second call does nothing more. The
// directory lock goes with the last copy of `prepared`.
void release(const SystemEnv& env, const ReadingPrepare::Prepared& prepared, const std::string& temporary);

}  // namespace ReadingOutputSteps

}  // namespace auren
