/*
 * Makes the command flow for one meeting on first use and keeps it in the meeting state. The flow
 * gets closures instead of the objects themselves: each looks up the delegate weakly and then
 * reads the meeting side's current controller, runner or review links. A part that is set or
 * replaced later is therefore picked up at the next call, and a missing one gives a neutral answer
 * such as null, false or no task.
 */
#include <memory>
#include <optional>
#include <string>

#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MeetingCommands/MeetingCommands.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/People/VoiceForgetting.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

// The delegate's side of the tool's commands for one meeting: the command
// flow made over the meeting side's controller, launcher and runner, and
// the Meetings pane's `perform` that leads to it.
namespace auren {

namespace {

// Calls `step` on the delegate while it lives; `otherwise` else.
template <class Answer, class Step>
Answer commandsWeakly(const std::weak_ptr<AurenAppDelegate>& weak, Answer otherwise, Step step) {
    // The locked pointer is held until `step` returns, so the delegate cannot end in the middle of
    // it.
    const std::shared_ptr<AurenAppDelegate> self = weak.lock();
    return self ? step(*self) : otherwise;
}

}  // namespace

// Returns the same object on every call once it is made. The reference is good only as long as
// `state.meetingCommands` holds that object.
MeetingCommands& AurenAppDelegate::meetingCommands() {
    MeetingAppState& state = meetings();
    if (state.meetingCommands) return *state.meetingCommands;
    const std::weak_ptr<AurenAppDelegate> weakSelf = weak();
    // Worked out now and captured by value, so voice samples can be forgotten even when the
    // delegate is gone.
    const std::filesystem::path speakers = parts_.supportFolder / "Speakers";
    MeetingCommandParts commandParts{
        .main = parts_.main,
        .uses = [weakSelf]() -> SessionUses* {
            return commandsWeakly<SessionUses*>(weakSelf, nullptr, [](AurenAppDelegate& self) -> SessionUses* {
                // Points into the controller and does not own it, so it should be asked for at
                // each use and not kept past the controller's life.
                return self.meetings().controller ? &self.meetings().controller->uses() : nullptr;
            });
        },
        .toolAvailable =
            [weakSelf] {
                // The tool counts as available as soon as the meeting side has its maintenance
                // part.
                return commandsWeakly(weakSelf, false,
                                      [](AurenAppDelegate& self) { return self.meetings().maintenance != nullptr; });
            },
        .commands =
            [weakSelf] {
                return commandsWeakly(weakSelf, std::shared_ptr<CommandRunner>(),
                                      [](AurenAppDelegate& self) { return self.meetings().commands; });
            },
        .labellingCommandEnded =
            [weakSelf](const std::filesystem::path& folder, std::int32_t code) {
                return commandsWeakly(weakSelf, std::optional<LaunchedTask<bool>>(),
                                      [&](AurenAppDelegate& self) -> std::optional<LaunchedTask<bool>> {
                                          const std::shared_ptr<MeetingController>& controller =
                                              self.meetings().controller;
                                          // No controller gives no task, the same answer as no
                                          // delegate, so the caller has nothing to wait for.
                                          if (!controller) return std::nullopt;
                                          return controller->labels().labellingCommandEnded(folder, code);
                                      });
            },
        .reviewsLetGo =
            [weakSelf](const std::string& sessionID, const ReviewMaintenance::Hold& hold, std::function<void()> done) {
                const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
                const std::shared_ptr<MeetingReviewLinks> links = self ? self->meetings().reviewLinks : nullptr;
                // `done` is still called when there are no reviews to let go; without that, a
                // caller waiting for it would never go on.
                if (!links || !links->reviewsLetGo) return done();
                links->reviewsLetGo(sessionID, hold, std::move(done));
            },
        .reviewsTakeBack =
            [weakSelf](const std::string& sessionID, const ReviewMaintenance::Hold& hold) {
                const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
                const std::shared_ptr<MeetingReviewLinks> links = self ? self->meetings().reviewLinks : nullptr;
                // Unlike letting go, taking back has no callback, so missing links need no answer.
                if (links && links->reviewsTakeBack) links->reviewsTakeBack(sessionID, hold);
            },
        .refreshList =
            [weakSelf] {
                const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
                if (!self || !self->mainWindow()) return;
                // The cast gives null both for a pane that is not there and for one of another
                // type, and the refresh is then skipped.
                if (auto* pane =
                        dynamic_cast<MeetingsPane*>(self->mainWindow()->existingController(MainSection::meetings))) {
                    pane->refresh();
                }
            },
        .rebuildMenu =
            [weakSelf] {
                if (const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock()) self->rebuildMenu();
            },
        .defaults = parts_.defaults,
        .forgetVoiceSamples =
            [speakers, &env = parts_.env.get()](const std::string& sessionID) {
                // The store is made anew for each call over the captured folder, and nothing of it
                // is kept between calls.
                const SpeakerProfileStore store(speakers, env);
                VoiceProfileService::forgetMeeting(sessionID, store, env);
            },
        .prompts = MeetingCommandPrompts::live(),
    };
    state.meetingCommands = MeetingCommands::make(std::move(commandParts));
    return *state.meetingCommands;
}

}  // namespace auren
