/*
 * Reads and writes the reading choices straight through `defaults_`, putting defaults in place of
 * missing or unusable values on reading. The setters for voice, speed and folder post to the
 * shared `changed()` after writing, so a listener that reads back gets the new value.
 */
#include "AurenAppModel/Reading/ReadingPreferences.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>

#include "AurenSynthesis/Voices/ReadingSpeed.hpp"

namespace auren {

ReadingPreferences::ReadingPreferences(Request request)
    : defaults_(std::move(request.defaults)),
      home_(std::move(request.home)),
      musicFolder_(std::move(request.musicFolder)) {}

ReadingPreferences ReadingPreferences::standard(const SystemEnv& env,
                                                std::function<std::optional<std::string>()> musicFolder) {
    const Environment environment = processEnvironment();
    const auto home = environment.find("HOME");
    return ReadingPreferences(Request{
        .defaults = UserDefaults::standard(environment, env),
        .home = home == environment.end() ? std::string() : home->second,
        .musicFolder = std::move(musicFolder),
    });
}

std::optional<std::string> ReadingPreferences::voice() const { return defaults_.string(voiceKey); }

void ReadingPreferences::setVoice(const std::optional<std::string>& voice) const {
    if (voice) {
        defaults_.set(voiceKey, *voice);
    } else {
        defaults_.remove(voiceKey);
    }
    changed().post();
}

double ReadingPreferences::speed() const {
    const std::optional<nlohmann::json> stored = defaults_.value(speedKey);
    // Text such as "1.5" is not a number and gives the standard speed.
    if (!stored || !stored->is_number()) return ReadingSpeed::standard;
    // Clamped on reading too, as the stored number need not have come from `setSpeed`.
    return ReadingSpeed::clamped(stored->get<double>());
}

void ReadingPreferences::setSpeed(double speed) const {
    defaults_.set(speedKey, ReadingSpeed::clamped(speed));
    changed().post();
}

std::string ReadingPreferences::folder() const {
    const std::optional<std::string> stored = defaults_.string(folderKey);
    // Unlike the voice and the chapter folder, an empty string counts as unset here.
    if (!stored || stored->empty()) return defaultFolder();
    return *stored;
}

void ReadingPreferences::setFolder(const std::string& folder) const {
    defaults_.set(folderKey, folder);
    changed().post();
}

std::optional<std::string> ReadingPreferences::chapterFolder() const { return defaults_.string(chapterFolderKey); }

void ReadingPreferences::setChapterFolder(const std::optional<std::string>& folder) const {
    if (folder) {
        defaults_.set(chapterFolderKey, *folder);
    } else {
        defaults_.remove(chapterFolderKey);
    }
}

std::string ReadingPreferences::defaultFolder() const {
    std::optional<std::string> music = musicFolder_ ? musicFolder_() : std::nullopt;
    // With the home "/home/u" and no Music folder named, the result is
    // "/home/u/Music/Murmel/Readings".
    if (!music || music->empty()) music = (std::filesystem::path(home_) / "Music").string();
    return (std::filesystem::path(*music) / "Murmel" / "Readings").string();
}

// Both sides are normalized, so a stored default path with a trailing slash still counts as the
// default.
bool ReadingPreferences::isDefaultFolder() const { return standardized(folder()) == standardized(defaultFolder()); }

ReadingPreferenceChanges& ReadingPreferences::changed() {
    // Never destroyed, so it can still be used while the process's other statics are torn down.
    static ReadingPreferenceChanges* const changes = new ReadingPreferenceChanges();
    return *changes;
}

std::string ReadingPreferences::standardized(const std::string& path) {
    // Works on the text alone, without resolving symbolic links: "/m/./a/../Readings/" becomes
    // "/m/Readings". The size check in the loop below keeps "/" itself.
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

}  // namespace auren
