#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenContent/ReadingPaths/FolderProbe.hpp"
#include "AurenSynthesis/Publishing/PublishedFileIdentity.hpp"

namespace auren::ReadingLibrary {

// What ties a file at a reading's output path to the reading.
struct Evidence {
    // Digests the finished output may have: the entry's, then the manifest's.
    std::vector<std::string> checksums;
    // The output file while the reading was publishing it.
    std::optional<ExclusivePublisher::FileIdentity> publishing;
    // The finished output's size in bytes.
    std::optional<std::int64_t> finishedSize;

    // Whether the file at `path` is the output caught while it was being
    // published: the publishing identity, and smaller than the finished size
    // when one is known. Throws what FileVersion::of throws.
    bool isPartial(const std::string& path) const;

    bool operator==(const Evidence&) const = default;
};

// Why a file belongs to a reading.
struct OutputOwnership {
    // Caught while it was still being published: the publishing identity.
    struct Partial {
        ExclusivePublisher::FileIdentity identity;
        bool operator==(const Partial&) const = default;
    };
    // Its content has one of the recorded digests.
    struct Finished {
        bool operator==(const Finished&) const = default;
    };

    std::variant<Partial, Finished> kind;

    bool operator==(const OutputOwnership&) const = default;
};

// The output's folder cannot be reached, so whether the file is the
// reading's cannot be told: "<file> is unavailable: <reason>. Connect it,
// then try again."
class OutputUnreachable : public std::exception {
public:
    OutputUnreachable(std::string file, std::string reason);
    const char* what() const noexcept override { return message_.c_str(); }

    std::string file;
    std::string reason;

    friend bool operator==(const OutputUnreachable& a, const OutputUnreachable& b) {
        return a.file == b.file && a.reason == b.reason;
    }

private:
    std::string message_;
};

// A reading's output and what the reading recorded about it.
struct OwnershipQuery {
    std::string output;
    // The digest recorded in the reading's entry.
    std::optional<std::string> sha256;
    // The reading's cache folder, whose manifest is read.
    std::optional<std::string> cache;
    // Whether the reading finished its output.
    bool made = false;
    // Asked before each 1 MiB read of a hash.
    std::function<bool()> isCancelled = [] { return false; };
    // How the reachability of the output's folder is judged.
    FolderProbe probe{};
};

// The evidence of the entry and of the cache folder's manifest, the manifest
// counting only when it names this output. AurenError::io "<manifest path>
// is not a Murmel reading's manifest." for a manifest of another kind; the
// manifest's read and decoding errors are passed on.
Evidence ownershipEvidence(const OwnershipQuery& query);

// Whether the file at the output is the reading's: finished when its
// content has a recorded digest, partial when it is the file being
// published and not yet whole, none when nothing shows it is the reading's
// or nothing is there. OutputUnreachable when its folder cannot be reached
// (before the check or during it) and the reading recorded anything about
// it; CancellationError, open and read errors of the hash passed on.
std::optional<OutputOwnership> ownership(const OwnershipQuery& query);

// The file's identity when its content has the digest `sha256` (exactly)
// and it was the same file before and after it was read; none otherwise.
std::optional<ExclusivePublisher::FileIdentity> verifiedIdentity(
    const std::string& path, const std::string& sha256, const std::function<bool()>& isCancelled = [] { return false; });

}  // namespace auren::ReadingLibrary
