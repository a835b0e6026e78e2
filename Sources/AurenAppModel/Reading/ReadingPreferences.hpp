#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AurenAppModel/Reading/ReadingPreferenceChanges.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// The user's reading choices kept between launches: the voice and speed a
// new reading starts with, the folder finished audio books go to and the
// folder last chosen for chapter files. Nothing is cached: every read goes
// to the defaults. Changing the voice, the speed or the folder tells
// `changed()` after the write; the chapter folder tells nothing.
class ReadingPreferences {
public:
    static constexpr const char* voiceKey = "readingVoice";
    static constexpr const char* speedKey = "readingSpeed";
    static constexpr const char* folderKey = "readingFolder";
    static constexpr const char* chapterFolderKey = "readingChapterFolder";

    struct Request {
        UserDefaults defaults;
        // The user's home folder.
        std::string home;
        // The user's Music folder as the desktop names it; none when it
        // names none.
        std::function<std::optional<std::string>()> musicFolder;
    };

    explicit ReadingPreferences(Request request);

    // The app's own: its defaults and $HOME, with the desktop's Music folder
    // as `musicFolder` names it; the defaults are kept through the file
    // layer of `env`.
    static ReadingPreferences standard(const SystemEnv& env, std::function<std::optional<std::string>()> musicFolder);

    // The stored string as it is (an empty one too); none when unset.
    std::optional<std::string> voice() const;
    // None removes the key.
    void setVoice(const std::optional<std::string>& voice) const;

    // A stored number through ReadingSpeed::clamped; anything else 1.0.
    double speed() const;
    void setSpeed(double speed) const;

    // The stored path, spelling kept; `defaultFolder()` when unset or empty.
    std::string folder() const;
    void setFolder(const std::string& folder) const;

    // Any stored string, the empty one included; none when unset.
    std::optional<std::string> chapterFolder() const;
    void setChapterFolder(const std::optional<std::string>& folder) const;

    // "<Music>/Murmel/Readings", with ~/Music when the desktop names no
    // Music folder; never created here.
    std::string defaultFolder() const;
    // The folder, with "." and ".." and a trailing separator left out, is
    // the default folder's.
    bool isDefaultFolder() const;

    // Where the changes are told (one for the process, made on first use).
    static ReadingPreferenceChanges& changed();

    // The path with "." and ".." taken out and no trailing separator.
    static std::string standardized(const std::string& path);

private:
    UserDefaults defaults_;
    std::string home_;
    std::function<std::optional<std::string>()> musicFolder_;
};

}  // namespace auren
