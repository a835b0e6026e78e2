#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenMeeting/Workspace/People/ProfileTarget.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/DeferredSamples.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleSync.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

// Tying a meeting's speakers to the people the user knows: linking a speaker
// to an existing or a new person, to the user's own person, confirming every
// suggestion at once, rejecting a suggestion, and bringing the voice samples
// learned from the meeting back in step after an edit. A link that needs a
// new person runs in phases: the person is written provisional, the batch is
// saved under the meeting's speaker lock (the people claimed inside it), the
// person is taken up or rolled back, and the samples are synced or the sync
// is handed to the caller.
namespace auren::VoiceProfileService {

inline constexpr std::string_view audioDeletedNote =
    "The recording's audio was deleted, so this voice can't be learned.";
inline constexpr std::string_view incompleteEdits =
    "Some speaker changes in this meeting can't be read (damaged, cut off while saving, or saved by a newer version "
    "of Murmel), so Murmel doesn't learn voices from it or use its voice suggestions. Its saved voice samples are "
    "left as they are. If you use a newer version of Murmel elsewhere, update this one.";

// One speaker of the meeting and the person it is to be linked to.
struct LinkPair {
    std::string speakerID;
    SpeakerProfile profile;
};

// Where a linking saves and what it learns: the meeting's folder, the view
// of its speakers the change was made on, whether to learn the voices, the
// extractor of voice samples (null: none) and the people store. With
// `deferSamples` the samples are not synced but handed to the caller.
struct LinkingContext {
    const std::filesystem::path& session;
    const SpeakerProjection& view;
    bool learnVoice = false;
    VoiceSampleExtractor* extractor = nullptr;
    const SpeakerProfileStore& store;
    DeferredSamples* deferSamples = nullptr;
    // The speaker lock's lock step and the wall clock that dates the people
    // made and claimed.
    std::reference_wrapper<const SystemEnv> env;
};

// Links one speaker to a person; `preceding` edits are saved ahead of the
// link in the same batch. Returns the meeting's labels after the link.
SpeakerSessionSnapshot link(const LinkingContext& context, const std::string& speakerID, const ProfileTarget& to,
                            const std::vector<SpeakerEditAction>& preceding = {}, std::stop_token stop = {});

// Links one speaker to the person who is the user, creating that person
// (named after the account's full name, else "Me") when the store has none.
SpeakerSessionSnapshot markSelf(const LinkingContext& context, const std::string& speakerID,
                                std::stop_token stop = {},
                                const std::function<std::optional<std::string>()>& fullName = accountFullName);

// Links every speaker to its suggested person (`suggestions`: speaker id to
// person id, when given; else each speaker's own suggestion); the context's
// `learnVoice` learns every linked voice.
SpeakerSessionSnapshot confirmAll(const LinkingContext& context,
                                  const std::optional<std::map<std::string, std::string>>& suggestions,
                                  std::stop_token stop = {});

// What one linking saves: the speakers and their people, the people it
// created (provisional until the save holds), the people whose voices it
// learns, and the edits saved ahead of the links.
struct LinkingRequest {
    std::vector<LinkPair> pairs;
    std::set<std::string> created{};
    std::filesystem::path session;
    std::set<std::string> enroll{};
    bool requireCompleteJournal = false;
    std::vector<SpeakerEditAction> preceding{};
    // The speaker lock's lock step and the wall clock that dates the people
    // made and claimed.
    std::reference_wrapper<const SystemEnv> env;
};

// The steps behind the three operations above.
SpeakerSessionSnapshot linkPeople(const LinkingRequest& request, const SpeakerProjection& view,
                                  VoiceSampleExtractor* extractor, const SpeakerProfileStore& store,
                                  DeferredSamples* deferSamples, std::stop_token stop = {});

// The person a target names, and whether it was created (provisional) now,
// dated by the env's wall clock.
std::pair<SpeakerProfile, bool> resolve(const ProfileTarget& target, const SpeakerProfileStore& store,
                                        const SystemEnv& env);

// Completes the people created for a saved link (`names`: person id to the
// name the batch gave), marked used now by the env's wall clock. Tried
// twice; a failure is logged, never thrown.
void takeUp(const std::set<std::string>& created, const std::map<std::string, std::string>& names,
            const SpeakerProfileStore& store, const SystemEnv& env) noexcept;

// Removes the people created for a refused link, unless they gained samples
// or were completed meanwhile. A failure is logged, never thrown.
void rollBack(const std::set<std::string>& created, const SpeakerProfileStore& store) noexcept;

// After a speaker edit that was saved but not finished (`error`, of kind
// incomplete): brings the meeting's samples in step (`sync`), then throws
// `error`, or the combined incomplete error when the sync failed too. Always
// throws.
[[noreturn]] void syncAfterSavedEdit(const AurenError& error, const SampleSyncRequest& sync);

// Records that the speaker is not the person; nothing when it already was.
// Saved under the speaker lock of `env`.
std::optional<SpeakerSessionSnapshot> reject(const std::filesystem::path& session, const std::string& speakerID,
                                             const std::string& profileID, const SpeakerProjection& view,
                                             const SpeakerProfileStore& store, const SystemEnv& env);

// `syncAfterSavedEdit` with no enrolment, in `env`: after an edit saved but
// not finished. Always throws.
[[noreturn]] void refreshSamples(const AurenError& afterSaving, const std::filesystem::path& session,
                                 VoiceSampleExtractor* extractor, const SpeakerProfileStore& store,
                                 const SystemEnv& env, std::stop_token stop = {});

}  // namespace auren::VoiceProfileService
