#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

// Every operation on the people store and its effect on meetings. Here: the
// one display order of people, the people export and the small read-only
// queries that much of the system asks. The queries that read the store by
// themselves never throw: a failed read is logged in the "profiles" category
// (its error's category only) and answered with no names, no people or
// recognition not allowed.
namespace auren::VoiceProfileService {

// The logger of every people operation: category "profiles".
const Log& log();

// The program this process runs as, which the source of its speaker edits
// names. The tool is the default; the desktop app's `main` sets `app` before
// anything saves an edit.
enum class Program { tool, app };
void setProgram(Program program);

// The `source` of the speaker edits this program saves through the people
// service: "cli" in the tool, "app" in the desktop app.
std::string_view editSource();

// ---- Display order and export ----------------------------------------------

// The people in display order: most recently used first; equal times by
// display name, ignoring case, in the current locale's collation; names that
// collate the same by id (plain byte order); equal ids keep their input
// order. Whether a person is the user plays no part.
std::vector<SpeakerProfile> sortedPeople(std::vector<SpeakerProfile> people);

// The "auren-people" document of the store, pretty-printed, without a
// trailing newline. Embeddings are written only with `includeVoiceprints`.
// Throws what loading the store throws; nothing is written anywhere.
std::string exportPeople(const SpeakerProfileStore& store, bool includeVoiceprints, Date now);

// ---- Queries ---------------------------------------------------------------

// Person id -> display name; of two people with one id the first wins.
std::map<std::string, std::string> profileNames(const SpeakerProfileDatabase& database);
// The same of the stored people; empty (and logged) when the store cannot be read.
std::map<std::string, std::string> profileNames(const SpeakerProfileStore& store);

// Whether voices recognised automatically may name meeting speakers: voices
// are remembered, the forget journal can be read whole, and no forget request
// (other than a merge) is pending without its meetings cleaned. False (and
// logged) when the journal cannot be read.
bool recognitionAllowed(const SpeakerProfileDatabase& database, const SpeakerProfileStore& store);
// The same over a fresh load of the store; false (and logged) when it fails.
bool recognitionAllowed(const SpeakerProfileStore& store);

// The full name of the account this program runs as: the password entry's
// GECOS field up to its first comma; nothing when there is no entry.
std::optional<std::string> accountFullName();

// The name a new person who is the user gets: the account's full name
// (`fullName`) cleaned as typed names are, else "Me". A full name that is
// not UTF-8 counts as none.
std::string accountName(const std::function<std::optional<std::string>()>& fullName);

// The user's name: the stored name of the first person who is the user, else
// accountName(fullName). A store
// that cannot be read counts as one without the user, and is not logged.
std::string ownName(const SpeakerProfileStore& store,
                    const std::function<std::optional<std::string>()>& fullName = accountFullName);

// The people in display order.
std::vector<SpeakerProfile> knownPeople(const SpeakerProfileDatabase& database);
// The same of the stored people; empty (and logged) when the store cannot be read.
std::vector<SpeakerProfile> knownPeople(const SpeakerProfileStore& store);

// The index in `database.profiles` of the first person with exactly this id;
// throws invalidInput "There is no person <id>; list people with murmel
// people list." when there is none.
std::size_t profileIndex(const std::string& id, const SpeakerProfileDatabase& database);

}  // namespace auren::VoiceProfileService
