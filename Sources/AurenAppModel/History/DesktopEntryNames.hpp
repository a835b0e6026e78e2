#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Environment.hpp"

namespace auren {

// The names applications give themselves in their desktop entries (the
// ".desktop" files of the "applications" folders under XDG_DATA_HOME and
// XDG_DATA_DIRS), found by a window's WM_CLASS. The files are only read,
// never run; the index is read again when one of the folders changes. Used
// on one thread at a time.
class DesktopEntryNames {
public:
    // What one desktop entry says of itself.
    struct Entry {
        // Its desktop file id ("org.gnome.Terminal", a subfolder joined with '-').
        std::string id;
        // Its Name in the user's language, else its plain Name.
        std::string name;
        std::optional<std::string> startupWMClass;
        bool operator==(const Entry&) const = default;
    };

    explicit DesktopEntryNames(Environment environment);

    // The name of the entry of a window of WM_CLASS `className` and
    // `instanceName`: the first entry whose StartupWMClass is either, else
    // whose id, or the last dot-separated part of its id, is either in any
    // letter case; none when no entry matches.
    std::optional<std::string> name(const std::string& className, const std::string& instanceName);

    // The "applications" folders searched, the user's first.
    static std::vector<std::filesystem::path> folders(const Environment& environment);
    // The languages Name is looked up in ("fr_CA", then "fr") from LC_ALL,
    // LC_MESSAGES or LANG.
    static std::vector<std::string> languages(const Environment& environment);
    // The [Desktop Entry] group of the file at `file` as an entry with `id`;
    // none for a hidden entry, one of another type than Application, one
    // without a name, a file larger than 256 KiB or one that cannot be read.
    static std::optional<Entry> read(const std::filesystem::path& file, const std::string& id,
                                     const std::vector<std::string>& languages);

private:
    void refresh();

    Environment environment_;
    std::map<std::filesystem::path, std::optional<std::filesystem::file_time_type>> stamps_;
    bool indexed_ = false;
    std::vector<Entry> entries_;
};

}  // namespace auren
