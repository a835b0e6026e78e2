/*
 * Links speakers of a meeting to people, names them after those people and then has the voice
 * samples brought up to date. A link becomes one batch of edits, which linkingSave either applies
 * or, if it changes nothing, confirms under the speaker lock. How the save ends decides what
 * happens to people created for the link: they are rolled back if nothing was saved and taken up
 * if the edit is in place. Only after that are samples synced, or left to the caller through
 * `deferSamples`.
 */
#include "AurenMeeting/People/VoiceProfileLinking.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/People/VoiceSampleSync.hpp"
#include "AurenMeeting/Speakers/SpeakerEditor.hpp"
#include "AurenMeeting/Speakers/StaleSpeakerView.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren::VoiceProfileService {

namespace {

// The batch of a link: the caller's edits, then for each pair the link to
// the person and the person's name.
std::vector<SpeakerEditAction> linkingBatch(const std::vector<LinkPair>& pairs,
                                            const std::vector<SpeakerEditAction>& preceding) {
    // The caller's edits come first, so the links apply to the speakers as those edits leave them.
    // One preceding edit and two pairs make five actions: the edit, then link and rename for each
    // pair.
    std::vector<SpeakerEditAction> batch = preceding;
    for (const LinkPair& pair : pairs) {
        batch.push_back(SpeakerEditAction{SpeakerEditAction::LinkProfile{pair.speakerID, pair.profile.id}});
        batch.push_back(SpeakerEditAction{SpeakerEditAction::Rename{pair.speakerID, pair.profile.displayName}});
    }
    return batch;
}

// Person id to the name the batch gives; the first pair of an id wins.
std::map<std::string, std::string> linkingNames(const std::vector<LinkPair>& pairs) {
    std::map<std::string, std::string> names;
    for (const LinkPair& pair : pairs) names.emplace(pair.profile.id, pair.profile.displayName);
    return names;
}

std::set<std::string> linkingKeys(const std::map<std::string, std::string>& names) {
    std::set<std::string> keys;
    for (const auto& entry : names) keys.insert(entry.first);
    return keys;
}

// A batch that changes nothing on the view: nothing is appended, but under
// the speaker lock the meeting must still show what the view showed, and the
// named people are claimed. The samples are to be refreshed.
SpeakerSessionSnapshot linkingInPlace(const std::vector<SpeakerEditAction>& batch,
                                      const std::map<std::string, std::string>& names,
                                      const std::set<std::string>& created, const std::filesystem::path& session,
                                      const SpeakerProjection& view, const SpeakerProfileStore& store) {
    // The lock spans loading, comparing and claiming, so another edit that takes it cannot slip in
    // between the check and the claim.
    return SessionArchive::withSpeakerLock(session, SpeakerEditor::lockWait, [&] {
        std::optional<SpeakerSessionSnapshot> loaded;
        try {
            // Loaded afresh instead of relying on `view`, which was read before the lock was
            // taken.
            loaded = SpeakerSessionSnapshot::load(session, profileNames(store), recognitionAllowed(store));
        } catch (const AurenError& error) {
            // Labels that no longer load as a run mean the view is out of
            // date; nothing was written, so this is no saved-but-unfinished
            // edit.
            if (error.kind() != AurenError::Kind::incomplete) throw;
        }
        // The batch is tested again on the fresh labels: the run may be the same while a later
        // edit renamed or unlinked a speaker, and then the batch would no longer be without
        // effect. The order matters, as each test needs the value the one before established.
        if (!loaded || !loaded->projection || loaded->projection->runID != view.runID ||
            !SpeakerEditor::changesNothing(batch, *loaded->projection)) {
            log().notice("Refused a link made on an outdated view of run %{public}s", {view.runID});
            throw StaleSpeakerView();
        }
        // Comes after the check, so that an outdated view claims nobody.
        SpeakerEditor::claimPeople(names, created, &store, SpeakerEditor::batchTime());
        return std::move(*loaded);
    });
}

// The flag returned with the snapshot says whether samples need a refresh; it is true for a batch
// that changes nothing, and the editor's own answer otherwise.
std::pair<SpeakerSessionSnapshot, bool> linkingSave(const std::vector<SpeakerEditAction>& batch,
                                                    const std::map<std::string, std::string>& names,
                                                    const std::set<std::string>& created,
                                                    const std::filesystem::path& session,
                                                    const SpeakerProjection& view, const SpeakerProfileStore& store,
                                                    bool requireCompleteJournal) {
    // Judged on the caller's view only to choose the path; linkingInPlace repeats the test on the
    // current labels before it relies on it. `requireCompleteJournal` has no effect on this path.
    if (SpeakerEditor::changesNothing(batch, view)) {
        return {linkingInPlace(batch, names, created, session, view, store), true};
    }
    SpeakerEditor::SaveOptions options;
    options.profileNames = profileNames(store);
    options.profiles = &store;
    // Passes the people the batch names, together with those just created, so that the editor
    // handles them as part of the save; the other path calls claimPeople for this.
    options.requirePeople = names;
    options.createdHere = created;
    options.requireCompleteJournal = requireCompleteJournal;
    SpeakerEditResult result = SpeakerEditor::apply(batch, view, session, std::string(editSource()), true, options);
    return {std::move(result.snapshot), result.needsSampleRefresh};
}

}  // namespace

SpeakerSessionSnapshot linkPeople(const std::vector<LinkPair>& pairs, const std::set<std::string>& created,
                                  const std::filesystem::path& session, const SpeakerProjection& view,
                                  const std::set<std::string>& enroll, VoiceSampleExtractor* extractor,
                                  const SpeakerProfileStore& store, bool requireCompleteJournal,
                                  DeferredSamples* deferSamples, const std::vector<SpeakerEditAction>& preceding,
                                  std::stop_token stop) {
    const std::vector<SpeakerEditAction> batch = linkingBatch(pairs, preceding);
    const std::map<std::string, std::string> names = linkingNames(pairs);

    std::optional<std::pair<SpeakerSessionSnapshot, bool>> saved;
    try {
        saved = linkingSave(batch, names, created, session, view, store, requireCompleteJournal);
    } catch (const AurenError& error) {
        // The kind `incomplete` marks an edit that was saved but not finished. With any other kind
        // nothing was saved, so people created for this link are removed again and do not linger
        // without a meeting.
        if (error.kind() != AurenError::Kind::incomplete) {
            rollBack(created, store);
            throw;
        }
        // The meeting already refers to these people, so they must be kept although the call ends
        // in an exception.
        takeUp(created, names, store);
        if (!deferSamples) syncAfterSavedEdit(error, session, extractor, store, enroll, stop);
        deferSamples->setLinkedPeople(linkingKeys(names));
        throw;
    } catch (...) {
        // Errors of other types count as not saved too, so the created people are rolled back here
        // as well.
        rollBack(created, store);
        throw;
    }
    auto& [snapshot, refresh] = *saved;

    // From here on the link stands: nothing below rolls people back, whatever happens to the
    // samples.
    takeUp(created, names, store);
    // The caller takes over the sample work: the ids of the linked people are handed on, and
    // neither `enroll` nor the refresh flag is acted on here.
    if (deferSamples) {
        deferSamples->setLinkedPeople(linkingKeys(names));
        // `snapshot` is a name bound into `saved`, not a local object, so without the explicit
        // move the return would copy it.
        return std::move(snapshot);
    }
    // An empty `enroll` alone is no reason to stop, since the edit itself may have made existing
    // samples outdated.
    if (enroll.empty() && !refresh) return std::move(snapshot);
    try {
        syncSamples(session, extractor, store, enroll, {}, std::move(stop));
    } catch (const CancellationError&) {
        // A cancellation passes unchanged and is not reported as a failure to learn the voice; the
        // saved link stays.
        throw;
    } catch (...) {
        // Reported as `incomplete` because the edit is already saved, the same meaning that kind
        // has for errors from the save itself.
        throw AurenError::incomplete("The name was saved, but the voice could not be learned: " +
                                     errorDescription(std::current_exception()));
    }
    return std::move(snapshot);
}

SpeakerSessionSnapshot link(const std::filesystem::path& session, const std::string& speakerID, const ProfileTarget& to,
                            const SpeakerProjection& view, bool learnVoice, VoiceSampleExtractor* extractor,
                            const SpeakerProfileStore& store, DeferredSamples* deferSamples,
                            const std::vector<SpeakerEditAction>& preceding, std::stop_token stop) {
    // May create the person before anything is saved in the meeting. `created` is what lets
    // linkPeople undo that, so it stays empty for a person who already existed, who must not be
    // removed on failure.
    const auto [person, wasCreated] = resolve(to, store);
    const std::set<std::string> created = wasCreated ? std::set<std::string>{person.id} : std::set<std::string>{};
    // Learning is asked for by naming the person; with an empty set the samples are synced only if
    // the edit calls for a refresh.
    const std::set<std::string> enroll = learnVoice ? std::set<std::string>{person.id} : std::set<std::string>{};
    return linkPeople({LinkPair{speakerID, person}}, created, session, view, enroll, extractor, store, false,
                      deferSamples, preceding, std::move(stop));
}

}  // namespace auren::VoiceProfileService
