/*
 * Carries out the Meetings pane's actions on a transcript: saving a copy, previewing, opening it
 * externally, rewriting stale files and cleaning up. Saves and clean-ups share one path: claim the
 * meeting through the pane, pack a Job, count it in working_, then let runJob do the file work on
 * a worker before jobEnded releases the claim and tells a failure. The coroutine reaches the
 * object only through the weak Link, which the destructor cuts, so a job can finish after its pane
 * is gone. Previewing and external opening take no claim and start no job.
 */
#include "AurenApp/MainWindow/TranscriptFiles/TranscriptFiles.hpp"

#include <sys/stat.h>

#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <exception>
#include <stop_token>
#include <utility>

#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/TranscriptFiles/TranscriptPreviewWindow.hpp"
#include "AurenApp/Review/Window/ExportFormatChooser.hpp"
#include "AurenApp/Review/Window/ReviewExport.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingActionPolicy.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenApp/MainWindow/Widgets/PlainTextBox.hpp"

namespace auren {

// One save or clean-up: what its worker needs, owned by the job.
struct TranscriptFiles::Job {
    // Decides which fields count: format, chosen and people are read for a save only, so a
    // clean-up leaves them at their defaults.
    enum class Kind { save, cleanUp };
    Kind kind = Kind::save;
    std::string sessionID;
    std::filesystem::path session;
    ExportFormat format = ExportFormat::md;
    std::filesystem::path chosen;
    std::function<MeetingCatalogRead::People()> people;
    // The pane's release of the claim, kept for a pane gone meanwhile.
    std::function<void(const std::string&)> endUsing;
    // Not owned: it points at the environment the Request refers to, which must outlive the job
    // even when TranscriptFiles does not.
    const SystemEnv* env = nullptr;
};

// The file work of a save or a clean-up, on a worker: nothing, or the
// error's sentence.
static std::optional<std::string> runTranscriptFileWork(
    bool saving, const std::filesystem::path& session, ExportFormat format, const std::filesystem::path& chosen,
    const std::function<MeetingCatalogRead::People()>& people, const SystemEnv& env) {
    // Exceptions become text here, so the awaiting side gets one optional: empty for success,
    // otherwise the sentence to show.
    try {
        if (saving) {
            const MeetingCatalogRead::People names = people ? people() : MeetingCatalogRead::People{};
            const SessionExports::Services services{.summaries = {}, .env = env};
            // Rendering completes before the write starts, so a transcript that fails to render
            // leaves a file already at the chosen path untouched.
            const RenderedExport rendered =
                SessionExports::renderChecked(format, session, names.profileNames, names.applyRecognition, services);
            ReviewExport::write(rendered.data, chosen, env);
        } else {
            MeetingController::cleanUpDerived(session, env);
        }
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

TranscriptFiles* TranscriptFiles::install(MeetingsPane& pane, Request request) {
    auto* files = new TranscriptFiles(pane, std::move(request));
    // The pane keeps this callback, so it holds a QPointer: if the TranscriptFiles is deleted
    // before the pane, hiding the section does nothing.
    pane.onSectionHidden = [weak = QPointer<TranscriptFiles>(files)] {
        if (!weak.isNull()) weak->hidePreview();
    };
    return files;
}

TranscriptFiles* TranscriptFiles::of(const MeetingsPane& pane) {
    // The object name filters the pane's children first, then dynamic_cast confirms the type; the
    // class declares no Q_OBJECT, so qobject_cast could not.
    for (QObject* child : pane.children()) {
        if (child->objectName() != QString::fromUtf8(childName)) continue;
        if (auto* files = dynamic_cast<TranscriptFiles*>(child)) return files;
    }
    return nullptr;
}

TranscriptFiles::TranscriptFiles(MeetingsPane& pane, Request request)
    : QObject(&pane), pane_(pane), request_(std::move(request)), link_(std::make_shared<Link>(Link{this})) {
    setObjectName(QString::fromUtf8(childName));
}

TranscriptFiles::~TranscriptFiles() {
    // Jobs still running hold only a weak reference to the link; clearing the pointer makes them
    // take runJob's path for a pane that is gone.
    link_->files = nullptr;
    // The preview's parent is the pane's window, not this object, so it must be deleted here. The
    // QPointer is already null if that window destroyed it first.
    if (!preview_.isNull()) delete preview_.data();
}

// ---- Pure parts ----

QString TranscriptFiles::fileName(const std::string& title) { return ReviewExport::fileName(title); }

QFileDialog* TranscriptFiles::makePanel(const std::string& title, QWidget* parent) {
    QFileDialog* const panel = ReviewExport::makePanel(title, parent, {ExportFormat::md, ExportFormat::txt});
    // The panel's own New Folder makes the folder to save in.
    panel->setOption(QFileDialog::ReadOnly, false);
    return panel;
}

bool TranscriptFiles::isRegularFile(const std::filesystem::path& url) {
    struct stat status {};
    // Unlike stat, lstat describes a symbolic link itself, so a link to a regular file gives
    // false, as does a missing path or a failed call.
    return ::lstat(url.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// With "Cleaning up…" as the operation the text reads "Murmel is working on this meeting (Cleaning
// up…). Try again when it finishes."
std::string TranscriptFiles::inUseText(const std::optional<std::string>& operation) {
    std::string text = "Murmel is working on this meeting";
    if (operation) text += " (" + *operation + ")";
    return text + ". Try again when it finishes.";
}

// ---- Save Transcript As… ----

void TranscriptFiles::saveSelection() {
    if (const auto meeting = pane_.selection(MeetingActionPolicy::Action::saveTranscript)) saveTranscript(*meeting);
}

QFileDialog* TranscriptFiles::saveTranscript(const SessionSummary& meeting) {
    QFileDialog* panel = makePanel(meeting.displayTitle(), pane_.window());
    // Passing this as the context drops the connection when the object dies. The meeting is
    // captured by copy because the caller's reference may be gone by the time the user accepts.
    QObject::connect(panel, &QFileDialog::accepted, this, [this, panel, meeting] {
        const QStringList files = panel->selectedFiles();
        if (files.isEmpty() || files.front().isEmpty()) return;
        const ExportFormat chosen = ExportFormatChooser::choice(panel->selectedNameFilter()).format;
        // Only Markdown and plain text are offered, so any choice other than txt falls back to
        // Markdown.
        const ExportFormat format = chosen == ExportFormat::txt ? ExportFormat::txt : ExportFormat::md;
        write(format, meeting, std::filesystem::path(files.front().toStdString()));
    });
    panel->open();
    return panel;
}

void TranscriptFiles::write(ExportFormat format, const SessionSummary& meeting, const std::filesystem::path& chosen) {
    const MeetingsPane::Request& pane = pane_.request();
    // The claim comes before anything is queued, and a refusal ends here with nothing counted or
    // released. An empty beginUsing means no claim is needed.
    if (pane.beginUsing && !pane.beginUsing(meeting.id, savingText)) {
        const auto& running = pane_.work().running;
        // The running operation is looked up only to word the refusal; without an entry the box
        // leaves out the parentheses.
        const auto holder = running.find(meeting.id);
        showSheet(saveFailedTitle,
                  inUseText(holder == running.end() ? std::nullopt : std::optional<std::string>(holder->second)));
        return;
    }
    // Everything the worker needs is copied into the job, which the coroutine and the worker's
    // lambda share, so neither reads this object off the main thread.
    auto job = std::make_shared<Job>(Job{
        .kind = Job::Kind::save,
        .sessionID = meeting.id,
        .session = meeting.directory,
        .format = format,
        .chosen = chosen,
        .people = request_.people,
        .endUsing = pane.endUsing,
        .env = &request_.env.get(),
    });
    // Raised only once the claim is held; jobEnded takes it down again.
    ++working_;
    launch(pane.main, runJob(link_, std::move(job)));
}

// ---- Show Transcript File, View Transcript ----

void TranscriptFiles::previewSelection() {
    if (const auto meeting = pane_.selection(MeetingActionPolicy::Action::openTranscript)) preview(*meeting);
}

void TranscriptFiles::preview(const SessionSummary& meeting) {
    const std::filesystem::path file = SessionPaths::exportFile("md", meeting.directory);
    if (!isRegularFile(file)) return;
    // One window serves all previews: it is made on first use, and again only if it has been
    // destroyed since.
    if (preview_.isNull()) preview_ = new TranscriptPreviewWindow(pane_.window());
    // The remembered path moves on only after a successful read, so a failed preview keeps the
    // previous one.
    if (preview_->showFile(file, meeting.displayTitle(), request_.env.get())) previewURL_ = file;
}

bool TranscriptFiles::viewTranscript(const SessionSummary& meeting) {
    const std::filesystem::path file = SessionPaths::exportFile("md", meeting.directory);
    if (!isRegularFile(file)) return false;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    return request_.openUrl ? request_.openUrl(url) : QDesktopServices::openUrl(url);
}

void TranscriptFiles::hidePreview() {
    if (!preview_.isNull()) preview_->hide();
}

TranscriptPreviewWindow* TranscriptFiles::previewWindow() const { return preview_.data(); }

// ---- Update Transcript Files, Clean Up ----

void TranscriptFiles::updateTranscriptFiles(const std::string& sessionID) {
    for (const SessionSummary& meeting : pane_.sessions()) {
        if (meeting.id != sessionID) continue;
        // The rename runs only if the policy currently enables it for this meeting; otherwise the
        // request is dropped silently. Either way the search ends at the first matching id.
        if (request_.runRename && pane_.enabledActions(meeting).contains(MeetingActionPolicy::Action::rename)) {
            request_.runRename(meeting, MeetingRenameRequest::retry(meeting));
        }
        return;
    }
}

void TranscriptFiles::cleanUpSelection() {
    if (const auto meeting = pane_.selection(MeetingActionPolicy::Action::cleanUp)) cleanUp(*meeting);
}

void TranscriptFiles::cleanUp(const SessionSummary& meeting) {
    const MeetingsPane::Request& pane = pane_.request();
    // Same claim protocol as write, under the clean-up's own operation text and failure title.
    if (pane.beginUsing && !pane.beginUsing(meeting.id, cleaningUpText)) {
        const auto& running = pane_.work().running;
        const auto holder = running.find(meeting.id);
        showSheet(cleanUpFailedTitle,
                  inUseText(holder == running.end() ? std::nullopt : std::optional<std::string>(holder->second)));
        return;
    }
    auto job = std::make_shared<Job>(Job{
        .kind = Job::Kind::cleanUp,
        .sessionID = meeting.id,
        .session = meeting.directory,
        .endUsing = pane.endUsing,
        .env = &request_.env.get(),
    });
    ++working_;
    launch(pane.main, runJob(link_, std::move(job)));
}

// ---- The work off the main thread ----

Task<void> TranscriptFiles::runJob(std::weak_ptr<Link> link, std::shared_ptr<Job> job) {
    std::optional<std::string> failure;
    try {
        auto work = offload([job](std::stop_token) {
            return runTranscriptFileWork(job->kind == Job::Kind::save, job->session, job->format, job->chosen,
                                         job->people, *job->env);
        });
        failure = co_await std::move(work);
    } catch (const std::exception& error) {
        // The worker already turns its own exceptions into text; this covers one thrown while
        // starting or awaiting the work, so that the claim is still released below.
        failure = std::string(error.what());
    }
    const auto alive = link.lock();
    // Tested only after the wait, since the object can be destroyed while the worker runs. No box
    // is shown in that case, as there is no pane to show it on.
    if (!alive || alive->files == nullptr) {
        // The claim never outlives the work, even without its pane.
        if (job->endUsing) job->endUsing(job->sessionID);
        co_return;
    }
    alive->files->jobEnded(*job, failure);
}

// The claim is released before the list is refreshed and before a box opens, so neither step
// happens while this job still holds the meeting.
void TranscriptFiles::jobEnded(const Job& job, const std::optional<std::string>& failure) {
    --working_;
    if (job.endUsing) job.endUsing(job.sessionID);
    const bool saving = job.kind == Job::Kind::save;
    // Sizes and actions change after a clean-up, and after a failed one too.
    if (!saving) pane_.refresh();
    if (failure) showSheet(saving ? saveFailedTitle : cleanUpFailedTitle, *failure);
}

void TranscriptFiles::showSheet(const std::string& title, const std::string& text) {
    PlainTextBox::openWarning(pane_.window(), sheetName, title, text);
}

}  // namespace auren
