/*
 * Opens session folders by name through one root descriptor, after asking SessionFolderPin::lookup
 * whether the folder is already held open. The constructor splits the root once and leaves an
 * empty last component; open and unpinned both write the name there, so two threads must not use
 * one opener at the same time.
 */
#include "AurenStorage/Files/SessionFolderOpener.hpp"

#include <fcntl.h>

#include <algorithm>
#include <utility>

#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SessionFolderPin.hpp"

namespace auren {

SessionFolderOpener::SessionFolderOpener(const std::filesystem::path& root, int rootFD, const SystemEnv& env)
    : rootFD_(rootFD), env_(&env), components_(AtomicFile::canonicalComponents(root)) {
    direct_ = std::none_of(components_.begin() + 1, components_.end(),
                           [](const std::string& component) { return AtomicFile::isSessionFolderName(component); });
    components_.emplace_back();
}

std::optional<UniqueFD> SessionFolderOpener::openByPath(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        if (!session.empty()) return AtomicFile::openFolder(session, false, env);
    } catch (...) {
        // Counts as a folder that cannot be opened.
    }
    return std::nullopt;
}

std::optional<UniqueFD> SessionFolderOpener::open(const std::string& name, const std::filesystem::path& session) {
    if (!direct_) return openByPath(session, *env_);
    components_.back() = name;
    try {
        if (auto pinned = SessionFolderPin::lookup(components_)) return std::move(pinned->fd);
    } catch (...) {
        // A pinned folder that cannot be duplicated ends the attempt: going on to openat could
        // reach another folder now standing at the same name.
        return std::nullopt;
    }
    UniqueFD folder(::openat(rootFD_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return std::nullopt;
    return folder;
}

bool SessionFolderOpener::unpinned(const std::string& name) {
    if (!direct_) return false;
    components_.back() = name;
    try {
        return !SessionFolderPin::lookup(components_).has_value();
    } catch (...) {
        // A failed lookup counts as pinned, so true is returned only when no pin was found.
        return false;
    }
}

}  // namespace auren
