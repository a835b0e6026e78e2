/*
 * Stores settings as the keys of one JSON object in a file in the config folder. Reads take no
 * lock, load the whole file for each call and answer with nothing when it cannot be read. A change
 * holds the folder's lock while it reads the object, alters one key and writes the whole object
 * back, so the other keys are kept. Unlike reads, changes let file errors reach the caller.
 */
#include "AurenStorage/UserStores/UserDefaults.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/FileLock.hpp"

namespace auren {

using nlohmann::json;

namespace {

const Log& settingsLog() {
    static const Log log("settings");
    return log;
}

std::string damaged() { return std::string(UserDefaults::fileName) + " is damaged or was not written by Murmel."; }

// The stored object; absent when there is no file. Throws when the file is
// there but cannot be read as one JSON object.
std::optional<json> readObject(const std::filesystem::path& url, const SystemEnv& env) {
    const auto bytes = AtomicFile::readIfPresent(url, UserDefaults::maxFileBytes, env);
    if (!bytes) return std::nullopt;
    // An empty file counts as an object without keys, whereas a missing file gives no object at
    // all.
    if (bytes->empty()) return json::object();
    json object;
    // Whatever the parser throws is replaced by one message that names the file.
    try {
        object = AurenJSON::parse(*bytes);
    } catch (const std::exception&) {
        throw AurenError::invalidInput(damaged());
    }
    // Valid JSON of another kind, such as an array or a number, is refused too, because the
    // callers look up keys in the result.
    if (!object.is_object()) throw AurenError::invalidInput(damaged());
    return object;
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path folder, const SystemEnv& env)
    : folder_(std::move(folder)), env_(env) {}

UserDefaults UserDefaults::standard(const Environment& environment, const SystemEnv& env) {
    return UserDefaults(AurenPaths::configFolder(environment), env);
}

UserDefaults UserDefaults::standard(const SystemEnv& env) { return UserDefaults(AurenPaths::configFolder(), env); }

std::filesystem::path UserDefaults::fileURL() const { return folder_ / std::string(fileName); }

// A failed read is logged and then looks the same to callers as a missing file.
std::optional<json> UserDefaults::object() const {
    try {
        return readObject(fileURL(), env_);
    } catch (const std::exception& error) {
        settingsLog().error("Cannot read the settings: %{public}s", {error.what()});
        return std::nullopt;
    }
}

std::optional<json> UserDefaults::valueIn(const std::optional<json>& object, std::string_view key) {
    if (!object) return std::nullopt;
    const auto found = object->find(std::string(key));
    if (found == object->end()) return std::nullopt;
    return *found;
}

// The type must match: a stored number is not converted to text but comes back as absent.
std::optional<std::string> UserDefaults::stringIn(const std::optional<json>& object, std::string_view key) {
    const auto stored = valueIn(object, key);
    if (!stored || !stored->is_string()) return std::nullopt;
    return stored->get<std::string>();
}

std::optional<json> UserDefaults::value(std::string_view key) const { return valueIn(object(), key); }

std::optional<std::string> UserDefaults::string(std::string_view key) const { return stringIn(object(), key); }

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
    const auto stored = value(key);
    if (!stored || !stored->is_boolean()) return std::nullopt;
    return stored->get<bool>();
}

void UserDefaults::update(std::string_view key,
                          const std::function<std::optional<json>(std::optional<json>)>& change) const {
    const auto lock = FileLock::lockInPrivateFolder(folder_, std::string(UserDefaults::lockFileName), "settings", env_);
    // Every write of the folder holds this lock: a temporary file now is a
    // killed write's.
    AtomicFile::removeTemporaryFiles(folder_, env_);
    // Calls readObject directly and not object(), so a damaged file ends the update with an
    // exception. Going through object() would make it look empty, and the write below would then
    // replace it.
    json object = readObject(fileURL(), env_).value_or(json::object());
    const std::string name(key);
    const auto found = object.find(name);
    std::optional<json> current;
    if (found != object.end()) current = *found;
    // The callback gets the current value, or nothing when the key is missing, and returns the new
    // value, or nothing to erase the key.
    const std::optional<json> changed = change(current);
    // Two absent values compare equal, so removing a key that is not there writes nothing, as does
    // setting a value it already has.
    if (changed == current) return;
    if (changed) {
        object[name] = *changed;
    } else {
        object.erase(name);
    }
    AtomicFile::write(AurenJSON::encode(object, true) + "\n", fileURL(), 0600, env_);
}

// Ignores the current value, but still goes through update, so the lock and the skipped write for
// an equal value apply here as well.
void UserDefaults::set(std::string_view key, json value) const {
    update(key, [&](const std::optional<json>&) { return std::optional<json>(value); });
}

void UserDefaults::remove(std::string_view key) const {
    update(key, [](const std::optional<json>&) { return std::optional<json>(); });
}

}  // namespace auren
