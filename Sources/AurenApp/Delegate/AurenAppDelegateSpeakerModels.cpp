/*
 * Builds the speaker model side on the first call and hands back that same object on later ones,
 * since it is kept in the meeting side's state. The recovery and the models reach the delegate
 * through weak pointers, so each closure looks up the controller when it is asked and answers with
 * nothing once the delegate or the controller is gone.
 */
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenApp/Delegate/AppSpeakerModels.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MeetingCommands/MeetingCommands.hpp"
#include "AurenApp/MeetingCommands/MeetingRecovery.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"

// The delegate's side of the speaker models and the recovery: both made on
// first use over the meeting side's state, the defaults and the main
// executor.
namespace auren {

AppSpeakerModels& AurenAppDelegate::speakerModelSide() {
    MeetingAppState& state = meetings();
    if (state.speakerModelSide) return *state.speakerModelSide;
    const std::weak_ptr<AurenAppDelegate> weakSelf = weak();
    MeetingRecoveryParts recovery{
        .main = parts_.main,
        .commands = [weakSelf]() -> MeetingCommands* {
            const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
            // Checked before meetingCommands() is touched: the live meeting side leaves
            // maintenance empty when the tool cannot be executed, and the recovery then gets a
            // null pointer here.
            if (!self || !self->meetings().controller || !self->meetings().maintenance) return nullptr;
            return &self->meetingCommands();
        },
        .interrupted = [weakSelf](std::set<std::string> excluding)
            -> std::optional<LaunchedTask<std::vector<SessionSummary>>> {
            const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
            if (!self || !self->meetings().controller) return std::nullopt;
            return self->meetings().controller->interruptedSessions(std::move(excluding));
        },
        .defaults = parts_.defaults,
        .askRecover = MeetingRecoveryParts::liveQuestion(),
    };
    // A timer set in the hooks wins, then the worker pool's, and a live one is made only when
    // neither exists.
    std::shared_ptr<TaskTimer> timer = hooks_.settings.timer;
    if (!timer && parts_.main->workers() != nullptr) timer = parts_.main->workers()->timer();
    if (!timer) timer = TaskTimer::live();
    state.speakerModelSide = AppSpeakerModels::make(AppSpeakerModelParts{
        .app = weakSelf,
        .main = parts_.main,
        .timer = std::move(timer),
        .defaults = parts_.defaults,
        .recovery = MeetingRecovery::make(std::move(recovery)),
    });
    // The reference points into the object the state owns, so it must not be kept longer than the
    // state.
    return *state.speakerModelSide;
}

}  // namespace auren
