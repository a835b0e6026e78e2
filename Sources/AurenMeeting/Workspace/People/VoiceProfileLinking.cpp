/*
 * Ties the speakers of a meeting to known people and, when asked, learns their voices. link,
 * markSelf and confirmAll each settle which people are meant and end in linkPeople, which saves
 * one batch of edits against the view the caller saw and then refreshes the samples or leaves them
 * to deferSamples. People made for a link are in the store before the edits are saved, so the set
 * of created ids travels along: a failed save rolls them back, a saved one takes them up. reject
 * stands apart and saves a single edit.
 */
#include "AurenMeeting/Workspace/People/VoiceProfileLinking.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Model/SessionModel/StaleSpeakerView.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleSync.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren::VoiceProfileService {

namespace {

// The batch of a link: the caller's edits, then for each pair the link to
// the person and the person's name.
std::vector<SpeakerEditAction> linkingBatch(const std::vector<LinkPair>& pairs,
                                            const std::vector<SpeakerEditAction>& preceding) {
    // The caller's edits go first, so the links and names apply on top of them: one preceding edit
    // and two pairs give five actions.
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
                                      const std::map<std::string, std::string>& names, const LinkingRequest& request,
                                      const SpeakerProjection& view, const SpeakerProfileStore& store) {
    const std::set<std::string>& created = request.created;
    const std::filesystem::path& session = request.session;
    // Loading, checking and claiming happen inside one hold of the speaker lock, so another edit
    // that takes this lock cannot slip in between the check and the claim.
    return SessionArchive::withSpeakerLock(session, SpeakerEditor::lockWait, request.env, [&] {
        std::optional<SpeakerSessionSnapshot> loaded;
        try {
            loaded = SpeakerSessionSnapshot::load(session, profileNames(store), recognitionAllowed(store), request.env);
        } catch (const AurenError& error) {
            // Labels that no longer load as a run mean the view is out of
            // date; nothing was written, so this is no saved-but-unfinished
            // edit.
            if (error.kind() != AurenError::Kind::incomplete) throw;
        }
        // The view is refused when no speakers could be loaded, when the meeting now shows another
        // run, or when the batch would change something after all. An example of the last is a
        // speaker who was already Anna in the view but has been renamed since: returning success
        // would claim a link the meeting no longer has.
        if (!loaded || !loaded->projection || loaded->projection->runID != view.runID ||
            !SpeakerEditor::changesNothing(batch, *loaded->projection)) {
            log().notice("Refused a link made on an outdated view of run %{public}s", {view.runID});
            throw StaleSpeakerView();
        }
        SpeakerEditor::claimPeople(names, created, &store, SpeakerEditor::batchTime(request.env));
        return std::move(*loaded);
    });
}

std::pair<SpeakerSessionSnapshot, bool> linkingSave(const std::vector<SpeakerEditAction>& batch,
                                                    const std::map<std::string, std::string>& names,
                                                    const LinkingRequest& request, const SpeakerProjection& view,
                                                    const SpeakerProfileStore& store) {
    const std::set<std::string>& created = request.created;
    const std::filesystem::path& session = request.session;
    const bool requireCompleteJournal = request.requireCompleteJournal;
    if (SpeakerEditor::changesNothing(batch, view)) {
        // Nothing is appended, yet the flag is true, so repeating a link whose voice learning
        // failed the first time still reaches the sample step instead of ending as a no-op.
        return {linkingInPlace(batch, names, request, view, store), true};
    }
    SpeakerEditor::SaveOptions options{.env = request.env};
    options.profileNames = profileNames(store);
    options.profiles = &store;
    options.requirePeople = names;
    options.createdHere = created;
    options.requireCompleteJournal = requireCompleteJournal;
    SpeakerEditResult result = SpeakerEditor::apply(batch, view, session, std::string(editSource()), true, options);
    // The refresh flag comes from the editor here, since a batch can change the meeting without
    // touching what the samples depend on.
    return {std::move(result.snapshot), result.needsSampleRefresh};
}

// A link to a new person of the name the speaker's person already has is
// the retry of a link that went through (or was cut off after it was
// saved): it goes on with that person rather than making another of the name.
ProfileTarget linkingRetried(const ProfileTarget& to, const std::string& speakerID, const SpeakerProjection& view,
                             const SpeakerProfileStore& store) {
    if (to.kind != ProfileTarget::Kind::newPerson) return to;
    // Checked here, before resolve can put a person into the store, so a refused name leaves
    // nobody behind.
    requireValidName(to.value);
    const std::optional<std::string> name = cleanName(to.value);
    // A name of which nothing remains cannot match a person, so the target goes on unchanged and
    // is left to resolve.
    if (!name) return to;
    for (const ProjectedSpeaker& speaker : view.speakers) {
        // The id may belong to a speaker who has been merged into another in the view, so the
        // members are searched as well as the speaker's own id.
        const bool isIt = speaker.id == speakerID ||
                          std::find(speaker.memberIDs.begin(), speaker.memberIDs.end(), speakerID) !=
                              speaker.memberIDs.end();
        if (!isIt || !speaker.profileID) continue;
        for (const SpeakerProfile& person : store.load().profiles) {
            // Both id and name must match. Another person who is also called Anna does not count,
            // because two people may share a name; just the one this speaker is already linked to
            // shows that the link went through. The comparison is exact, so "anna" and "Anna"
            // differ.
            if (person.id == *speaker.profileID && person.displayName == *name) {
                return ProfileTarget::existing(person.id);
            }
        }
    }
    return to;
}

}  // namespace

// Expects the people in created to be in the store already. There are three outcomes: a save that
// fails rolls them back and passes the error on; a save that ends as incomplete keeps them, since
// the meeting names them by then; a full save takes them up and goes on to the samples.
SpeakerSessionSnapshot linkPeople(const LinkingRequest& request, const SpeakerProjection& view,
                                  VoiceSampleExtractor* extractor, const SpeakerProfileStore& store,
                                  DeferredSamples* deferSamples, std::stop_token stop) {
    const std::set<std::string>& created = request.created;
    const std::filesystem::path& session = request.session;
    const std::set<std::string>& enroll = request.enroll;
    const std::vector<SpeakerEditAction> batch = linkingBatch(request.pairs, request.preceding);
    const std::map<std::string, std::string> names = linkingNames(request.pairs);

    std::optional<std::pair<SpeakerSessionSnapshot, bool>> saved;
    // The try covers the save alone. Errors from the sample step further down must not reach these
    // handlers, because rolling back then would remove people the meeting already refers to.
    try {
        saved = linkingSave(batch, names, request, view, store);
    } catch (const AurenError& error) {
        // Any kind other than incomplete means that no edit was saved, so a person made for this
        // link would be left in the store without a meeting that uses them.
        if (error.kind() != AurenError::Kind::incomplete) {
            rollBack(created, store);
            throw;
        }
        // The edits stand although the call failed, so the created people are kept: removing them
        // would leave the meeting linked to ids that no longer exist.
        takeUp(created, names, store, request.env);
        if (!deferSamples) {
            syncAfterSavedEdit(error, {.session = session,
                                       .extractor = extractor,
                                       .store = store,
                                       .enroll = enroll,
                                       .stop = stop,
                                       .env = request.env});
        }
        deferSamples->setLinkedPeople(linkingKeys(names));
        throw;
    } catch (...) {
        // Errors of other types come here and are treated like a failed save.
        rollBack(created, store);
        throw;
    }
    // The bindings refer into saved and are not moved from implicitly, so the returns below use
    // std::move to avoid copying the snapshot.
    auto& [snapshot, refresh] = *saved;

    // Done before the sample work, so that a failure or a cancellation there finds the people
    // already settled.
    takeUp(created, names, store, request.env);
    if (deferSamples) {
        // With deferral the caller gets the linked ids and the samples are not touched here,
        // whatever enroll and refresh say.
        deferSamples->setLinkedPeople(linkingKeys(names));
        return std::move(snapshot);
    }
    // Nothing to learn and nothing to refresh, as with learning switched off and an edit that
    // leaves the samples valid.
    if (enroll.empty() && !refresh) return std::move(snapshot);
    try {
        syncSamples({.session = session,
                     .extractor = extractor,
                     .store = store,
                     .enroll = enroll,
                     .stop = std::move(stop),
                     .env = request.env});
    } catch (const CancellationError&) {
        // This handler has to come before the catch-all, which would otherwise report a stop asked
        // for by the user as a voice that could not be learned.
        throw;
    } catch (...) {
        // The edits are on disk by now, so the failure is reported as incomplete and nothing is
        // rolled back.
        throw AurenError::incomplete("The name was saved, but the voice could not be learned: " +
                                     errorDescription(std::current_exception()));
    }
    return std::move(snapshot);
}

namespace {

// Links one speaker to `person` (created by this batch when `wasCreated`),
// learning the person's voice when the context asks for it.
SpeakerSessionSnapshot linkOne(const LinkingContext& context, const std::string& speakerID,
                               const SpeakerProfile& person, bool wasCreated,
                               const std::vector<SpeakerEditAction>& preceding, std::stop_token stop) {
    // Stays empty for a person who existed before, which keeps a failed save from rolling back
    // somebody this link did not make.
    const std::set<std::string> created = wasCreated ? std::set<std::string>{person.id} : std::set<std::string>{};
    const std::set<std::string> enroll =
        context.learnVoice ? std::set<std::string>{person.id} : std::set<std::string>{};
    return linkPeople({.pairs = {LinkPair{speakerID, person}},
                       .created = created,
                       .session = context.session,
                       .enroll = enroll,
                       .preceding = preceding,
                       .env = context.env},
                      context.view, context.extractor, context.store, context.deferSamples, std::move(stop));
}

}  // namespace

SpeakerSessionSnapshot link(const LinkingContext& context, const std::string& speakerID, const ProfileTarget& to,
                            const std::vector<SpeakerEditAction>& preceding, std::stop_token stop) {
    const SpeakerProfileStore& store = context.store;
    // The retry check runs first because resolve may create a person: asking for a new "Anna"
    // twice for the same speaker turns the second request into a link to the existing Anna.
    const auto [person, wasCreated] = resolve(linkingRetried(to, speakerID, context.view, store), store, context.env);
    return linkOne(context, speakerID, person, wasCreated, preceding, std::move(stop));
}

SpeakerSessionSnapshot markSelf(const LinkingContext& context, const std::string& speakerID, std::stop_token stop,
                                const std::function<std::optional<std::string>()>& fullName) {
    // Looking for the person marked as self and adding one are parts of a single store update, so
    // the decision to create rests on the same data that is written.
    const auto [person, wasCreated] = context.store.update([&](SpeakerProfileDatabase& database) {
        const auto self = std::find_if(database.profiles.begin(), database.profiles.end(),
                                       [](const SpeakerProfile& profile) { return profile.isSelf; });
        if (self != database.profiles.end()) return std::pair<SpeakerProfile, bool>{*self, false};
        // The account name is asked for just when nobody is marked as self yet; an existing person
        // keeps their own name.
        const std::string name = accountName(fullName);
        SpeakerProfile created(newUUIDString(), name, SpeakerEditor::batchTime(context.env), std::nullopt, true, std::nullopt,
                               true, {}, true);
        // The copy goes into the database before the original is moved into the result. Swapping
        // the two would store an emptied profile.
        database.profiles.push_back(created);
        return std::pair<SpeakerProfile, bool>{std::move(created), true};
    });
    if (wasCreated) log().notice("Created the person who is you");
    return linkOne(context, speakerID, person, wasCreated, {}, std::move(stop));
}

SpeakerSessionSnapshot confirmAll(const LinkingContext& context,
                                  const std::optional<std::map<std::string, std::string>>& suggestions,
                                  std::stop_token stop) {
    const std::filesystem::path& session = context.session;
    const SpeakerProjection& view = context.view;
    VoiceSampleExtractor* const extractor = context.extractor;
    const SpeakerProfileStore& store = context.store;
    DeferredSamples* const deferSamples = context.deferSamples;
    const bool learnVoices = context.learnVoice;
    // Fails early, before people are looked up. The same demand goes along as
    // requireCompleteJournal below, because this read is separate from the save and the journal
    // may change in between.
    if (!SessionSpeakerStore::readEdits(session, context.env).isComplete()) {
        throw AurenError::unavailable(std::string(incompleteEdits));
    }
    const SpeakerProfileDatabase database = store.load();
    std::vector<LinkPair> pairs;
    for (const ProjectedSpeaker& speaker : view.speakers) {
        std::optional<std::string> suggested;
        // A given map replaces the view's suggestions entirely: a speaker missing from it is
        // skipped even if the view suggests someone, and an empty map ends in the error below.
        if (suggestions) {
            const auto entry = suggestions->find(speaker.id);
            if (entry != suggestions->end()) suggested = entry->second;
        } else if (speaker.suggestion) {
            suggested = speaker.suggestion->profileID;
        }
        if (!suggested) continue;
        const auto person = std::find_if(database.profiles.begin(), database.profiles.end(),
                                         [&](const SpeakerProfile& profile) { return profile.id == *suggested; });
        // A suggestion for a person who has left the store is passed over: with three suggestions
        // and one such person, two links are made.
        if (person != database.profiles.end()) pairs.push_back(LinkPair{speaker.id, *person});
    }
    if (pairs.empty()) throw AurenError::invalidInput("There are no suggested names to confirm.");
    std::set<std::string> enroll;
    if (learnVoices) {
        // As a set, enroll holds a person once even when two speakers are confirmed as the same
        // one.
        for (const LinkPair& pair : pairs) enroll.insert(pair.profile.id);
    }
    // created is left empty because every person here came from the store, so a failed save has
    // nobody to roll back.
    return linkPeople({.pairs = std::move(pairs),
                       .session = session,
                       .enroll = std::move(enroll),
                       .requireCompleteJournal = true,
                       .env = context.env},
                      view, extractor, store, deferSamples, std::move(stop));
}

// Saves one rejection through the editor, without creating people or syncing samples here. An
// empty result means the view already showed it and no edit was made, which lets the caller keep
// its present snapshot.
std::optional<SpeakerSessionSnapshot> reject(const std::filesystem::path& session, const std::string& speakerID,
                                             const std::string& profileID, const SpeakerProjection& view,
                                             const SpeakerProfileStore& store, const SystemEnv& env) {
    SpeakerEditor::SaveOptions options{.env = env};
    options.profileNames = profileNames(store);
    options.profiles = &store;
    std::optional<SpeakerEditResult> result = SpeakerEditor::applyUnlessUnchanged(
        {SpeakerEditAction{SpeakerEditAction::RejectProfile{speakerID, profileID}}}, view, session,
        std::string(editSource()), true, options);
    if (!result) return std::nullopt;
    return std::move(result->snapshot);
}

}  // namespace auren::VoiceProfileService
