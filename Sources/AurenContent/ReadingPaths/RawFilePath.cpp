/*
 * Turns typed paths into absolute ones and carries out the folder steps that use them. `url`
 * expands "~", adds the current directory where needed and hands over to `standardized`, which
 * works on a list of components and consults the disk only when the path holds "..". `system` is
 * applied just before a system call, so its result is meant for the kernel and not for display or
 * storage.
 */
#include "AurenContent/ReadingPaths/RawFilePath.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "AurenCore/Text/UTF8.hpp"

namespace auren {

namespace {

// The components are views into `path`, so its text must outlive the list. "/a//./b/" gives "a"
// and "b"; ".." is kept for `standardized` to deal with.
std::vector<std::string_view> pathComponents(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view component = path.substr(start, end - start);
        if (!component.empty() && component != ".") components.push_back(component);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return components;
}

// Joins the components from `from` up to but not including `to`, each with a slash in front; an
// empty range gives an empty string, not "/".
std::string joinedComponents(const std::vector<std::string_view>& components, std::size_t from, std::size_t to) {
    std::string joined;
    for (std::size_t index = from; index < to; ++index) {
        joined += '/';
        joined += components[index];
    }
    return joined;
}

std::optional<std::string> homeOf(std::string_view user) {
    // A bare "~" prefers HOME over the password database, so a changed HOME takes effect; an empty
    // HOME counts as unset.
    if (user.empty()) {
        if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home);
        if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
            return std::string(entry->pw_dir);
        return std::nullopt;
    }
    const std::string name(user);
    if (const passwd* entry = ::getpwnam(name.c_str()); entry != nullptr && entry->pw_dir != nullptr)
        return std::string(entry->pw_dir);
    return std::nullopt;
}

// "~" and "~user" at the start, as the shell expands them; an unknown user
// leaves the path as typed.
std::string tildeExpanded(std::string_view typed) {
    if (typed.empty() || typed.front() != '~') return std::string(typed);
    const std::size_t slash = typed.find('/');
    // For "~ann/x" the slash is at 4, so three characters from position 1 give "ann"; "/x" is then
    // appended to that home with its slash.
    const std::string_view user = typed.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    const std::optional<std::string> home = homeOf(user);
    if (!home) return std::string(typed);
    return *home + std::string(slash == std::string_view::npos ? std::string_view{} : typed.substr(slash));
}

std::string currentFolder() {
    // With a null buffer, getcwd allocates the result, which the pointer releases with free. If it
    // fails, PWD is accepted only when absolute, since `url` relies on getting an absolute folder.
    std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
    if (current) return current.get();
    if (const char* pwd = std::getenv("PWD"); pwd != nullptr && *pwd == '/') return pwd;
    return "/";
}

}  // namespace

namespace RawFilePath {

std::string url(std::string_view typed) {
    std::string path = tildeExpanded(typed);
    if (path.empty() || path.front() != '/') path = currentFolder() + "/" + path;
    return standardized(path);
}

std::string standardized(std::string_view path) {
    const std::vector<std::string_view> components = pathComponents(path);
    // The component count serves as the mark for "no '..' found"; the search runs backwards to
    // find the last one.
    std::size_t lastUp = components.size();
    for (std::size_t index = components.size(); index > 0; --index) {
        if (components[index - 1] == "..") {
            lastUp = index - 1;
            break;
        }
    }
    std::string result;
    if (lastUp == components.size()) {
        result = components.empty() ? "/" : joinedComponents(components, 0, components.size());
    } else if (const std::optional<std::string> resolved =
                   shownRealPath(joinedComponents(components, 0, lastUp + 1))) {
        result = *resolved;
        const std::string rest = joinedComponents(components, lastUp + 1, components.size());
        // A resolved root is left out before joining, because `rest` already starts with a slash
        // and the path would begin with "//".
        if (!rest.empty()) result = (result == "/" ? std::string{} : result) + rest;
    } else {
        result = joinedComponents(components, 0, components.size());
    }
    return UTF8::replacingInvalidBytes(result);
}

std::string system(std::string_view path) {
    const ReadingOverrides& overrides = ReadingOverrides::current();
    if (overrides.volume) return overrides.volume(std::string(path));
    return std::string(path);
}

bool isDirectory(std::string_view path) {
    struct stat status {};
    return ::stat(system(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<std::vector<std::string>> names(std::string_view folder) {
    DIR* const listing = ::opendir(system(folder).c_str());
    if (listing == nullptr) return std::nullopt;
    std::vector<std::string> found;
    bool failed = false;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end;
        // clearing it before each call is what tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            // Noted before closedir, which may change errno. A listing that broke off is discarded
            // whole, so a caller never takes part of a folder for all of it.
            failed = errno != 0;
            break;
        }
        const std::string_view name(entry->d_name, ::strnlen(entry->d_name, 1024));
        if (name == "." || name == ".." || !UTF8::isValid(name)) continue;
        found.emplace_back(name);
    }
    ::closedir(listing);
    if (failed) return std::nullopt;
    return found;
}

void makeFolders(const FileSteps& files, std::string_view folder) {
    std::string prefix;
    // Parents come first: "/a/b" makes "/a", then "/a/b". Each prefix is mapped as a whole path,
    // and since results are ignored, a folder that already exists does not stop the loop.
    for (const std::string_view component : pathComponents(folder)) {
        prefix += '/';
        prefix += component;
        files.makeFolder(AT_FDCWD, system(prefix).c_str(), 0700);
    }
}

std::string resolvingFolder(std::string_view file) {
    const std::string path = standardized(file);
    // `standardized` returns a path starting with "/", so a slash is always found; for "/" itself
    // the name is empty and the result is "/" again.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (const std::optional<std::string> real = shownRealPath(folder)) {
        // The real path goes through `url` again because realpath can return bytes that are not
        // UTF-8, which `standardized` repairs.
        const std::string resolved = url(*real);
        return (resolved == "/" ? std::string{} : resolved) + "/" + name;
    }
    return path;
}

std::optional<std::string> shownRealPath(std::string_view path) {
    const std::string asked(path);
    // realpath allocates its result when given no buffer, and the pointer frees it. The path is
    // used as given: a caller that wants the volume override applied calls `system` first.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(asked.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

}  // namespace RawFilePath

}  // namespace auren
