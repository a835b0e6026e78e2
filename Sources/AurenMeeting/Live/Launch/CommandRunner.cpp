/*
 * Holds the untyped half of a command run, shared by the callback and awaitable forms.
 * launchCommand creates the output files, starts the tool on them and ties its exit to the handle;
 * after the exit, collectFiles reads them back under their caps and removes them. Decoding is left
 * to the templates in the header, so nothing here depends on the outcome's type.
 */
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"

#include <fcntl.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

namespace {

// A file's bytes when it exists and fits the cap; a read that fails (a
// larger file, a link, not a regular file) counts as no file.
std::optional<std::string> readCapped(const std::filesystem::path& url, std::int64_t maxBytes, const SystemEnv& env) {
    try {
        return AtomicFile::readIfPresent(url, maxBytes, env);
    } catch (...) {
        return std::nullopt;
    }
}

// Creates an output file of the command exclusively (mode 0600, never
// through a link): a name that exists already is refused and left alone.
void createCommandFile(const std::filesystem::path& url) {
    // Only the file's existence matters here: the descriptor is not kept, and the launcher is
    // given the path.
    const UniqueFD fd(::open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        throw AurenError::io("Cannot create " + AtomicFile::displayName(url) +
                             " for the command's output: " + systemReason(errno) + ".");
    }
}

}  // namespace

CommandRunner::Files CommandRunner::launchCommand(const std::vector<std::string>& arguments,
                                                  const std::string& output, const std::optional<std::string>& errors,
                                                  const std::shared_ptr<CommandHandle>& handle,
                                                  std::function<void(std::int32_t code, const Files& files)> exited) const {
    Files files{TemporaryArtifact(output, folder_), std::nullopt};
    if (errors) files.errors.emplace(*errors, folder_);
    std::int32_t pid = 0;
    // Lists just the files this call made, so the cleanup spares a file that was refused because
    // it already existed. If the errors file cannot be created, only the output file is removed.
    std::vector<TemporaryArtifact> created;
    try {
        createCommandFile(files.output.url);
        created.push_back(files.output);
        if (files.errors) {
            createCommandFile(files.errors->url);
            created.push_back(*files.errors);
        }
        pid = launcher_->run(arguments, files.output.url,
                             files.errors ? std::optional(files.errors->url) : std::nullopt,
                             [handle, files, exited = std::move(exited)](std::int32_t code) {
                                 // Marked first, so that a stop asked for from within `exited` no
                                 // longer signals the old pid.
                                 handle->markReaped();
                                 exited(code, files);
                             });
    } catch (...) {
        for (const TemporaryArtifact& file : created) file.remove(env_);
        throw;
    }
    // A stop asked for while the spawn was under way is delivered here.
    handle->storePID(pid);
    return files;
}

CommandRunner::Collected CommandRunner::collectFiles(const Files& files, std::int64_t maxOutputBytes,
                                                    const SystemEnv& env) {
    Collected collected;
    if (files.errors) {
        if (const auto bytes = readCapped(files.errors->url, maxErrorBytes, env)) {
            collected.errors = UTF8::replacingIllFormed(*bytes);
            collected.lastErrorLine = ProcessSpawner::lastLineOf(*bytes);
        } else {
            // With 70,000 bytes of errors the text stays empty, but the last line is still sought
            // in the file itself, so this must come before the removal.
            collected.lastErrorLine = ProcessSpawner::lastLine(files.errors->url);
        }
    }
    collected.output = readCapped(files.output.url, maxOutputBytes, env);
    files.output.remove(env);
    if (files.errors) files.errors->remove(env);
    return collected;
}

}  // namespace auren
