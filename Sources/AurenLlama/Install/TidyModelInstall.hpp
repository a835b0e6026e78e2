#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/TextRepair/LocalModelSpeed.hpp"
#include "AurenLlama/Install/TidyModelFetch.hpp"
#include "AurenLlama/Install/TidyModelPin.hpp"
#include "AurenStorage/Models/ModelInstallLock.hpp"

namespace auren {

// Installs and removes the local Tidy Up model: the pinned GGUF file under
// the Tidy Up models folder, downloaded with resumption or copied from a
// file the user has, checked against the pin, or any other chat model in
// GGUF form the user gives, and moved into place over any installed copy in
// one rename, with the record of what was installed beside it
// (TidyModelRecord: name, size, SHA-256, the file's identity and the model's
// speed on this computer). Installs and removals of one folder exclude each
// other across processes by the install lock; nothing is kept in memory
// between calls.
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
    // The model's speed on this computer, timed on the checked file through
    // the clock of the environment given; throws when llama.cpp cannot load
    // it. No function: not timed.
    std::function<std::optional<LocalModelSpeed>(const std::filesystem::path& file, const SystemEnv& env)> measure;
    // Whose file steps and test seams make the models folder.
    std::reference_wrapper<const SystemEnv> env;

    // A load with LlamaModel, a timing of 256 prompt and 32 answer tokens, a
    // real wait, the file system's free space, and `env`'s file steps.
    static Seams live(const SystemEnv& env);
};

// Without `force` an installed model is left alone ("The Tidy Up model is
// already installed.", nothing created); so is a model whose file was
// touched or copied back since it was recorded, once its SHA-256 is still the
// recorded one (recorded again with the file's identity now), and a pinned
// file installed before records were kept once its SHA-256 is the pin's (it
// is recorded then). A `source` is judged before anything is made or written: one of
// the model's own files is refused; a file of the pin's size is checked
// against its digest; any other file (or one of the pin's size and another
// digest) must be a GGUF file, whole, with a chat template, of an
// architecture the llama.cpp built in loads, or it is refused with what its
// header shows; too little free space for it is refused too ("Checking
// <file>…", one read, progress up to 0.5). Such a model is named by its
// "general.name", else by its file name. Then, under the install lock, the
// download file (forced: started afresh) or, with `source`, the copy file
// ("Copying <file>…", hashed again as it is written, progress up to 1.0) is
// brought to its size, a download checked ("Checking the file…", its
// transfer up to 0.8, the digest up to 1.0), timed ("Timing <name> on this
// computer…", when the seams time it; a failed timing records no speed),
// and moved into place, the old record deleted before and the new one
// written after: the pinned file under TidyModel::file(root), another model
// under its own file name made safe (TidyModelName::installedFileName), the
// file installed before under another name removed once the new one is
// recorded. Failures are AurenError sentences; a stop of
// `token` is a CancellationError. A failed install leaves nothing it made
// but a download file that holds bytes for the next run to resume from: a
// copy file, an empty download file (and one that fails its check) and the
// lock file are deleted.
void setUp(bool force, const std::optional<std::filesystem::path>& source, const std::filesystem::path& root,
           const TidyModelPin& pin, const TidyModelFetch::Fetch& fetch, const Notice& notice,
           const Progress& progress, const Seams& seams, std::stop_token token = {});

// What a removal found and deleted.
struct Removal {
    bool model = false;      // the model file
    bool unfinished = false;  // a download or copy not yet checked
};

// Deletes the record, model (under its own name and the pinned one),
// download and copy files under the install lock; a root that does not exist
// is left alone (nothing is made). The lock file goes with the lock.
Removal remove(const std::filesystem::path& root, const Seams& seams);

// The model file the record names (TidyModel::installedFile) is there (not
// followed if a link) and is the one its record describes
// (TidyModelRecord::describes). Never fails.
bool isInstalled(const std::filesystem::path& root);

}  // namespace TidyModelInstall

}  // namespace auren
