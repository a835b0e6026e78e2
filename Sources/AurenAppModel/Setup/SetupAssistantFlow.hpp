#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "AurenAppModel/Setup/SetupAssistantEffect.hpp"
#include "AurenAppModel/Setup/SetupAssistantEnable.hpp"
#include "AurenAppModel/Setup/SetupAssistantFacts.hpp"
#include "AurenAppModel/Setup/SetupAssistantItem.hpp"
#include "AurenAppModel/Setup/SetupAssistantLaunch.hpp"

namespace auren {

// The page the setup assistant shows.
enum class SetupAssistantStep { welcome, basics, accessibility, reopen, finish };

// Where the user is in the setup assistant and what was asked on the way: a
// plain value that the pure steps below move. A fresh run is on the welcome
// page with meetings wanted and nothing else set.
struct SetupAssistantFlow {
    SetupAssistantStep step = SetupAssistantStep::welcome;
    bool setUpMeetings = true;
    bool continuedWithoutMicrophone = false;
    bool continuedWithoutAccessibility = false;
    bool requestedSystemAudio = false;
    bool requestedInputMonitoring = false;
    // Leaving the basics page started the downloads: the pages show their
    // progress.
    bool startedInstalls = false;

    bool operator==(const SetupAssistantFlow&) const = default;

    // The user's settings the assistant keeps.
    static constexpr std::string_view doneKey = "setupAssistantDone";
    static constexpr std::string_view awaitingReopenCheckKey = "setupAssistantAwaitingReopenCheck";
    static constexpr std::string_view enableAfterSpeechModelKey = "setupAssistantEnableAfterSpeechModel";
    static constexpr std::string_view speakerModelsPendingKey = "setupAssistantSpeakerModelsPending";

    // What the launch decision reads.
    struct LaunchState {
        std::optional<bool> done;  // the stored done flag; absent when unset or not a Boolean
        bool awaitingReopenCheck = false;
        bool dictationEnabled = false;
        bool microphoneGranted = false;
        bool accessibility = false;
        // The two permissions are the user's own grants. Where the system
        // counts them as granted without asking (a microphone is there, the
        // display takes synthetic input), they tell nothing about whether
        // the user set dictation up.
        bool permissionsAreGrants = true;
    };
    // `verify` while the check after the reopen is awaited; for a user who
    // never went through the assistant `markDone` when dictation is on or
    // both permissions are granted by the user, else `assistant`; `normal`
    // once done, `assistant` for a run left unfinished.
    static SetupAssistantLaunch launch(const LaunchState& state);

    // What an earlier run left pending at launch.
    struct ResumeState {
        bool enableAfterSpeechModel = false;
        bool speakerModelsPending = false;
        bool dictationEnabled = false;
    };
    // The installs to start again at launch, in order: the speech model while
    // dictation waits for it and is off, then the speaker models when they
    // are pending.
    static std::vector<SetupAssistantEffect> resumeAtLaunch(const ResumeState& state);

    // From the welcome page to the basics page; any other page stays.
    void start();

    // Next (`without` false) or Continue Without (`without` true) on the
    // current page: moves on when the page allows it and returns the installs
    // to start. Leaving the basics page starts the speech model's install
    // unless it is installed, unsupported, downloading or installing, and the
    // speaker models' when meetings are wanted and they are neither verified
    // nor installing. After Accessibility comes the reopen page only when a
    // reopen has something to offer (`needsReopen`).
    std::vector<SetupAssistantEffect> next(const SetupAssistantFacts& facts, bool without);

    // One page back; the finish page goes back past the reopen page when it
    // has nothing to offer.
    void back(const SetupAssistantFacts& facts);

    // A reopen has something to offer: a permission that takes effect only
    // after it was requested, meetings are wanted without the computer's
    // audio, or the hold-to-talk key needs Input Monitoring that is missing.
    bool needsReopen(const SetupAssistantFacts& facts) const;

    // Whether, and when, dictation can be switched on at the finish.
    SetupAssistantEnable enable(const SetupAssistantFacts& facts) const;

    // The closing checklist, in order: microphone, Accessibility, Input
    // Monitoring (only when the key needs it or it was requested), speech
    // model (its detail names `language`), speaker models, system audio,
    // dictation (its detail names `shortcut` when dictation is on). `verify`
    // is the check after the reopen: nothing waits for the reopen any more.
    std::vector<SetupAssistantItem> checklist(const SetupAssistantFacts& facts, bool verify, std::string_view language,
                                              std::string_view shortcut) const;

    // The command that opens the app again once this process has ended: a
    // shell that checks every 0.2 s whether process `waitingFor` still lives,
    // then replaces itself with the program at `appPath` (the Murmel
    // executable). Both values reach the script as its positional
    // parameters, never as script text.
    struct Command {
        std::string executable;
        std::vector<std::string> arguments;
        bool operator==(const Command&) const = default;
    };
    static Command reopenCommand(pid_t waitingFor, const std::string& appPath);
};

}  // namespace auren
