#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenMeeting/Workspace/People/ProfileTarget.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

// What every `people` command shares (and `speakers link` and `reject`):
// the people store of the support folder, a typed person or link target
// resolved, the meeting of a forget, a person's voice samples described,
// and the note shown when a change reset the calibration.
namespace auren::PeopleCommand {

// A fresh store on the support folder's Speakers folder; nothing is cached
// between runs.
SpeakerProfileStore store();

// The stored ID of the person `text` names, white space and line breaks at
// its ends ignored: a person whose ID equals it ignoring case (the first in
// stored order), else the one person whose name has its comparison key.
// invalidInput "Name a person." for a blank text (the store is not read),
// "<n> people are named <name>; use an ID: <IDs>." and "There is no person
// <text>; list people with murmel people list, or use new:NAME to create
// one."; the store's read errors pass through.
std::string profileID(std::string_view text, const SpeakerProfileStore& store);

// A link target: "new:NAME" (the prefix in any case) names a new person by
// the cleaned NAME (invalidInput "Give the new person's name: new:NAME."
// when nothing remains); anything else an existing person (profileID).
ProfileTarget target(std::string_view text, const SpeakerProfileStore& store);

// The meeting of a forget: its session ID and, when it can be read, its
// current name.
struct Meeting {
    std::string sessionID;
    std::optional<std::string> name;

    bool operator==(const Meeting&) const = default;
};

// A UUID (in either case) is the session ID, upper-case, whether or not its
// meeting still exists in the sessions folder; any other text is a path
// found by the session locator, whose errors pass through, as do those of
// reading its manifest.
Meeting session(std::string_view text);

// "no voice samples", or "<n> sample[s] (<mm:ss> of speech; room <r>,
// call <c>[; weak|; <w> weak])" (each condition only when it counts).
std::string samplesText(const SpeakerProfile& person);

// After a change: on standard error, the calibration-reset note when the
// change from `before` to the store as read now reset a saved calibration.
// Never fails: a store that cannot be read gives no note.
void noteCalibrationReset(const std::optional<SpeakerProfileDatabase>& before, const SpeakerProfileStore& store);

// The database as it is now, or nothing when it cannot be read.
std::optional<SpeakerProfileDatabase> loadedOrNone(const SpeakerProfileStore& store);

// "<count> <singular>" or "<count> <plural>", the singular exactly for 1.
std::string counted(std::int64_t count, std::string_view singular, std::string_view plural);

// Runs `body` and turns an `incomplete` error (the store changed, something
// after it did not) into "Error: <sentence>" on standard error and the
// partly-done status 3 (ExitCode), since running it again would not do the
// same; every other error propagates (status 1).
void runChange(const std::function<void()>& body);

}  // namespace auren::PeopleCommand
