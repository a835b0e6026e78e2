/*
 * Answers read-only questions about the stored people: their display order, their names, the
 * user's own name, and whether recognised voices may be used. Most queries come in pairs, one
 * working on a loaded database and one that loads the store first and turns a failure into a
 * cautious answer. The export and the index lookup let their errors reach the caller instead. The
 * only changeable process-wide state is the program kind, which decides the source given to
 * speaker edits.
 */
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string_view>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Finishing/PeopleStore/PeopleExport.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"

namespace auren::VoiceProfileService {

namespace {

// The one process-wide value here, set by a program's main at start.
std::atomic<Program>& runningProgram() {
    // Atomic because any thread may ask for the edit source. Relaxed order is enough, since no
    // other data is published along with the value.
    static std::atomic<Program> program{Program::tool};
    return program;
}

// Display names compared as the user's locale orders them, ignoring case
// (ICU's secondary strength: letters and accents count, case does not).
// The C locale (ICU's "en_US_POSIX") orders by ASCII code, capitals before
// every small letter and case never ignored, so there the common order of
// ICU's root locale stands in. Without collation data every two names
// compare the same, and ids decide.
class PeopleNameCollation {
public:
    PeopleNameCollation() {
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
        UErrorCode status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) {
            // An empty collator is the mark for missing collation data; compare() tests for it and
            // then treats all names as equal.
            collator_.reset();
            return;
        }
        collator_->setStrength(icu::Collator::SECONDARY);
    }

    // Negative, zero or positive as `a` orders before, with or after `b`.
    int compare(const std::string& a, const std::string& b) const {
        if (!collator_) return 0;
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            collator_->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                   icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_FAILURE(status)) return 0;
        return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
    }

private:
    std::unique_ptr<icu::Collator> collator_;
};

// Must be called from inside a catch block, because it takes the error from the exception being
// handled. `format` needs one placeholder, for the error's category.
void logUnreadablePeople(const char* format) {
    log().error(format, {ProcessSpawner::logCategory(std::current_exception())});
}

}  // namespace

const Log& log() {
    static const Log instance("profiles");
    return instance;
}

void setProgram(Program program) {
    runningProgram().store(program, std::memory_order_relaxed);
}

std::string_view editSource() {
    return runningProgram().load(std::memory_order_relaxed) == Program::app ? "app" : "cli";
}

std::vector<SpeakerProfile> sortedPeople(std::vector<SpeakerProfile> people) {
    // One collator is built per sort and shared by all comparisons, rather than being created for
    // each pair.
    const PeopleNameCollation names;
    std::stable_sort(people.begin(), people.end(), [&](const SpeakerProfile& a, const SpeakerProfile& b) {
        // A person used today comes before one used yesterday whatever their names. With equal
        // times "anna" and "Anna" collate the same, so the smaller id goes first.
        if (a.lastUsedAt != b.lastUsedAt) return a.lastUsedAt > b.lastUsedAt;
        if (const int order = names.compare(a.displayName, b.displayName); order != 0) return order < 0;
        return a.id < b.id;
    });
    return people;
}

std::string exportPeople(const SpeakerProfileStore& store, bool includeVoiceprints, Date now) {
    // Settings and people both come from this one load, so the document describes a single state
    // of the store.
    const SpeakerProfileDatabase database = store.load();
    const PeopleExport document =
        PeopleExport::make(database, sortedPeople(database.profiles), includeVoiceprints, now);
    return AurenJSON::encode(document, true);
}

std::map<std::string, std::string> profileNames(const SpeakerProfileDatabase& database) {
    std::map<std::string, std::string> names;
    for (const auto& profile : database.profiles) names.try_emplace(profile.id, profile.displayName);
    return names;
}

std::map<std::string, std::string> profileNames(const SpeakerProfileStore& store) {
    try {
        return profileNames(store.load());
    } catch (...) {
        logUnreadablePeople("Cannot read people: %{public}s");
        return {};
    }
}

bool recognitionAllowed(const SpeakerProfileDatabase& database, const SpeakerProfileStore& store) {
    // With remembering switched off the answer is settled, and the forget journal is not read at
    // all.
    if (!database.rememberVoices) return false;
    SpeakerProfileStore::ForgetState state;
    try {
        state = store.forgetState();
    } catch (...) {
        logUnreadablePeople("Cannot read whether voices are remembered: %{public}s");
        return false;
    }
    // An unreadable part of the journal could hide a pending request, so it counts as a refusal.
    if (state.unreadable) return false;
    // A request that may still be scrubbing meetings keeps recognised voices
    // out; a merge only renames and never does.
    return std::none_of(state.pending.begin(), state.pending.end(), [&](const ForgetRecord& request) {
        // One uncleaned forget request is enough to refuse. With a pending merge and a forget
        // request already marked clean, neither matches and recognition is allowed.
        return request.kind != ForgetRecord::Kind::merge && !state.isCleaned(request.id);
    });
}

bool recognitionAllowed(const SpeakerProfileStore& store) {
    SpeakerProfileDatabase database;
    try {
        database = store.load();
    } catch (...) {
        logUnreadablePeople("Cannot read whether voices are remembered: %{public}s");
        return false;
    }
    return recognitionAllowed(database, store);
}

std::optional<std::string> accountFullName() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit, so 1024 bytes serve as the first try.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. From 1024 bytes the buffer doubles up to 1 MiB; if
        // that is still too small, the error falls through to the check below and no name is
        // returned.
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_gecos == nullptr) return std::nullopt;
        const std::string gecos = found->pw_gecos;
        // "Sam,Room 4" gives "Sam". Without a comma, find returns npos and the whole field is
        // kept. The text is copied out before the buffer that holds it goes away.
        return gecos.substr(0, gecos.find(','));
    }
}

std::string ownName(const SpeakerProfileStore& store, const std::function<std::optional<std::string>()>& fullName) {
    try {
        const SpeakerProfileDatabase database = store.load();
        const auto self = std::find_if(database.profiles.begin(), database.profiles.end(),
                                       [](const SpeakerProfile& profile) { return profile.isSelf; });
        // The stored name is returned as it is; cleaning and the "Me" fallback apply only to the
        // account's name.
        if (self != database.profiles.end()) return self->displayName;
    } catch (...) {
        // An unreadable store has no user in it; the account names the user.
    }
    return accountName(fullName);
}

std::string accountName(const std::function<std::optional<std::string>()>& fullName) {
    // An empty function is allowed and counts as having no full name; calling it would throw.
    std::optional<std::string> name = fullName ? fullName() : std::nullopt;
    // Checked before cleaning, so cleanName never receives bytes that are not valid UTF-8.
    if (name && !UTF8::isValid(*name)) name.reset();
    return cleanName(name).value_or("Me");
}

std::vector<SpeakerProfile> knownPeople(const SpeakerProfileDatabase& database) {
    return sortedPeople(database.profiles);
}

std::vector<SpeakerProfile> knownPeople(const SpeakerProfileStore& store) {
    try {
        return knownPeople(store.load());
    } catch (...) {
        logUnreadablePeople("Cannot read people: %{public}s");
        return {};
    }
}

// The result is a position, so it holds only until people are added, removed or reordered in
// `profiles`.
std::size_t profileIndex(const std::string& id, const SpeakerProfileDatabase& database) {
    const auto& profiles = database.profiles;
    const auto found = std::find_if(profiles.begin(), profiles.end(),
                                    [&](const SpeakerProfile& profile) { return profile.id == id; });
    if (found == profiles.end()) {
        throw AurenError::invalidInput("There is no person " + id + "; list people with murmel people list.");
    }
    return static_cast<std::size_t>(found - profiles.begin());
}

}  // namespace auren::VoiceProfileService
