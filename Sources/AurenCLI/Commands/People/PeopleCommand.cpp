/*
 * Turns what is typed on the command line into stored people, link targets and meetings, and gives
 * the people commands their shared wording and error handling. A typed person is matched by ID
 * first and by name second, and a link target takes the same path unless it asks for a new person.
 * Helpers that tolerate unreadable data still let a cancellation through, so an interrupted
 * command stops instead of carrying on with less. A change is meant to run inside the wrapper at
 * the end, which gives a partly completed one its own exit status.
 */
#include "AurenCLI/Commands/People/PeopleCommand.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

#include <exception>
#include <vector>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Workspace/People/PeopleManagement.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::PeopleCommand {

namespace {

// Folding both sides lets an ID be typed in either case; callers go on with the stored spelling,
// not the typed one.
bool sameID(std::string_view a, std::string_view b) { return Unicode::caseFolded(a) == Unicode::caseFolded(b); }

// Whether the text starts with "new:" in any case. Only the ASCII letters
// lower-case to n, e and w, so the first four bytes decide.
bool hasNewPrefix(std::string_view text) {
    // A shorter text cannot hold the prefix, and "new:" itself passes with an empty name, which
    // target then rejects.
    if (text.size() < 4) return false;
    std::string prefix(text.substr(0, 4));
    for (char& c : prefix) {
        // Plain ASCII arithmetic keeps the result independent of the locale: 'N' becomes 'n',
        // while the colon and bytes outside A to Z stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return prefix == "new:";
}

// The meeting's current name, from its manifest and meeting record.
std::string meetingName(const std::filesystem::path& folder, const SessionManifest& manifest) {
    std::optional<MeetingInfo> meeting;
    try {
        meeting = SessionFiles::meetingInfo(folder, manifest, SystemEnv::host());
    } catch (const CancellationError&) {
        // Caught ahead of the general handler, which would otherwise treat a cancellation as a
        // missing record and carry on.
        throw;
    } catch (const std::exception&) {
        // No usable meeting record: the manifest names the meeting.
    }
    return MeetingNaming::name(manifest.name, meeting);
}

}  // namespace

SpeakerProfileStore store() { return SpeakerProfileStore(AurenPaths::speakerProfiles(), SystemEnv::host()); }

// Both passes work on one loaded copy of the database, so the ID match and the name match see the
// same people.
std::string profileID(std::string_view text, const SpeakerProfileStore& store) {
    const std::string trimmed = Unicode::trimmedWhitespace(text);
    if (trimmed.empty()) throw AurenError::invalidInput("Name a person.");
    const SpeakerProfileDatabase database = store.load();

    // IDs go first, so a person whose name happens to look like another person's ID cannot take
    // that ID's place.
    for (const SpeakerProfile& person : database.profiles) {
        if (sameID(person.id, trimmed)) return person.id;
    }

    // The name is cleaned before it is compared; if cleaning leaves nothing, the trimmed text is
    // used as it is.
    const std::string name = cleanName(trimmed).value_or(trimmed);
    std::vector<std::string> candidates;
    // A text without a comparison key matches nobody. Without this check, two absent keys would
    // compare equal and people without a key would all become candidates.
    if (const std::optional<std::string> key = Unicode::nameKey(name)) {
        for (const SpeakerProfile& person : database.profiles) {
            if (Unicode::nameKey(person.displayName) == key) candidates.push_back(person.id);
        }
    }
    if (candidates.size() == 1) return candidates.front();
    // Two or more matches are never decided by order, since a change could then hit the wrong
    // person; the message lists each candidate's ID to choose from.
    if (candidates.size() > 1) {
        throw AurenError::invalidInput(std::to_string(candidates.size()) + " people are named " + name +
                                       "; use an ID: " + joined(candidates, ", ") + ".");
    }
    throw AurenError::invalidInput("There is no person " + trimmed +
                                   "; list people with murmel people list, or use new:NAME to create one.");
}

ProfileTarget target(std::string_view text, const SpeakerProfileStore& store) {
    const std::string trimmed = Unicode::trimmedWhitespace(text);
    if (hasNewPrefix(trimmed)) {
        // The prefix is four ASCII bytes, so cutting there cannot split a character: "NEW: Ann"
        // passes " Ann" on to the cleaning.
        const std::optional<std::string> name = cleanName(trimmed.substr(4));
        if (!name) throw AurenError::invalidInput("Give the new person's name: new:NAME.");
        return ProfileTarget::newPerson(*name);
    }
    return ProfileTarget::existing(profileID(trimmed, store));
}

Meeting session(std::string_view text) {
    const std::string trimmed = Unicode::trimmedWhitespace(text);
    const std::filesystem::path root = AurenPaths::sessions();
    if (const std::optional<UUID> id = UUID::parse(trimmed)) {
        // The name starts out absent and is filled in only if the manifest can be read, so samples
        // learned from a deleted meeting can still be forgotten by its ID.
        Meeting meeting{id->uuidString(), std::nullopt};
        const std::filesystem::path folder = SessionPaths::folder(meeting.sessionID, root);
        try {
            const SessionManifest manifest = SessionArchive::readManifest(folder, SystemEnv::host());
            meeting.name = meetingName(folder, manifest);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception&) {
            // Gone or unreadable: the meeting is named by its ID.
        }
        return meeting;
    }
    // A path has no ID of its own to fall back on: the session ID comes from the manifest, so a
    // failed read has to end the command here.
    const std::filesystem::path folder = SessionLocator::resolve(trimmed, root);
    const SessionManifest manifest = SessionArchive::readManifest(folder, SystemEnv::host());
    return Meeting{manifest.id, meetingName(folder, manifest)};
}

// For example, three samples, two from a room and one from a call, with one of them weak, read "3
// samples (<duration> of speech; room 2, call 1; 1 weak)".
std::string samplesText(const SpeakerProfile& person) {
    if (person.samples.empty()) return "no voice samples";
    double seconds = 0;
    std::int64_t room = 0;
    std::int64_t call = 0;
    std::int64_t weak = 0;
    for (const VoiceprintSample& sample : person.samples) {
        seconds += sample.speechSeconds;
        if (sample.condition == RecordingCondition::room) ++room;
        if (sample.condition == RecordingCondition::call) ++call;
        if (sample.weak) ++weak;
    }
    std::vector<std::string> conditions;
    if (room > 0) conditions.push_back("room " + std::to_string(room));
    if (call > 0) conditions.push_back("call " + std::to_string(call));
    const auto count = static_cast<std::int64_t>(person.samples.size());
    std::string text = counted(count, "sample", "samples") + " (" + TimeFormat::duration(seconds) + " of speech; " +
                       joined(conditions, ", ");
    // When all samples are weak the number is dropped, as it would repeat the count at the front;
    // this also covers a single weak sample.
    if (weak == count) {
        text += "; weak";
    } else if (weak > 0) {
        text += "; " + std::to_string(weak) + " weak";
    }
    return text + ")";
}

std::optional<SpeakerProfileDatabase> loadedOrNone(const SpeakerProfileStore& store) {
    try {
        return store.load();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void noteCalibrationReset(const std::optional<SpeakerProfileDatabase>& before, const SpeakerProfileStore& store) {
    // Read afresh, because the note depends on comparing the store after the change with the copy
    // taken before it.
    const std::optional<SpeakerProfileDatabase> after = loadedOrNone(store);
    if (const auto note = VoiceProfileService::calibrationResetNote(before, after)) Console::err(*note);
}

std::string counted(std::int64_t count, std::string_view singular, std::string_view plural) {
    // Zero takes the plural, as in "0 samples".
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

void runChange(const std::function<void()>& body) {
    try {
        body();
    } catch (const AurenError& error) {
        // The bare throw passes on the same exception object, so the caller sees the original
        // error kind and message.
        if (error.kind() != AurenError::Kind::incomplete) throw;
        // The store has changed: not "nothing done", so not 1.
        Console::err(std::string("Error: ") + error.what());
        // The sentence is already printed at this point, so what leaves here carries just the
        // status.
        throw ExitCode(ExitStatus::partial);
    }
}

}  // namespace auren::PeopleCommand
