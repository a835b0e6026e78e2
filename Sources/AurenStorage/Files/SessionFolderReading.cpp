#include "AurenStorage/Files/SessionFolderReading.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

namespace {

bool readingValidName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// `text` without the separators it ends in (the root kept).
std::string_view readingTrimmed(std::string_view text) {
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    return text;
}

}  // namespace

// The folder a thread reads: its canonical components and path, the path as
// the reading was given it (so that the paths made from it are told apart
// without taking them apart), and the folders directly inside it that were
// asked for, an invalid descriptor for one that could not be opened (which
// is then walked to from the folder itself as any path is).
struct SessionFolderReading::Folder {
    std::vector<std::string> components;
    std::filesystem::path path;
    std::string given;
    int fd = -1;  // the caller's
    std::vector<std::pair<std::string, UniqueFD>> inside;

    // The folder `name` directly inside, opened without following a link
    // the first time it is asked for; -1 when it cannot be opened.
    int inner(const std::string& name) {
        auto kept = std::find_if(inside.begin(), inside.end(), [&name](const auto& entry) { return entry.first == name; });
        if (kept == inside.end()) {
            UniqueFD opened(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            kept = inside.insert(inside.end(), {name, std::move(opened)});
        }
        return kept->second.get();
    }

    // The components of `url` below this folder: nothing when it leads
    // elsewhere. A path made by appending plain names to the given one is
    // split as it is; any other is made canonical first.
    std::optional<std::vector<std::string>> below(const std::filesystem::path& url) const {
        const std::string_view text = url.native();
        if (text.size() > given.size() + 1 && text.starts_with(given) && text[given.size()] == '/') {
            std::vector<std::string> names;
            std::string_view rest = text.substr(given.size() + 1);
            for (;;) {
                const std::size_t slash = rest.find('/');
                const std::string_view name = rest.substr(0, slash);
                if (!readingValidName(name)) break;
                names.emplace_back(name);
                if (slash == std::string_view::npos) return names;
                rest.remove_prefix(slash + 1);
            }
        }
        const std::vector<std::string> all = AtomicFile::canonicalComponents(url);
        if (all.size() < components.size() || !std::equal(components.begin(), components.end(), all.begin())) {
            return std::nullopt;
        }
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(components.size()), all.end());
    }
};

thread_local SessionFolderReading::Folder* SessionFolderReading::current_ = nullptr;

SessionFolderReading::SessionFolderReading(int fd, const std::filesystem::path& url) {
    if (current_ != nullptr || url.empty()) return;
    std::vector<std::string> components = AtomicFile::canonicalComponents(url);
    if (components.size() < 2 || !AtomicFile::isSessionFolderName(components.back())) return;
    if (!std::all_of(components.begin() + 1, components.end(), readingValidName)) return;
    if (fd < 0) return;
    folder_ = std::make_unique<Folder>();
    folder_->path = AtomicFile::pathFromComponents(components, components.size());
    folder_->components = std::move(components);
    folder_->given = readingTrimmed(url.native());
    folder_->fd = fd;
    current_ = folder_.get();
    active_ = true;
}

SessionFolderReading::~SessionFolderReading() {
    if (active_) current_ = nullptr;
}

std::optional<SessionFolderReading::Entry> SessionFolderReading::entry(const std::filesystem::path& url) {
    Folder* folder = current_;
    if (folder == nullptr || url.empty()) return std::nullopt;
    const std::optional<std::vector<std::string>> names = folder->below(url);
    if (!names || names->empty() || names->size() > 2 ||
        !std::all_of(names->begin(), names->end(), [](const std::string& name) { return readingValidName(name); })) {
        return std::nullopt;
    }
    if (names->size() == 1) return Entry{folder->fd, names->front()};
    const int inner = folder->inner(names->front());
    if (inner < 0) return std::nullopt;
    return Entry{inner, names->back()};
}

std::optional<SessionFolderPin::Lookup> SessionFolderReading::lookup(const std::vector<std::string>& components) {
    Folder* folder = current_;
    if (folder == nullptr) return std::nullopt;
    const std::vector<std::string>& own = folder->components;
    if (components.size() < own.size() || !std::equal(own.begin(), own.end(), components.begin())) {
        return std::nullopt;
    }
    std::size_t used = own.size();
    int base = folder->fd;
    std::filesystem::path path = folder->path;
    if (used < components.size() && readingValidName(components[used])) {
        if (const int inner = folder->inner(components[used]); inner >= 0) {
            base = inner;
            path /= components[used];
            ++used;
        }
    }
    UniqueFD duplicate(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (!duplicate) {
        throw AurenError::io("Cannot open folder " + AtomicFile::displayName(path) + ": " + systemReason(errno) + ".");
    }
    return SessionFolderPin::Lookup{
        std::move(duplicate), std::move(path),
        std::vector<std::string>(components.begin() + static_cast<std::ptrdiff_t>(used), components.end())};
}

bool SessionFolderReading::isReadFolder(const std::filesystem::path& url) {
    const Folder* folder = current_;
    if (folder == nullptr || url.empty()) return false;
    if (readingTrimmed(url.native()) == folder->given) return true;
    return AtomicFile::canonicalComponents(url) == folder->components;
}

}  // namespace auren
