#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenStorage/UserStores/ForgetRecord.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

// Forgetting voices: one voice sample, a person with all their samples, the
// samples learned from one meeting, or every sample (the people and their
// names stay). Each request is written to the people store's forget journal
// before anything changes, and each finished step after it ("stored",
// "cleaned", "done"), so that a request stopped by a crash, a full disk or a
// busy meeting is finished later from the journal, without repeating the
// people store step and without forgetting less than asked. After the store,
// the meetings that may still carry the voices are scrubbed and their
// generated exports rewritten.
//
// Every call does blocking file work on the caller's thread. An
// `AurenError::incomplete` means the people store part is done and the rest
// waits for the next resume; any other error means the request stopped there,
// its journal lines staying for a resume to continue from.
namespace auren::VoiceProfileService {

// Called each time a request is carried out, right after the people store
// step is journaled (or found journaled) and the store's temporary files are
// purged. An error it throws ends the call there, as a crash at that point
// would; the request stays pending. Empty (nothing is called) unless a test
// passes one.
using AfterForgetStoreUpdate = std::function<void()>;

// Builds the request (kind, person, samples and meetings) from the people
// database read under the store's lock; the id, state and remember-off mark
// are filled in by `forget`.
using ForgetListing = std::function<ForgetRecord(const SpeakerProfileDatabase& database)>;

// The listings. One sample: the first person holding it, or invalidInput
// "There is no voice sample <id>.". A person: invalidInput "There is no
// person <id>." when there is none. A meeting and everything never refuse.
ForgetRecord sampleForgetRequest(const std::string& sampleID, const SpeakerProfileDatabase& database);
ForgetRecord personForgetRequest(const std::string& profileID, const SpeakerProfileDatabase& database);
ForgetRecord meetingForgetRequest(const std::string& sessionID, const SpeakerProfileDatabase& database);
ForgetRecord allForgetRequest(const SpeakerProfileDatabase& database);

// Each returns the number of voice samples removed. The meetings are
// scrubbed and their exports rewritten through `env` (its lock step and file
// layer), as `perform` does.
std::int64_t forgetSample(const std::string& sampleID, const SpeakerProfileStore& store,
                          const std::filesystem::path& sessionsRoot, const SystemEnv& env);
std::int64_t forgetPerson(const std::string& profileID, const SpeakerProfileStore& store,
                          const std::filesystem::path& sessionsRoot, const SystemEnv& env);
// Changes only the people store: no meeting is scrubbed.
std::int64_t forgetMeeting(const std::string& sessionID, const SpeakerProfileStore& store, const SystemEnv& env);
std::int64_t forgetAll(const SpeakerProfileStore& store, const std::filesystem::path& sessionsRoot,
                       const SystemEnv& env);

// The common path: journals the request `listing` builds (as "pending", with
// a new id, and with `turnRememberOff` marked when asked) and carries it out,
// calling `afterStoreUpdate` as `perform` does.
std::int64_t forget(const SpeakerProfileStore& store, const std::filesystem::path& sessionsRoot,
                    bool turnRememberOff, const ForgetListing& listing,
                    const AfterForgetStoreUpdate& afterStoreUpdate, const SystemEnv& env);

// Carries out a journaled request from wherever it stopped. Returns the
// samples this call removed: 0 when the store step was done before, when the
// request is no longer pending, and for a merge or a request without a kind
// (which it leaves alone). `afterStoreUpdate` is called after the people
// store step. The meetings are scrubbed (their speaker lock taken) and their
// exports rewritten through `env`.
std::int64_t perform(const ForgetRecord& request, const SpeakerProfileStore& store,
                     const std::filesystem::path& sessionsRoot, const AfterForgetStoreUpdate& afterStoreUpdate,
                     const SystemEnv& env);

// What the people store step of a request did.
struct ForgetStoreStep {
    std::int64_t removed = 0;            // samples removed
    std::optional<std::string> owner;    // the person now holding a sample of the request, if any

    bool operator==(const ForgetStoreStep&) const = default;
};

// The people store step on the database in place: remembering off when the
// request says so, the person of a person request removed, the request's
// samples removed (for a meeting request also every sample of its meetings,
// for "all" every sample), people left without samples without a model, and
// the forget epoch moved by one.
ForgetStoreStep forgetInDatabase(const ForgetRecord& request, SpeakerProfileDatabase& database);

// The strings in first-occurrence order without repeats.
std::vector<std::string> unique(const std::vector<std::string>& values);

}  // namespace auren::VoiceProfileService
