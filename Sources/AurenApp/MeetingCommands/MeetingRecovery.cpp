/*
 * Asks about recordings that were interrupted and starts the recover command for those the user
 * accepts. A single task awaits the list of sessions and goes through it one question at a time,
 * storing each meeting's ID in the defaults before its question shows. Accepted meetings go to
 * MeetingCommands, which does the marking, running and reporting.
 */
#include "AurenApp/MeetingCommands/MeetingRecovery.hpp"

#include <exception>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "AurenAppModel/MeetingCommands/MeetingCommandPlan.hpp"
#include "AurenApp/MeetingCommands/MeetingCommands.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenApp/MainWindow/Widgets/PlainTextBox.hpp"

namespace auren {

std::shared_ptr<MeetingRecovery> MeetingRecovery::make(MeetingRecoveryParts parts) {
    return std::make_shared<MeetingRecovery>(Private{}, std::move(parts));
}

MeetingRecovery::~MeetingRecovery() {
    // Requests a stop, which the task looks for before each further meeting.
    if (prompting_) prompting_->cancel();
}

std::string MeetingRecovery::question(const SessionSummary& session) {
    return "Recover \u201C" + MeetingCommandPlan::shownTitle(session.displayTitle()) + "\u201D?";
}

std::string MeetingRecovery::questionText() {
    return std::string("This meeting was still recording when Murmel stopped. ") + MeetingCommandPlan::recoverText;
}

void MeetingRecovery::runRecovery(const SessionSummary& session) {
    MeetingCommands* const commands = parts_.commands ? parts_.commands() : nullptr;
    if (commands == nullptr) return;
    // No completion is given, so the outcome is told by the commands' own alerts. The question was
    // already asked here, which is why this goes straight to startMeetingCommand and not through
    // performMeetingAction.
    commands->startMeetingCommand(MeetingCommands::Start{
        .action = MeetingsPaneAction::recover,
        .session = session,
        .arguments = MeetingCommandPlan::arguments(MeetingsPaneAction::recover, session.directory),
        .doing = MeetingCommandPlan::doing(MeetingsPaneAction::recover),
        .forgetSamples = false,
        .reserved = false,
        .completion = nullptr,
    });
}

void MeetingRecovery::promptAboutInterruptedRecordings() {
    // Once a task is stored, later calls do nothing, so questions never run twice side by side.
    // When no listing can be had, nothing is stored and a later call may try again.
    if (!parts_.interrupted || prompting_) return;
    std::optional<LaunchedTask<std::vector<SessionSummary>>> listed = parts_.interrupted(prompted());
    if (!listed) return;
    prompting_ = launch(parts_.main, prompting(weak_from_this(), std::move(*listed)));
}

Task<void> MeetingRecovery::prompting(std::weak_ptr<MeetingRecovery> weak,
                                      LaunchedTask<std::vector<SessionSummary>> listed) {
    std::vector<SessionSummary> sessions;
    try {
        sessions = co_await listed;
    } catch (const std::exception&) {
        // No listing: nothing to ask about at this launch.
        co_return;
    }
    for (const SessionSummary& session : sessions) {
        if ((co_await currentToken()).stop_requested()) co_return;
        // Held strongly for the length of one question: its event loop may drop the last other
        // owner, and runRecovery still needs the object afterwards.
        const std::shared_ptr<MeetingRecovery> self = weak.lock();
        if (!self) co_return;
        // Remembered before asking: a crash while the question shows never
        // asks again about the same meeting.
        if (!self->remember(session.id)) continue;
        if (self->parts_.askRecover && self->parts_.askRecover(session)) self->runRecovery(session);
    }
}

// A stored value that is not an array counts as nothing asked yet, and entries that are not
// strings are skipped.
std::set<std::string> MeetingRecovery::prompted() const {
    std::set<std::string> ids;
    const std::optional<nlohmann::json> stored = parts_.defaults.value(promptedKey);
    if (!stored || !stored->is_array()) return ids;
    for (const nlohmann::json& id : *stored) {
        if (id.is_string()) ids.insert(id.get<std::string>());
    }
    return ids;
}

// False only when the ID was stored before. A failed write still gives true, so the question is
// asked now and may come again at a later launch.
bool MeetingRecovery::remember(const std::string& sessionID) const {
    if (prompted().contains(sessionID)) return false;
    try {
        parts_.defaults.update(promptedKey, [&](std::optional<nlohmann::json> stored) -> std::optional<nlohmann::json> {
            // Appends to the value handed in by the update, not to the set read above. With ["a"]
            // stored, "b" gives ["a","b"]; a stored value that is no array is replaced by ["b"].
            nlohmann::json ids = stored && stored->is_array() ? *stored : nlohmann::json::array();
            ids.push_back(sessionID);
            return ids;
        });
    } catch (const std::exception&) {
        Log("meeting").error("Could not remember the interrupted meeting: %{public}s",
                             {errorDescription(std::current_exception())});
    }
    return true;
}

std::function<bool(const SessionSummary&)> MeetingRecoveryParts::liveQuestion() {
    return [](const SessionSummary& session) {
        auto* box = new QMessageBox();
        box->setObjectName(QStringLiteral("meetingCommandPrompt"));
        PlainTextBox::fill(*box, QMessageBox::Question, MeetingRecovery::question(session), MeetingRecovery::questionText());
        box->setWindowModality(Qt::ApplicationModal);
        QPushButton* const recover =
            box->addButton(QString::fromUtf8(MeetingRecovery::recoverButton), QMessageBox::AcceptRole);
        QPushButton* const later = box->addButton(QString::fromUtf8(MeetingRecovery::laterButton), QMessageBox::RejectRole);
        box->setDefaultButton(recover);
        // Escape or closing the box counts as the later button, so only a click on the recover
        // button, or Enter on it as the default, gives true.
        box->setEscapeButton(later);
        box->show();
        box->raise();
        box->activateWindow();
        box->exec();
        // Read while the box still exists; it has no parent, so deleteLater is what frees it.
        const bool chosen = box->clickedButton() == recover;
        box->deleteLater();
        return chosen;
    };
}

}  // namespace auren
