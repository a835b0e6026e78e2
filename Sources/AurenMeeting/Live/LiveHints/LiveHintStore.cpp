/*
 * Reads, checks and changes a session's live corrections as one whole file. The three changing
 * functions run inside `locked` and start from `read`, which decodes the data, matches it with the
 * session's manifest and validates each hint. They edit that local copy and hand it to `write`, so
 * a throw before then leaves the stored file alone. `read` takes no lock itself, which lets them
 * call it while they hold theirs.
 */
#include "AurenMeeting/Live/LiveHints/LiveHintStore.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/FileLock.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::LiveHintStore {

using nlohmann::json;

namespace {

const char* const damaged = "live-hints.json is damaged or was not written by Murmel.";
const char* const notAccepting = "This meeting is no longer accepting live corrections.";
const char* const tooMuchData = "This meeting already has too much live correction data.";

bool isBlank(std::string_view text) { return Graphemes::all(text, &Characters::isWhitespace); }

// Text that holds something other than white space, within the byte limit.
bool isSizedText(const std::string& text) {
    // The encoding is checked before the text is split into graphemes, and the limit counts bytes,
    // not characters.
    return UTF8::isValid(text) && !isBlank(text) && text.size() <= maximumTextBytes;
}

// An absent list passes, as rules may not be recorded yet. A rule whose two sides count as the
// same text is refused, since it would correct nothing.
bool isValidRuleList(const std::optional<std::vector<Correction>>& rules) {
    if (!rules) return true;
    if (rules->size() > maximumRules) return false;
    return std::all_of(rules->begin(), rules->end(), [](const Correction& rule) {
        return isSizedText(rule.heard) && isSizedText(rule.meant) && !Correction::sameText(rule.heard, rule.meant);
    });
}

// Runs `body` under the file's lock.
template <class Body>
auto locked(const std::filesystem::path& session, const SystemEnv& env, Body&& body) {
    // The lock object must stay a named local: it lives until `body` has returned, so the read and
    // the write in it form one step.
    const auto lock = FileLock::lockInPrivateFolder(session, fileName + ".lock", "live corrections", env);
    return body();
}

void write(const LiveHintFile& file, const std::filesystem::path& session, const SystemEnv& env) {
    const std::string data = AurenJSON::encode(file, true);
    // Checked before the file is touched, against the same limit `read` uses, so a file written
    // here is never too large to read back.
    if (data.size() > static_cast<std::size_t>(maximumFileBytes)) throw AurenError::invalidInput(tooMuchData);
    AtomicFile::write(data, SessionPaths::liveHints(session), 0600, env);
}

}  // namespace

void validate(const LiveHint& hint) {
    // The word range is half-open: 3 to 5 covers words 3 and 4, and 3 to 3 is refused as empty,
    // while equal times are allowed. `heard` is checked as UTF-8 before `isBlank` walks it.
    const bool sound = hint.schemaVersion == 1 && SessionArchive::validToken(hint.id) &&
                       SessionArchive::validToken(hint.segmentID) && SessionArchive::validToken(hint.track) &&
                       hint.track.size() <= maximumTrackBytes && hint.firstWord >= 0 &&
                       hint.firstWord < hint.endWord && std::isfinite(hint.start) && std::isfinite(hint.end) &&
                       hint.start <= hint.end && hint.start >= 0 && UTF8::isValid(hint.heard) &&
                       UTF8::isValid(hint.action.text()) && !isBlank(hint.heard);
    if (!sound) throw AurenError::invalidInput("That live correction is not valid.");
    const std::string& text = hint.action.text();
    if (isBlank(text) || text.size() > maximumTextBytes || hint.heard.size() > maximumTextBytes) {
        throw AurenError::invalidInput("That live correction is empty or too long.");
    }
    // Only replacement text needs a letter or number: "--" is refused as a correction but passes
    // as a speaker name.
    if (hint.action.isReplaceText() && !Graphemes::any(text, &Characters::isLetterOrNumber)) {
        throw AurenError::invalidInput("A live text correction must contain a word or number.");
    }
    if (!isValidRuleList(hint.learned) || !isValidRuleList(hint.owned) || !isValidRuleList(hint.displaced)) {
        throw AurenError::invalidInput("That live correction has invalid learned rules.");
    }
}

LiveHintFile decode(std::string_view data) {
    json document;
    try {
        document = AurenJSON::parse(data);
    } catch (const std::exception&) {
        throw AurenError::invalidInput(damaged);
    }
    // The version is looked at before the full decoding so that a newer file with other fields is
    // reported as newer, not as damaged. Version 2 gives "unavailable", 0 gives "unsupported", and
    // a missing one is left to the full decoding.
    std::optional<std::int64_t> version;
    try {
        version = JSONReader(document).optional<std::int64_t>("schemaVersion");
    } catch (const std::exception&) {
        // Not an object, or a version that is not an integer: the whole
        // decoding decides.
    }
    if (version && *version >= 2) {
        throw AurenError::unavailable(
            "live-hints.json was written by a newer version of Murmel; update Murmel to read it.");
    }
    if (version && *version <= 0) throw AurenError::invalidInput("live-hints.json has an unsupported schema version.");
    try {
        return JSONReader(document).decode<LiveHintFile>();
    } catch (const std::exception&) {
        throw AurenError::invalidInput(damaged);
    }
}

LiveHintFile read(const std::filesystem::path& session, const SystemEnv& env) {
    // The manifest comes first because its id is needed in both cases: to fill in an empty file
    // and to check a stored one.
    const SessionManifest manifest = SessionArchive::readManifest(session, env);
    const auto data = AtomicFile::readIfPresent(SessionPaths::liveHints(session), maximumFileBytes, env);
    if (!data) return LiveHintFile{1, manifest.id, {}, false};
    LiveHintFile file = decode(*data);
    if (file.sessionID != manifest.id) throw AurenError::invalidInput("live-hints.json belongs to another session.");
    if (file.hints.size() > maximumHints) throw AurenError::invalidInput("live-hints.json has too many corrections.");
    // One invalid hint refuses the whole file, so no caller works with a partial list.
    for (const auto& hint : file.hints) validate(hint);
    return file;
}

LiveHintFile append(const LiveHint& hint, const std::filesystem::path& session, const SystemEnv& env) {
    // A bad hint is refused before the lock is taken or the file read.
    validate(hint);
    return locked(session, env, [&] {
        LiveHintFile file = read(session, env);
        // Tested under the lock, because another process may seal the file until the lock is held.
        if (file.isSealed()) throw AurenError::unavailable(notAccepting);
        // With 4999 hints one more fits; with 5000 the append is refused, which keeps the count
        // within what `read` accepts.
        if (file.hints.size() >= maximumHints) {
            throw AurenError::invalidInput("This meeting already has too many live corrections.");
        }
        file.hints.push_back(hint);
        write(file, session, env);
        return file;
    });
}

void recordLearning(const std::vector<Correction>& learned, const std::vector<Correction>& owned,
                    const std::vector<Correction>& displaced, const std::string& id,
                    const std::filesystem::path& session, const SystemEnv& env) {
    locked(session, env, [&] {
        LiveHintFile file = read(session, env);
        // Searches from the end, so if an id occurs twice the later hint gets the rules.
        const auto found = std::find_if(file.hints.rbegin(), file.hints.rend(),
                                        [&](const LiveHint& hint) { return hint.id == id; });
        if (found == file.hints.rend()) {
            throw AurenError::invalidInput("That live correction is no longer in this meeting.");
        }
        // All three lists are overwritten together. An empty list is stored as present, which
        // differs from an absent one when the owned rules are evaluated.
        found->learned = learned;
        found->owned = owned;
        found->displaced = displaced;
        validate(*found);
        write(file, session, env);
    });
}

LiveHintFile sealAndRead(const std::filesystem::path& session, const SystemEnv& env) {
    return locked(session, env, [&] {
        LiveHintFile file = read(session, env);
        // Returning early makes a repeated call harmless: nothing is written again.
        if (file.isSealed()) return file;
        file.sealed = true;
        write(file, session, env);
        return file;
    });
}

}  // namespace auren::LiveHintStore
