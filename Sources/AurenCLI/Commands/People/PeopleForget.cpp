/*
 * Removes voice samples in one of several scopes: a person, one sample of a person, a meeting, or
 * everything. Validation settles the scope, and the run loads a snapshot of the database that
 * later serves for looking up the person, for wording the outcome and for noticing a reset
 * calibration. An unconfirmed request for a person is checked against that snapshot before it is
 * turned down. The change runs inside the shared wrapper, which gives a partly completed one its
 * own exit status.
 */
#include "AurenCLI/Commands/People/PeopleForget.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "AurenCLI/Commands/People/PeopleCommand.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenMeeting/Workspace/People/VoiceForgetting.hpp"

namespace auren {

namespace {

std::string voiceSamples(std::int64_t count) { return PeopleCommand::counted(count, "voice sample", "voice samples"); }

// An argument or option that takes one value; absent unless given.
CLI::Option* optionalText(CLI::App& app, const std::string& name, std::optional<std::string>& target,
                          const std::string& help, const std::string& typeName) {
    // The callback keeps a reference to the target, which therefore has to outlive the parsing;
    // the callers here pass members of the command.
    return app.add_option_function<std::string>(name, [&target](const std::string& value) { target = value; }, help)
        ->type_name(typeName);
}

}  // namespace

void PeopleForget::configure(CLI::App& app) {
    setDiscussion(app,
                  "forget <person> removes the person and their voice samples; meetings keep the name they were "
                  "given. forget <person> --sample ID removes one sample. forget --session <session> removes the "
                  "samples learned from that meeting (the meeting may already be deleted; give its session ID). "
                  "forget --all removes every sample and every meeting's voice data; names stay. Meetings are cleaned "
                  "in the sessions folder only (AUREN_DATA_DIR, or ~/.local/share/Auren/Sessions), not in sessions "
                  "created elsewhere with --directory. Forgetting cannot be undone.");
    optionalText(app, "person", person_, "The person (an ID or a name).", "<person>");
    optionalText(app, "--sample", sample_, "Forget only this voice sample of the person.",
                                   "<sample>");
    optionalText(app, "--session", session_,
                                   "Forget the voice samples learned from this meeting (a path or a session ID).",
                                   "<session>");
    app.add_flag("--all", all_, "Forget every voice sample and every meeting's voice data.");
    app.add_flag("--yes", yes_, "Confirm; forgetting cannot be undone.");
}

void PeopleForget::validate() {
    // Counting the scopes catches both mistakes at once: none given makes 0, and a person together
    // with --all makes 2.
    const int scopes = (person_ ? 1 : 0) + (session_ ? 1 : 0) + (all_ ? 1 : 0);
    if (scopes != 1) throw ValidationError("Give a person, --session, or --all (one of them).");
    // Needed on top of the count, since --sample with --session has exactly one scope and would
    // pass the check above.
    if (sample_ && !person_) throw ValidationError("--sample goes with a person.");
    // A person (and a sample) is looked up first, in run: a name nobody has
    // is said before the confirmation is asked for.
    if (!yes_ && !person_) throw ValidationError(confirmMessage);
}

// Returns a reference into the caller's snapshot, so that snapshot must outlive the result. The
// checks run in order: the person must exist, then a given sample must belong to that person.
const SpeakerProfile& PeopleForget::person(const SpeakerProfileDatabase& before,
                                           const SpeakerProfileStore& store) const {
    // This reads the store again, so it may find someone added after the snapshot was taken; the
    // search below then fails and ends in an error.
    const std::string profileID = PeopleCommand::profileID(*person_, store);
    const auto person = std::find_if(before.profiles.begin(), before.profiles.end(),
                                     [&](const SpeakerProfile& candidate) { return candidate.id == profileID; });
    if (person == before.profiles.end()) throw AurenError::invalidInput("There is no person " + *person_ + ".");
    if (sample_) {
        // Sample IDs are compared exactly, unlike the IDs of people, which ignore case.
        const bool held = std::any_of(person->samples.begin(), person->samples.end(),
                                      [&](const VoiceprintSample& sample) { return sample.id == *sample_; });
        if (!held) throw AurenError::invalidInput(person->displayName + " has no voice sample " + *sample_ + ".");
    }
    return *person;
}

// Carries out the one scope that validation let through and returns the sentence to print. The
// person comes last, as the case left when neither --all nor --session is given.
std::string PeopleForget::forget(const SpeakerProfileDatabase& before) const {
    const SpeakerProfileStore store = PeopleCommand::store();
    const std::filesystem::path sessions = AurenPaths::sessions();
    if (all_) {
        const std::int64_t forgotten = VoiceProfileService::forgetAll(store, sessions, SystemEnv::host());
        return "Forgot " + voiceSamples(forgotten) + " and the voice data of every meeting in " + sessions.string() +
               ". Names are kept.";
    }
    if (session_) {
        // Resolved before anything is removed, so a path that leads to no meeting ends the command
        // with the store unchanged. If the meeting has no readable name, the sentence uses its
        // session ID.
        const PeopleCommand::Meeting meeting = PeopleCommand::session(*session_);
        const std::int64_t forgotten = VoiceProfileService::forgetMeeting(meeting.sessionID, store, SystemEnv::host());
        return "Forgot " + voiceSamples(forgotten) + " learned from " + meeting.name.value_or(meeting.sessionID) + ".";
    }
    // Taken from the snapshot and not from the store, so the name and ID are still there for the
    // sentence after the person has been removed.
    const SpeakerProfile& chosen = person(before, store);
    // The lookup above has already confirmed that this sample belongs to the chosen person, so an
    // ID held by someone else does not get this far.
    if (sample_) {
        VoiceProfileService::forgetSample(*sample_, store, sessions, SystemEnv::host());
        return "Forgot one voice sample of " + chosen.displayName + ".";
    }
    const std::int64_t forgotten = VoiceProfileService::forgetPerson(chosen.id, store, sessions, SystemEnv::host());
    return "Forgot " + chosen.displayName + " and " + voiceSamples(forgotten) + ". Meetings keep the name.";
}

void PeopleForget::run() {
    const SpeakerProfileStore store = PeopleCommand::store();
    // Loaded before any change, as the note about a reset calibration compares this copy with the
    // store afterwards.
    const SpeakerProfileDatabase before = store.load();
    if (!yes_) {
        // Only a person is left unconfirmed by validate: it must exist first.
        (void)person(before, store);
        // Thrown only once the lookup has succeeded, so a mistyped name is reported as such and
        // not as a missing confirmation.
        throw ValidationError(confirmMessage);
    }
    // The snapshot is captured by reference, which holds because the wrapper calls the body before
    // it returns.
    PeopleCommand::runChange([&] {
        std::string outcome;
        try {
            outcome = forget(before);
        } catch (...) {
            // Whatever was changed before the failure may have reset the
            // calibration; the note comes before the error's sentence.
            PeopleCommand::noteCalibrationReset(before, store);
            // Passes the error on to the wrapper, which decides between the partly-done status and
            // an ordinary failure.
            throw;
        }
        // On success the outcome comes first and the note second, the reverse of the failing path,
        // where the note precedes the error.
        Console::out(outcome);
        PeopleCommand::noteCalibrationReset(before, store);
    });
}

}  // namespace auren
