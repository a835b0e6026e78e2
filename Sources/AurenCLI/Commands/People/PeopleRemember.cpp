/*
 * Changes the Remember voices setting or shows it. Parsing turns the typed word into a Setting,
 * validate refuses --forget with anything but off, and run then takes one branch for each setting.
 * The database is loaded once before the switch, so the counts printed for status and for kept
 * samples describe the state before any change.
 */
#include "AurenCLI/Commands/People/PeopleRemember.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "AurenCLI/Commands/People/PeopleCommand.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenMeeting/Workspace/People/PeopleManagement.hpp"

namespace auren {

void PeopleRemember::configure(CLI::App& app) {
    setDiscussion(app,
                  "On for new installs; an existing setting is kept. On: linking a speaker with --learn-voice learns "
                  "that person's voice, and later meetings suggest people whose voices match. Off: no voice is "
                  "learned or compared; names are still kept. off --forget also forgets every voice sample and every "
                  "meeting's voice data.");
    std::vector<std::string> values;
    // The accepted words come from the same enumCases table that fromRawValue reads, so a new
    // setting needs its word added only there.
    for (const auto& entry : allCases<Setting>()) values.emplace_back(entry.rawValue);
    app.add_option_function<std::string>(
           "setting", [this](const std::string& raw) { setting_ = *fromRawValue<Setting>(raw); }, "on, off, or status.")
        ->required()
        ->check(CLI::IsMember(values))
        ->type_name("<setting>");
    app.add_flag("--forget", forget_, "With off: also forget every voice sample and every meeting's voice data.");
}

void PeopleRemember::validate() {
    if (forget_ && setting_ != Setting::off) throw ValidationError("--forget goes with off.");
}

void PeopleRemember::run() {
    const SpeakerProfileStore store = PeopleCommand::store();
    const SpeakerProfileDatabase before = store.load();
    const auto samples = static_cast<std::int64_t>(before.sampleCount());
    const auto meetings = static_cast<std::int64_t>(before.sampleSessionIDs().size());
    const std::filesystem::path sessions = AurenPaths::sessions();

    switch (setting_) {
        case Setting::on:
            // The second argument is the forget choice, which is false here because validate
            // allows --forget only with off.
            VoiceProfileService::setRemember(true, false, store, sessions, SystemEnv::host());
            Console::out(
                "Remember voices: on. A voice is learned only when you link a speaker with --learn-voice; only "
                "remember people who agreed to it.");
            return;
        case Setting::off: {
            std::int64_t forgotten = 0;
            // The count is handed out through the captured reference, as runChange is given a
            // function without a result. It is printed only with --forget.
            PeopleCommand::runChange(
                [&] { forgotten = VoiceProfileService::setRemember(false, forget_, store, sessions, SystemEnv::host()); });
            Console::out("Remember voices: off.");
            PeopleCommand::noteCalibrationReset(before, store);
            // With --forget the number is what the service reports as forgotten; without it, the
            // number is the sample count loaded before the change. If there were no samples,
            // nothing more is said.
            if (forget_) {
                Console::out("Forgot " + PeopleCommand::counted(forgotten, "voice sample", "voice samples") +
                             " and the voice data of every meeting in " + sessions.string() + ". Names are kept.");
            } else if (samples > 0) {
                Console::err("Kept " + PeopleCommand::counted(samples, "voice sample", "voice samples") + " from " +
                             PeopleCommand::counted(meetings, "meeting", "meetings") +
                             "; forget them with murmel people forget --all --yes.");
            }
            return;
        }
        case Setting::status: {
            std::int64_t people = 0;
            // Only people with a sample count here: three people with 2, 0 and 1 samples give "3
            // voice samples of 2 people".
            for (const SpeakerProfile& person : before.profiles) people += person.samples.empty() ? 0 : 1;
            Console::out(std::string("Remember voices: ") + (before.rememberVoices ? "on" : "off") + " (" +
                         PeopleCommand::counted(samples, "voice sample", "voice samples") + " of " +
                         PeopleCommand::counted(people, "person", "people") + " from " +
                         PeopleCommand::counted(meetings, "meeting", "meetings") + ")");
            return;
        }
    }
}

}  // namespace auren
