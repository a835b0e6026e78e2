/*
 * Runs the edits made from the People section: remembering, suggestions, renaming, merging and
 * forgetting. An action checks its preconditions, puts a question through ask where one is needed,
 * and hands a closure to performChange. That closure works off the main thread on copied ids and
 * texts, and its outcome returns to the main thread in changeFinished, which shows it and
 * refreshes the pane. The busy_ flag admits one change at a time, and alert_ one question at a
 * time.
 */
#include <exception>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "AurenApp/MainWindow/People/PeoplePane.hpp"
#include "AurenAppModel/MainWindow/People/PeopleTexts.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"
#include "AurenMeeting/Workspace/People/PeopleManagement.hpp"
#include "AurenMeeting/Workspace/People/VoiceForgetting.hpp"

// The changes of the People section: each asks first where it cannot be
// undone, then runs through the people service off the main thread.
namespace auren {

// Carries the outcome from the worker to the main thread as plain values, so nothing in it points
// back into the pane.
struct PeoplePane::ChangeResult {
    std::optional<std::string> message;
    // When set, it takes the place of message in the status line, while note is appended to
    // whichever of the two is shown.
    std::optional<std::string> error;
    std::optional<std::string> note;
};

namespace {

// Turns a failed load into nullopt. performChange calls this outside its own try block, so an
// exception let through here would end the job before it posts back, and busy_ would stay set.
std::optional<SpeakerProfileDatabase> peopleChangeLoad(const SpeakerProfileStore& store) {
    try {
        return store.load();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

// A call made while another change runs is dropped silently, so callers that want a beep test
// busy_ first. With a nullopt message, success leaves the status line empty unless a note comes
// back.
void PeoplePane::performChange(std::optional<std::string> message, Change change) {
    if (busy_) return;
    busy_ = true;
    updateControls();
    setStatus(PeopleTexts::saving);
    // The job may outlast the pane, so it holds a weak handle and copies of what it needs from
    // request_. The handle is tested on the main thread before the pane is touched.
    std::weak_ptr<PeoplePane*> weak = alive_;
    request_.offMain([store = request_.store, sessions = request_.sessionsRoot, main = request_.main,
                      weak = std::move(weak), message = std::move(message), change = std::move(change)] {
        ChangeResult result{.message = message, .error = std::nullopt, .note = std::nullopt};
        // The store is read on both sides of the change because the note is worked out from the
        // two states. A change that throws still reaches the second load and the post.
        const std::optional<SpeakerProfileDatabase> before = peopleChangeLoad(store);
        try {
            change(store, sessions);
        } catch (...) {
            result.error = errorDescription(std::current_exception());
        }
        const std::optional<SpeakerProfileDatabase> after = peopleChangeLoad(store);
        result.note = VoiceProfileService::calibrationResetNote(before, after);
        main->post([weak, result = std::move(result)] {
            const std::shared_ptr<PeoplePane*> alive = weak.lock();
            if (!alive || *alive == nullptr) return;
            (*alive)->changeFinished(result);
        });
    });
}

// The message "Merged A into B." with a note "N." gives "Merged A into B. N."; with no message the
// note stands alone. busy_ is cleared first, so refresh already finds the pane idle.
void PeoplePane::changeFinished(const ChangeResult& result) {
    busy_ = false;
    std::string line = result.error ? *result.error : result.message.value_or(std::string());
    if (result.note) line = line.empty() ? *result.note : line + " " + *result.note;
    setStatus(line);
    derivedStatus_ = false;
    refresh();
}

// Takes over field on every path: it is deleted when a question is already open, otherwise the
// alert becomes its parent. answered gets the clicked button's index in buttons, or nullopt when
// the clicked button is none of them.
void PeoplePane::ask(const std::string& message, const std::string& informative,
                     const std::vector<std::string>& buttons, std::function<void(std::optional<std::size_t>)> answered,
                     QLineEdit* field) {
    if (alert_ != nullptr) {
        delete field;
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, QString::fromStdString(message),
                                  QString::fromStdString(message), QMessageBox::NoButton, window());
    alert->setInformativeText(QString::fromStdString(informative));
    std::vector<QAbstractButton*> made;
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        // The first button is the default and has the accept role, the others the reject role.
        // Callers count on this order when they compare the answer with 0.
        QPushButton* const button = alert->addButton(QString::fromStdString(buttons[index]),
                                                     index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        made.push_back(button);
        if (index == 0) alert->setDefaultButton(button);
    }
    if (field != nullptr) {
        field->setParent(alert);
        field->setFixedSize(260, 24);
        if (auto* grid = qobject_cast<QGridLayout*>(alert->layout())) {
            // The field gets a new last row, from column 1 to the right edge: in a grid of 3
            // columns it spans 2.
            grid->addWidget(field, grid->rowCount(), 1, 1, grid->columnCount() - 1);
        }
        field->selectAll();
        field->setFocus();
    }
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert_ = alert;
    alertField_ = field;
    std::weak_ptr<PeoplePane*> weak = alive_;
    // answered runs inside the finished signal, while the alert and its child field still exist,
    // so a callback can read the typed text.
    connect(alert, &QMessageBox::finished, this, [weak, alert, made, answered = std::move(answered)] {
        const std::shared_ptr<PeoplePane*> alive = weak.lock();
        if (!alive || *alive == nullptr) return;
        (*alive)->alert_ = nullptr;
        std::optional<std::size_t> chosen;
        for (std::size_t index = 0; index < made.size(); ++index) {
            if (alert->clickedButton() == made[index]) chosen = index;
        }
        answered(chosen);
        (*alive)->alertField_ = nullptr;
    });
    // open returns at once and the answer arrives later, whereas exec blocks in its own event loop
    // until the alert closes. Code after a call to ask can therefore rely on neither.
    if (isVisible()) {
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
        if (field != nullptr) field->setFocus();
    } else {
        alert->exec();
    }
}

// ---- The actions ----

void PeoplePane::toggleRemember() {
    const bool on = rememberBox_->isChecked();
    // The click is read first, then the box goes back to the stored setting, so a request that is
    // refused or not confirmed leaves it showing what holds.
    rememberBox_->setChecked(database_.rememberVoices);
    if (busy_) return;
    // The closures use this raw pointer off the main thread, so the environment behind request_
    // must outlive a running change. The same goes for the other actions that pass env.
    const SystemEnv* env = &request_.env.get();
    if (on) {
        performChange("Remember voices is on.", [env](const SpeakerProfileStore& store, const std::filesystem::path& sessions) {
            VoiceProfileService::setRemember(true, false, store, sessions, *env);
        });
        return;
    }
    ask(PeopleTexts::rememberOffQuestion(database_.sampleCount()),
        "Names are kept either way. Kept samples are not used while Remember voices is off. Voice data is the "
        "per-meeting data Murmel keeps for evaluation; a meeting that never contributed a sample can have some too.",
        {"Forget", "Keep"}, [this, env](std::optional<std::size_t> chosen) {
            // Both answers turn remembering off; closing the alert keeps it.
            if (!chosen) return;
            const bool forget = *chosen == 0;
            performChange(forget ? "Remember voices is off; every voice was forgotten." : "Remember voices is off.",
                          [env, forget](const SpeakerProfileStore& store, const std::filesystem::path& sessions) {
                              VoiceProfileService::setRemember(false, forget, store, sessions, *env);
                          });
        });
}

void PeoplePane::toggleSuggestions() {
    const SpeakerProfile* person = selectedPerson();
    if (person == nullptr) return;
    const bool on = suggestBox_->isChecked();
    performChange(std::nullopt, [id = person->id, on](const SpeakerProfileStore& store, const std::filesystem::path&) {
        VoiceProfileService::setSuggestions(on, id, store);
    });
}

void PeoplePane::renamePerson() {
    const SpeakerProfile* person = selectedPerson();
    if (person == nullptr) return;
    if (busy_) {
        request_.beep();
        return;
    }
    // The field has no parent until ask takes it over, so it is not freed here, even if ask turns
    // the question down.
    auto* field = new QLineEdit(QString::fromStdString(person->displayName));
    ask("Rename " + person->displayName, "Meetings keep the name the person had when they were named there.",
        {"Rename", "Cancel"}, [this, field, id = person->id](std::optional<std::size_t> chosen) {
            // An empty optional also differs from 0, so nullopt and Cancel both end here.
            if (chosen != std::size_t{0}) return;
            const std::string typed = field->text().toStdString();
            // cleanName serves only as a test: a name it rejects starts no change, and an accepted
            // one is passed on as typed.
            if (!cleanName(typed)) return;
            performChange(std::nullopt, [id, typed](const SpeakerProfileStore& store, const std::filesystem::path&) {
                VoiceProfileService::rename(id, typed, store);
            });
        },
        field);
}

void PeoplePane::mergePerson(const std::string& intoID) {
    const SpeakerProfile* person = selectedPerson();
    if (person == nullptr) return;
    if (busy_) {
        request_.beep();
        return;
    }
    const SpeakerProfile* into = nullptr;
    for (const SpeakerProfile& other : people_) {
        if (other.id == intoID) into = &other;
    }
    if (into == nullptr) return;
    // The names are copied because the callback may run after this call has returned, and the
    // status line needs both once the merge is done.
    const std::string a = person->displayName;
    const std::string b = into->displayName;
    const SystemEnv* env = &request_.env.get();
    ask("Merge " + a + " into " + b + "?",
        "They are one person: " + a + "'s voice samples move to " + b + ", and " + a +
            " is removed from People. Meetings keep their names.",
        {"Merge", "Cancel"}, [this, env, a, b, from = person->id, to = into->id](std::optional<std::size_t> chosen) {
            if (chosen != std::size_t{0}) return;
            performChange("Merged " + a + " into " + b + ".",
                          [env, from, to](const SpeakerProfileStore& store, const std::filesystem::path& sessions) {
                              VoiceProfileService::merge(from, to, store, sessions, *env);
                          });
        });
}

void PeoplePane::forgetPerson() {
    const SpeakerProfile* person = selectedPerson();
    if (person == nullptr) return;
    if (busy_) {
        request_.beep();
        return;
    }
    const SystemEnv* env = &request_.env.get();
    ask("Forget " + person->displayName + "?", PeopleTexts::forgetPersonText(person->samples.size()),
        {"Forget", "Cancel"}, [this, env, id = person->id, name = person->displayName](std::optional<std::size_t> chosen) {
            if (chosen != std::size_t{0}) return;
            performChange("Forgot " + name + ".",
                          [env, id](const SpeakerProfileStore& store, const std::filesystem::path& sessions) {
                              VoiceProfileService::forgetPerson(id, store, sessions, *env);
                          });
        });
}

void PeoplePane::forgetSample(int row) {
    const SpeakerProfile* person = selectedPerson();
    if (person == nullptr) return;
    if (busy_) {
        request_.beep();
        return;
    }
    // With 2 samples, rows 0 and 1 pass and row 2 is ignored.
    if (row < 0 || static_cast<std::size_t>(row) >= person->samples.size()) return;
    // The callback captures the sample's id, not its row, so the answer still means the same
    // sample if the list has shifted meanwhile.
    const VoiceprintSample& sample = person->samples[static_cast<std::size_t>(row)];
    const SystemEnv* env = &request_.env.get();
    ask("Forget the voice sample from \u201c" + sample.sessionName + "\u201d?",
        person->displayName + " stays in People. This cannot be undone.", {"Forget", "Cancel"},
        [this, env, id = sample.id, name = person->displayName](std::optional<std::size_t> chosen) {
            if (chosen != std::size_t{0}) return;
            performChange("Forgot one voice sample of " + name + ".",
                          [env, id](const SpeakerProfileStore& store, const std::filesystem::path& sessions) {
                              VoiceProfileService::forgetSample(id, store, sessions, *env);
                          });
        });
}

void PeoplePane::forgetAllVoices() {
    if (busy_) return;
    const SystemEnv* env = &request_.env.get();
    ask("Forget all voices?", PeopleTexts::forgetAllText(database_.sampleCount()), {"Forget All Voices", "Cancel"},
        [this, env](std::optional<std::size_t> chosen) {
            if (chosen != std::size_t{0}) return;
            performChange("Forgot every voice.",
                          [env](const SpeakerProfileStore& store, const std::filesystem::path& sessions) {
                              VoiceProfileService::forgetAll(store, sessions, *env);
                          });
        });
}

}  // namespace auren
