#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "AurenStorage/UserStores/ForgetRecord.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

// Taking forgotten voices out of meetings: a meeting's stored voice data
// (speaker centroids and turn embeddings) and its recognition results lose
// every entry of the forgotten person, and the caller learns whether the
// meeting's generated exports must be rewritten. Where a meeting's data cannot
// be cleaned safely (unreadable, mixed with unexpected files, or the person's
// speech spread into another speaker's centroid) it is deleted whole: a scrub
// may forget more than asked, never less. Also the meeting-folder functions
// forgetting and merging people share. Every function does blocking file work
// on the caller's thread; log lines go to the "profiles" category.
namespace auren::VoiceProfileService {

// Whether an entry naming this person (absent: nobody) belongs to the
// forgotten person.
using ForgottenMatch = std::function<bool(const std::optional<std::string>& profileID)>;

// The entries of `profileID`, of the people merged (onwards) into it, and of
// people who exist nowhere: an id not among the people of `database` whose
// merge destination is `profileID` or is not among them either. The rule keeps
// copies of what it needs; `database` may go away.
ForgottenMatch forgottenMatch(const std::string& profileID, const SpeakerProfileDatabase& database);

// Scrubs one meeting folder for a request of `kind` ("sample", "profile" or
// "all"), `profileID` being the person whose entries go (absent for "all").
// Works under the meeting's speaker lock (2 s) with the people store's lock
// inside it; a folder whose manifest cannot be read loses its voice folders
// (and, but for "sample", its recognition results) whole. Returns whether the
// meeting's exports must be rewritten. A thrown error means the meeting is
// not scrubbed. The speaker lock is taken through the lock step of `env`, and
// the meeting's files are read, written and deleted through its file layer.
bool scrub(const std::filesystem::path& folder, ForgetRecord::Kind kind, const std::optional<std::string>& profileID,
           const SpeakerProfileStore& store, const SystemEnv& env);

// Cleans the voice data of one run of `session`, with the speakers the
// projection of its labels attributes to the forgotten person. `forgotten` is
// the forgotten person of a person request (absent otherwise): only then are
// the run's recognition results used, and the person stays named in the
// projection. False when it deleted all of the meeting's voice data instead.
// The files are read, written and deleted through the file layer of `env`.
bool removeVoiceEntries(const ForgottenMatch& matches, const std::string& runID, const std::filesystem::path& session,
                        const std::optional<std::string>& forgotten, const SpeakerProfileDatabase& names,
                        const SystemEnv& env);

// Cleans the recognition results of the runs `files` lists; deletes them whole
// when the folder holds other entries or a result cannot be read; through the
// file layer of `env`.
void removeMatches(const ForgottenMatch& matches, const SessionSpeakerStore::FolderListing& files,
                   const std::filesystem::path& session, const SystemEnv& env);

// The meeting folders under a sessions root, in ascending order of name: real
// folders (never a link) whose names are listed meeting folder names. A root
// that does not exist has none; one that cannot be opened or listed is
// `io` "Cannot open the meetings folder: <reason>." or "Cannot list the
// meetings folder: <reason>.".
std::vector<std::filesystem::path> sessionFolders(const std::filesystem::path& root);

// `url` when it names a folder itself (a link is not followed); nothing when
// it names nothing or something else. `io` "Cannot inspect a meeting folder:
// <reason>." when it cannot be looked at.
std::optional<std::filesystem::path> sessionFolder(const std::filesystem::path& url);

// Whether the meeting's exports/.generated.json is a regular file; false when
// there is none. Anything else at that name is `invalidInput`, a failed look
// `io` "Cannot inspect a meeting's exports: <reason>.".
bool hasGeneratedExports(const std::filesystem::path& folder);

// Rewrites a meeting's exports with the current people names; recognised
// voices name speakers only while recognition is allowed (no forget request
// still short of its meetings cleaned). Takes the speaker lock (2 s) itself.
// The files are written through the file layer of `env`.
void rewriteExports(const std::filesystem::path& folder, const SpeakerProfileStore& store,
                    const SystemEnv& env);

}  // namespace auren::VoiceProfileService
