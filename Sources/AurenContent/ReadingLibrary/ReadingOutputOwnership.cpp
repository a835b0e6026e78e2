/*
 * Decides whether the file at an output path belongs to a reading by weighing the query's digest
 * and the cache folder's manifest against what is on disk. For a file that is present, ownership
 * goes through ownershipOfPresent, which tries the content digest first and the publishing
 * identity second. When the file is absent, unclaimed or fails its check, the reachability of its
 * folder decides whether OutputUnreachable is thrown instead. verifiedIdentity stands apart from
 * that path and consults no manifest.
 */
#include "AurenContent/ReadingLibrary/ReadingOutputOwnership.hpp"

#include <algorithm>

#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingLibrary/ReadingFileVersion.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPaths/ReadingOutputReach.hpp"
#include "AurenContent/ReadingPaths/ReadingPathIdentity.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren::ReadingLibrary {

namespace {

std::string ownershipFileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The manifest in the cache folder, when there is one.
std::optional<ReadingManifest> ownershipManifest(const std::string& cache) {
    // Trailing slashes go first so that exactly one joins the name: "/a/b//" becomes "/a/b" plus
    // "/" and the file name, while "/" stays as it is and gets no second slash.
    std::string path = cache;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    path += (path == "/" ? "" : "/") + std::string(ReadingManifest::fileName);
    if (!ReadingOutput::exists(path)) return std::nullopt;
    const std::string bytes = ReadingFileIO::readSmallFile(path, ReadingManifest::maximumBytes);
    const nlohmann::json document = AurenJSON::parse(bytes);
    // The kind is checked on the raw JSON before the full decode, so another kind of manifest is
    // reported by its path and not as a decoding error. A document that is not an object yields no
    // kind and is refused the same way.
    const auto kind = document.is_object() ? JSONReader(document).optional<std::string>("kind") : std::nullopt;
    if (kind != std::string(ReadingManifest::readingKind))
        throw AurenError::io(path + " is not a Murmel reading's manifest.");
    return AurenJSON::decode<ReadingManifest>(bytes);
}

bool ownershipNamesOutput(const ReadingManifest& manifest, const std::string& output) {
    if (manifest.output == output) return true;
    using ReadingPathIdentity::Rule;
    return ReadingPathIdentity::key(manifest.output, Rule::exact) ==
           ReadingPathIdentity::key(RawFilePath::standardized(output), Rule::exact);
}

std::optional<OutputOwnership> ownershipOfPresent(const OwnershipQuery& query) {
    const Evidence evidence = ownershipEvidence(query);
    // Without a recorded digest the file is not hashed at all. A matching digest wins over the
    // publishing identity, so a file that is already whole counts as finished even while the
    // manifest still names it as being published.
    if (!evidence.checksums.empty()) {
        const std::string digest = ReadingFileIO::fileSHA256(query.output, query.isCancelled);
        if (std::find(evidence.checksums.begin(), evidence.checksums.end(), digest) != evidence.checksums.end())
            return OutputOwnership{OutputOwnership::Finished{}};
    }
    if (!evidence.publishing) return std::nullopt;
    if (evidence.isPartial(query.output)) return OutputOwnership{OutputOwnership::Partial{*evidence.publishing}};
    return std::nullopt;
}

}  // namespace

bool Evidence::isPartial(const std::string& path) const {
    if (!publishing) return false;
    const std::optional<FileVersion> version = FileVersion::of(path);
    if (!version || !(version->identity == *publishing)) return false;
    // With a finished size of 1000, a file of 999 bytes is partial and one of 1000 is not; only
    // its digest can claim it then. With no size known, the identity alone is enough.
    return !finishedSize || version->size < *finishedSize;
}

OutputUnreachable::OutputUnreachable(std::string file, std::string reason)
    : file(std::move(file)), reason(std::move(reason)) {
    // The parameters have the members' names and were moved from above, so the text must be built
    // through `this->`.
    message_ = this->file + " is unavailable: " + this->reason + ". Connect it, then try again.";
}

Evidence ownershipEvidence(const OwnershipQuery& query) {
    Evidence evidence;
    std::optional<ReadingManifest> manifest;
    if (query.cache) manifest = ownershipManifest(*query.cache);
    // A manifest that names another output is dropped whole, before its digest, identity or size
    // can vouch for this file.
    if (manifest && !ownershipNamesOutput(*manifest, query.output)) manifest.reset();
    if (query.sha256) evidence.checksums.push_back(*query.sha256);
    if (manifest && manifest->outputSHA256) evidence.checksums.push_back(*manifest->outputSHA256);
    // Once the output was made, the publishing identity is withheld, which leaves a digest as the
    // only proof.
    if (!query.made && manifest) evidence.publishing = manifest->publishing;
    if (manifest) evidence.finishedSize = manifest->outputSize;
    return evidence;
}

std::optional<OutputOwnership> ownership(const OwnershipQuery& query) {
    const auto unreachable = [&] { return ReadingOutput::unreachableReason(query.output, query.probe); };
    if (ReadingOutput::exists(query.output)) {
        // A volume that goes away while the file is looked at leaves nothing
        // proven either way: it is unreachable, not a stranger's file.
        std::optional<OutputOwnership> owned;
        try {
            owned = ownershipOfPresent(query);
        } catch (const CancellationError&) {
            // Cancellation passes through ahead of the catch-all, so a cancelled hash is not
            // reported as an unreachable folder.
            throw;
        } catch (...) {
            if (std::optional<std::string> reason = unreachable())
                throw OutputUnreachable(ownershipFileName(query.output), std::move(*reason));
            throw;
        }
        if (!owned) {
            if (std::optional<std::string> reason = unreachable())
                throw OutputUnreachable(ownershipFileName(query.output), std::move(*reason));
        }
        return owned;
    }
    std::optional<std::string> reason = unreachable();
    if (!reason) return std::nullopt;
    std::optional<Evidence> evidence;
    // A failure here leaves `evidence` empty, which the test below treats as "something may be
    // recorded": the unreachable folder is then reported. None is returned only when the evidence
    // was read and held neither a digest nor a publishing identity.
    try {
        evidence = ownershipEvidence(query);
    } catch (const std::exception&) {
    }
    if (evidence && evidence->checksums.empty() && !evidence->publishing) return std::nullopt;
    throw OutputUnreachable(ownershipFileName(query.output), std::move(*reason));
}

std::optional<ExclusivePublisher::FileIdentity> verifiedIdentity(const std::string& path, const std::string& sha256,
                                                                  const std::function<bool()>& isCancelled) {
    const auto identity = [&]() -> std::optional<ExclusivePublisher::FileIdentity> {
        try {
            return ExclusivePublisher::FileIdentity::lookup(RawFilePath::system(path));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    const std::optional<ExclusivePublisher::FileIdentity> before = identity();
    if (!before) return std::nullopt;
    try {
        if (ReadingFileIO::fileSHA256(path, isCancelled) != sha256) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The hash and the identity come from separate looks at the path. If another file took its
    // place in between, the digest would vouch for the wrong identity, so both lookups must agree.
    const std::optional<ExclusivePublisher::FileIdentity> after = identity();
    if (!after || !(*after == *before)) return std::nullopt;
    return before;
}

}  // namespace auren::ReadingLibrary
