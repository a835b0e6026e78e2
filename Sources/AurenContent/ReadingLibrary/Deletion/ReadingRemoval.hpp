#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/ReadingLibrary/ReadingOutputOwnership.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/Publishing/PublishedFileIdentity.hpp"
#include "AurenSynthesis/Publishing/VerifiedRemoval.hpp"

namespace auren::ReadingLibrary {

// Moves one file to the user's Trash and throws when it cannot. `file` is
// where the file lies now (inside a removal folder); `original` is where it
// lay in the output folder, which the Trash records so that restoring it
// puts it back there and not in the hidden removal folder.
using TrashStep = std::function<void(const std::string& file, const std::string& original)>;

// How removing one file of a reading went.
struct RemovalReport {
    // A sentence for the user; none when the step succeeded or had nothing to do.
    std::optional<std::string> problem;
    // Where the file remains when it could neither be put back nor removed.
    std::optional<std::string> aside;

    bool operator==(const RemovalReport&) const = default;
};

// A partly written output to remove.
struct PartialRemoval {
    std::string file;
    // The identity the file had while it was being written.
    ExclusivePublisher::FileIdentity identity;
    // The removal folder's name beside the file; none: a fresh one.
    std::optional<std::string> token;
    // Empty: the file is unlinked (ExclusivePublisher::removeFile).
    ExclusivePublisher::DisposeStep dispose{};
};

// A finished output to move to the Trash once its content is proven.
struct VerifiedTrashing {
    std::string file;
    // The digests the reading's file may have (64 lower-case hex digits).
    std::vector<std::string> checksums;
    std::string token;
    TrashStep trash;
    // Asked before each 1 MiB read of the digest.
    std::function<bool()> isCancelled = [] { return false; };
};

// A file an earlier Delete left set aside.
struct AsideRemoval {
    std::string file;
    ReadingLibrary::Evidence evidence;
    TrashStep trash;
    // The output path the file was set aside from, told to the Trash.
    std::string original;
    std::function<bool()> isCancelled = [] { return false; };
};

// Removes a partly written output only while it is still the file that
// was being written; any other file at the path is left alone without a
// problem.
RemovalReport removePartial(const SystemEnv& env, const PartialRemoval& request);

// Moves the file aside, checks its digest there and moves it to the Trash
// only when it is one of the checksums; otherwise it is put back.
RemovalReport trashVerified(const SystemEnv& env, const VerifiedTrashing& request);

// Moves a set-aside file to the Trash when it is the reading's finished or
// partly written file, then takes its removal folder away when empty; a
// file that is neither stays and stops the deletion.
RemovalReport removeAside(const SystemEnv& env, const AsideRemoval& request);

}  // namespace auren::ReadingLibrary
