/*
 * Finds the display name of a window's application by indexing desktop entry files. name() first
 * calls refresh(), which compares the folders' time stamps with the last ones and, when they
 * differ, walks the folders in order and hands each new id to read(). Three passes over the index
 * then compare it with the class and instance names, the strictest first. Entries stay in folder
 * order and, within a folder, in id order, so the first match of a pass comes from the earliest
 * folder. Index and stamps are shared by all calls without a lock, so calls must not overlap.
 */
#include "AurenAppModel/History/DesktopEntryNames.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

namespace auren {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t desktopEntryLimit = 256 * 1024;
// Files directly in a searched folder have depth 0, so files up to four subfolders down are found.
constexpr int desktopFolderDepth = 4;

std::string desktopEnvironmentValue(const Environment& environment, const std::string& key) {
    const auto found = environment.find(key);
    return found == environment.end() ? std::string() : found->second;
}

// Works byte by byte; the cast to unsigned char is needed because a negative value other than EOF
// is undefined for std::tolower.
std::string desktopLowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// U8_NEXT moves the index past one character and sets c negative for an ill-formed sequence. The
// 32-bit length is enough because read() refuses files above desktopEntryLimit and unescaping
// never lengthens a value.
bool desktopValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t index = 0;
    while (index < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, index, length, c);
        if (c < 0) return false;
    }
    return true;
}

// The escapes of a desktop entry's string values: \s \n \t \r \\.
std::string desktopUnescaped(std::string_view value) {
    std::string made;
    for (std::size_t index = 0; index < value.size(); ++index) {
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (value[index] != '\\' || index + 1 == value.size()) {
            made += value[index];
            continue;
        }
        const char next = value[++index];
        switch (next) {
            case 's': made += ' '; break;
            case 'n': made += '\n'; break;
            case 't': made += '\t'; break;
            case 'r': made += '\r'; break;
            case '\\': made += '\\'; break;
            // An unknown escape keeps both characters, so "\;" stays "\;".
            default: made += '\\'; made += next; break;
        }
    }
    return made;
}

std::string_view desktopTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// A folder that can't be read gives no stamp, and refresh() stores that too, so a folder that
// appears later counts as a change.
std::optional<fs::file_time_type> desktopFolderStamp(const fs::path& folder) {
    std::error_code error;
    const fs::file_time_type stamp = fs::last_write_time(folder, error);
    if (error) return std::nullopt;
    return stamp;
}

}  // namespace

DesktopEntryNames::DesktopEntryNames(Environment environment) : environment_(std::move(environment)) {}

std::vector<fs::path> DesktopEntryNames::folders(const Environment& environment) {
    std::vector<fs::path> made;
    fs::path home = desktopEnvironmentValue(environment, "XDG_DATA_HOME");
    // An empty path is not absolute, so an unset, empty or relative XDG_DATA_HOME falls back to
    // HOME; if that is not absolute either, no user folder is searched.
    if (!home.is_absolute()) {
        const fs::path user = desktopEnvironmentValue(environment, "HOME");
        home = user.is_absolute() ? user / ".local" / "share" : fs::path();
    }
    if (!home.empty()) made.push_back(home / "applications");
    std::string dirs = desktopEnvironmentValue(environment, "XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share/:/usr/share/";
    std::stringstream parts(dirs);
    std::string part;
    while (std::getline(parts, part, ':')) {
        const fs::path folder(part);
        // Also drops the empty parts that "::" leaves in the list.
        if (!folder.is_absolute()) continue;
        const fs::path applications = folder / "applications";
        // Joining gives the same path with or without a trailing slash, so "/usr/share" and
        // "/usr/share/" are searched once.
        if (std::find(made.begin(), made.end(), applications) == made.end()) made.push_back(applications);
    }
    return made;
}

std::vector<std::string> DesktopEntryNames::languages(const Environment& environment) {
    std::string locale;
    for (const char* key : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = desktopEnvironmentValue(environment, key);
        // The first variable that is not empty decides alone; the later ones are not merged in.
        if (!locale.empty()) break;
    }
    // Cuts encoding and modifier: "fr_CA.UTF-8" becomes "fr_CA", and "C.UTF-8" becomes "C", which
    // the next line treats as no language.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::vector<std::string> made{locale};
    const std::size_t underscore = locale.find('_');
    // The bare language goes last because read() takes the first usable match.
    if (underscore != std::string::npos && underscore > 0) made.push_back(locale.substr(0, underscore));
    return made;
}

std::optional<DesktopEntryNames::Entry> DesktopEntryNames::read(const fs::path& file, const std::string& id,
                                                                const std::vector<std::string>& languages) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || size > desktopEntryLimit) return std::nullopt;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    // The transparent comparison lets find() take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> keys;
    bool inEntry = false;
    std::string line;
    while (std::getline(stream, line)) {
        const std::string_view text = desktopTrimmed(line);
        if (text.empty() || text.front() == '#') continue;
        if (text.front() == '[') {
            // Any other group header ends the entry's group, so a Name in an action's group can't
            // replace the application's.
            inEntry = text == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string key(desktopTrimmed(text.substr(0, equals)));
        // The first value of a key counts; a repeated key is ignored.
        keys.emplace(key, desktopUnescaped(desktopTrimmed(text.substr(equals + 1))));
    }
    const auto value = [&](std::string_view key) -> std::optional<std::string> {
        const auto found = keys.find(key);
        if (found == keys.end()) return std::nullopt;
        return found->second;
    };
    if (value("Hidden") == std::optional<std::string>("true")) return std::nullopt;
    // An entry without a Type is accepted; only a different one is refused.
    if (const std::optional<std::string> type = value("Type"); type && *type != "Application") return std::nullopt;
    std::optional<std::string> name;
    for (const std::string& language : languages) {
        name = value("Name[" + language + "]");
        if (name && !name->empty() && desktopValidUTF8(*name)) break;
        // Clears an empty or badly encoded translation, so that it can't block the next language
        // or the plain Name below.
        name.reset();
    }
    if (!name) name = value("Name");
    if (!name || name->empty() || !desktopValidUTF8(*name)) return std::nullopt;
    std::optional<std::string> wmClass = value("StartupWMClass");
    if (wmClass && wmClass->empty()) wmClass.reset();
    return Entry{.id = id, .name = *name, .startupWMClass = wmClass};
}

void DesktopEntryNames::refresh() {
    std::map<fs::path, std::optional<fs::file_time_type>> stamps;
    const std::vector<fs::path> searched = folders(environment_);
    // Stamps are taken before the walk, so a folder changed during it shows a different stamp at
    // the next call and is read again.
    for (const fs::path& folder : searched) stamps[folder] = desktopFolderStamp(folder);
    if (indexed_ && stamps == stamps_) return;
    stamps_ = std::move(stamps);
    indexed_ = true;
    entries_.clear();
    const std::vector<std::string> wanted = languages(environment_);
    // An id found in an earlier folder hides the same id further on.
    std::set<std::string> seen;
    for (const fs::path& folder : searched) {
        std::error_code error;
        fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
        std::vector<std::pair<std::string, fs::path>> found;
        // A missing folder sets the error at once and is passed over; an error midway ends this
        // folder's walk but keeps what was found.
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            if (walk.depth() >= desktopFolderDepth) walk.disable_recursion_pending();
            const fs::path& path = walk->path();
            if (path.extension() != ".desktop") continue;
            // A separate error code, so a file whose kind can't be read is skipped without ending
            // the walk.
            std::error_code kind;
            if (!fs::is_regular_file(path, kind)) continue;
            // The id is the path below the folder without its extension, with slashes turned to
            // dashes: "kde/viewer.desktop" becomes "kde-viewer".
            std::string id = path.lexically_relative(folder).replace_extension().generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            found.emplace_back(std::move(id), path);
        }
        // Directory order is unspecified; sorting makes the result repeatable, and the path
        // decides between "a-b" and "a/b", which share an id.
        std::sort(found.begin(), found.end());
        for (const auto& [id, path] : found) {
            // The id is marked as seen before the file is read, so an entry that read() refuses,
            // such as a hidden one in the user's folder, still hides the same id in later folders.
            if (!seen.insert(id).second) continue;
            if (std::optional<Entry> entry = read(path, id, wanted)) entries_.push_back(std::move(*entry));
        }
    }
}

std::optional<std::string> DesktopEntryNames::name(const std::string& className, const std::string& instanceName) {
    if (className.empty() && instanceName.empty()) return std::nullopt;
    refresh();
    // StartupWMClass must match exactly, letter case included.
    const auto named = [&](const std::string& text) {
        return !text.empty() && (text == className || text == instanceName);
    };
    for (const Entry& entry : entries_) {
        if (entry.startupWMClass && named(*entry.startupWMClass)) return entry.name;
    }
    const std::string lowClass = desktopLowered(className);
    const std::string lowInstance = desktopLowered(instanceName);
    const auto same = [&](const std::string& text) {
        const std::string lowered = desktopLowered(text);
        // Without the empty check, an id ending in a dot would have an empty last part and match a
        // window whose class or instance is empty.
        return !lowered.empty() && (lowered == lowClass || lowered == lowInstance);
    };
    for (const Entry& entry : entries_) {
        if (same(entry.id)) return entry.name;
    }
    // A pass of its own, so a whole id anywhere in the index wins over a last part: "terminal"
    // finds "org.gnome.Terminal" only when no id is "terminal" itself.
    for (const Entry& entry : entries_) {
        const std::size_t dot = entry.id.rfind('.');
        if (dot != std::string::npos && same(entry.id.substr(dot + 1))) return entry.name;
    }
    return std::nullopt;
}

}  // namespace auren
