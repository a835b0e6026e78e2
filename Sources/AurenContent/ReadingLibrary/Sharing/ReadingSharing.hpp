#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren::ReadingLibrary {

// The folder of sharing copies in the per-user temporary folder.
inline constexpr std::string_view sharingRootName = "Murmel Share";

// The system calls a sharing copy makes besides the file steps; a test
// replaces them to take the other roads.
struct SharingCopySteps {
    // ioctl(destination, FICLONE, source): 0, or -1 with errno set.
    std::function<int(int destination, int source)> clone = systemClone;
    // copy_file_range(source, sourceOffset, destination, destinationOffset, count, 0).
    std::function<ssize_t(int source, off_t* sourceOffset, int destination, off_t* destinationOffset,
                          std::size_t count)>
        copyRange = systemCopyRange;

    static int systemClone(int destination, int source);
    static ssize_t systemCopyRange(int source, off_t* sourceOffset, int destination, off_t* destinationOffset,
                                   std::size_t count);
};

// One copy of a reading's audio book to hand to another application.
struct SharingCopy {
    // An open, readable descriptor of the verified output; its offset moves.
    int source = -1;
    // The copy's file name: one name, no folders.
    std::string name;
    // The process folder (sharingFolder) the copy goes under.
    std::string folder;
    SharingCopySteps steps{};
};

// "Murmel Share" in the per-user temporary folder, made 0700 when missing,
// a real folder of this user narrowed to 0700. Throws AurenError
// permissionDenied "The sharing folder <path> belongs to another user." (or
// "... is not a folder.") and never uses such a folder; the temporary
// folder's own errors pass on.
std::string sharingRoot(const Environment& environment, const SystemEnv& env);

// This process's folder under the root: "<pid>-<start in microseconds>"
// (0 when the start cannot be read). Nothing is created.
std::string sharingFolder(const std::string& root);

// Removes every item of the root but the folders of processes that still
// run with the start their name records. A root that cannot be listed or is
// not this user's own folder is left alone; failed removals are skipped.
void sweepSharingFolders(const SystemEnv& env, const std::string& root);

// Copies the open file into a new 0700 folder of a fresh upper-case UUID in
// the process folder (made 0700 when missing, its root checked as
// sharingRoot does): cloned where the volume can, else copied in the
// kernel, else read and written 1 MiB at a time. Returns the copy's path.
// The copy folder's failure throws the file system's error (AurenError io);
// every later failure removes the copy folder and throws AurenError io
// "Could not copy <name>: <reason>".
std::string copyForSharing(const SystemEnv& env, const SharingCopy& request);

}  // namespace auren::ReadingLibrary
