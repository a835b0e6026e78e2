#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenLlama/Install/TidyModelFetch.hpp"
#include "AurenLlama/Install/TidyModelPin.hpp"
#include "AurenStorage/Models/ModelInstallLock.hpp"

namespace auren {

// Installs and removes the local Tidy Up model: the one pinned GGUF file
// under the Tidy Up models folder, downloaded with resumption or copied from
// a file the user has, checked against the pin and moved into place over
// any installed copy in one rename. Installs and removals of one folder
// exclude each other across processes by the install lock; nothing is kept
// in memory between calls.
//
// While the pin has no SHA-256 a download cannot be checked and is refused
// before any request; a copy is then checked by its size and by loading it
// once with llama.cpp instead.
namespace TidyModelInstall {

using Notice = std::function<void(const std::string& text)>;
using Progress = std::function<void(double fraction)>;

// What an install needs besides the network: the one load of a file that
// has no digest to check, and the wait between lock attempts.
struct Seams {
    // Throws when llama.cpp cannot load the model file.
    std::function<void(const std::filesystem::path& file)> loadCheck;
    ModelInstallLock::Sleep sleep;
    // The bytes free for a new file in the folder (or its nearest existing
    // parent); nothing, or no function, when that cannot be told.
    std::function<std::optional<std::int64_t>(const std::filesystem::path& folder)> freeBytes;
    // Whose file steps and test seams make the models folder.
    std::reference_wrapper<const SystemEnv> env = SystemEnv::host();

    // A load with LlamaModel, a real wait, the file system's free space.
    static Seams live();
};

// The install of TidyModelPin::qwen() with the live seams.
void setUp(bool force, const std::optional<std::filesystem::path>& source, const std::filesystem::path& root,
           const TidyModelFetch::Fetch& fetch, const Notice& notice, const Progress& progress,
           std::stop_token token = {});

// Without `force` an installed model is left alone ("The Tidy Up model is
// already installed.", nothing created). A `source` is judged before
// anything is made or written: one of the model's own files, another size
// (said to be cut short, of another architecture or without a chat template
// where its GGUF header shows it), too little free space for it and another
// digest ("Checking <file>…", one read, progress up to 0.5) are refused.
// Then, under the install lock, the download file (forced: started afresh)
// or, with `source`, the copy file ("Copying <file>…", hashed again as it is
// written, progress up to 1.0) is brought to the pinned size, a download
// checked ("Checking the file…", its transfer up to 0.8, the digest up to
// 1.0), and moved over TidyModel::file(root). Failures are AurenError
// sentences; a stop of `token` is a CancellationError. A failed install
// leaves nothing it made but a download file that holds bytes for the next
// run to resume from: a copy file, an empty download file (and one that
// fails its check) and the lock file are deleted.
void setUp(bool force, const std::optional<std::filesystem::path>& source, const std::filesystem::path& root,
           const TidyModelPin& pin, const TidyModelFetch::Fetch& fetch, const Notice& notice,
           const Progress& progress, const Seams& seams, std::stop_token token = {});

// What a removal found and deleted.
struct Removal {
    bool model = false;      // the model file
    bool unfinished = false;  // a download or copy not yet checked
};

// Deletes the model, download and copy files under the install lock; a root
// that does not exist is left alone (nothing is made). The lock file stays.
Removal remove(const std::filesystem::path& root, const Seams& seams = Seams::live());

// The model file is there (not followed if a link) with the pin's size.
// Never fails.
bool isInstalled(const std::filesystem::path& root, const TidyModelPin& pin);

}  // namespace TidyModelInstall

}  // namespace auren
