/*
 * Loads the pronunciation list from its JSON file and changes it in one locked read, change and
 * write. A load decodes the bytes and then checks the list's rules, so callers get a list that
 * keeps them or an exception. An update works on a copy of what it loaded and writes only when
 * that copy differs.
 */
#include "AurenStorage/UserStores/PronunciationStore.hpp"

#include <set>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/FileLock.hpp"
#include "AurenStorage/UserStores/StoreTemporaries.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"

namespace auren {

namespace {

// Messages name the file by its usual name, whatever the store's file is called.
const std::string messageName = "pronunciations.json";

// Text passes only if cleaning it succeeds and changes nothing, so a form that was stored
// uncleaned counts as damage.
bool isStoredText(const std::string& text) {
    const auto cleaned = WordList::cleaned(text);
    return cleaned && *cleaned == text;
}

}  // namespace

const std::string PronunciationStore::fileName = "pronunciations.json";

std::filesystem::path PronunciationStore::defaultURL() { return AurenPaths::supportRoot() / fileName; }

PronunciationStore::PronunciationStore(std::filesystem::path url, const SystemEnv& env)
    : url_(std::move(url)), env_(env) {}

void PronunciationStore::validate(const PronunciationList& list, const std::string& file) {
    const auto damaged = [&] { return AurenError::invalidInput(file + " is damaged or was not written by Murmel."); };
    std::set<std::string> written;
    for (const auto& entry : list.entries()) {
        if (!isStoredText(entry.written) || !isStoredText(entry.sayAs)) throw damaged();
        if (Graphemes::count(entry.written) > PronunciationList::maximumLength ||
            Graphemes::count(entry.sayAs) > PronunciationList::maximumLength)
            throw damaged();
        // insert reports false for a form already seen, which is how a repeated entry is found.
        if (!written.insert(entry.written).second) throw damaged();
    }
    if (list.entries().size() > PronunciationList::maximumEntries) throw damaged();
}

PronunciationList PronunciationStore::load() const {
    const std::optional<std::string> bytes = AtomicFile::readIfPresent(url_, maxBytes, env_);
    if (!bytes) return PronunciationList();
    PronunciationList list = SchemaVersion::decode<PronunciationList>(
        *bytes, PronunciationList::currentSchemaVersion, messageName, SchemaVersion::DamageMessage::plain);
    validate(list, messageName);
    return list;
}

void PronunciationStore::updateList(const std::function<void(PronunciationList&)>& change,
                                    PronunciationList& list) const {
    // Held until the function returns, so the load, the change and the write form one step and no
    // other writer's change is lost between them.
    const auto lock =
        FileLock::lockInPrivateFolder(WordListStore::folderOf(url_), "pronunciations.json.lock", "pronunciation list", env_);
    StoreTemporaries::sweep(WordListStore::folderOf(url_), env_);
    const PronunciationList before = load();
    PronunciationList changed = before;
    // An exception from here leaves the file as it was, since only the copy has been touched.
    change(changed);
    if (changed != before) AtomicFile::write(AurenJSON::encode(changed, true), url_, 0600, env_);
    // Handed over only after the write has succeeded; if it throws, the caller's list is not set.
    list = std::move(changed);
}

}  // namespace auren
