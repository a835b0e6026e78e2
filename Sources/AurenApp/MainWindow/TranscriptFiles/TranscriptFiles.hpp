#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>

#include "AurenAppModel/MainWindow/Meetings/MeetingCatalogRead.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameRequest.hpp"
#include "AurenSpeakers/Export/ExportFormat.hpp"

class QFileDialog;
class QUrl;
class QWidget;

namespace auren {

class MeetingsPane;
class TranscriptPreviewWindow;

// A meeting's transcript files, as the Meetings list acts on them: the
// transcript saved elsewhere as Markdown or plain text, the Markdown file
// shown in the app's preview window or opened in the desktop's default
// application, stale files written again through the tool's rename, and the
// derived files cleaned up. A save or a clean-up first claims the meeting
// through the pane's `beginUsing` (a refusal is told with the operation that
// holds it), runs its file work off the main thread and releases the claim
// when it comes back; failures show as window-modal boxes on the pane's
// window. Made as a child of the pane, on its (the GUI) thread.
class TranscriptFiles final : public QObject {
public:
    static constexpr const char* savingText = "Saving the transcript\u2026";
    static constexpr const char* cleaningUpText = "Cleaning up\u2026";
    static constexpr const char* saveFailedTitle = "Murmel could not save the transcript.";
    static constexpr const char* cleanUpFailedTitle = "Murmel could not clean up this meeting.";
    // The object name of the boxes that tell a failure.
    static constexpr const char* sheetName = "transcriptFilesSheet";
    // Its own object name among the pane's children.
    static constexpr const char* childName = "transcriptFiles";
    // The suggested file name keeps at most this many user-perceived characters.
    static constexpr int nameLimit = 100;

    struct Request {
        // The file steps of the writes and the clean-up.
        std::reference_wrapper<const SystemEnv> env;
        // The people store's names and whether recognised voices name
        // speakers; called off the main thread. Empty: no names, no
        // recognition.
        std::function<MeetingCatalogRead::People()> people{};
        // Runs the tool's rename, which writes the transcript files again
        // with the present title and speakers; empty: nothing is updated.
        std::function<void(const SessionSummary&, const MeetingRenameRequest&)> runRename{};
        // Opens a file in the desktop's default application; empty:
        // QDesktopServices.
        std::function<bool(const QUrl&)> openUrl{};
    };

    // Made for `pane` (as its child): the pane's environment and people
    // store given in `request`, and the preview hidden whenever the
    // pane's section hides.
    static TranscriptFiles* install(MeetingsPane& pane, Request request);
    // The one installed on `pane`; null when none is.
    static TranscriptFiles* of(const MeetingsPane& pane);

    TranscriptFiles(MeetingsPane& pane, Request request);
    ~TranscriptFiles() override;
    TranscriptFiles(const TranscriptFiles&) = delete;
    TranscriptFiles& operator=(const TranscriptFiles&) = delete;

    // ---- Save Transcript As… ----
    // The save panel for the one selected meeting the policy lets save;
    // nothing (after the pane's beep) otherwise.
    void saveSelection();
    // Opens the save panel for `meeting`, window-modal on the pane's
    // window; an accepted name is written in the chosen format. The panel.
    QFileDialog* saveTranscript(const SessionSummary& meeting);
    // Claims the meeting, then renders `format` off the main thread and
    // writes it at `chosen` (its folder's links resolved), replacing a file
    // there, readable by the owner only.
    void write(ExportFormat format, const SessionSummary& meeting, const std::filesystem::path& chosen);

    // ---- Show Transcript File, View Transcript ----
    void previewSelection();
    // Shows the meeting's exports/transcript.md in the preview window, in
    // place when it is open already; nothing when that is not a regular
    // file.
    void preview(const SessionSummary& meeting);
    // Opens the meeting's exports/transcript.md with the default
    // application; false, opening nothing, when it is not a regular file.
    bool viewTranscript(const SessionSummary& meeting);
    // Hides the preview window (the section was left).
    void hidePreview();
    // The window, once made.
    TranscriptPreviewWindow* previewWindow() const;
    // The file last previewed.
    const std::optional<std::filesystem::path>& previewURL() const noexcept { return previewURL_; }

    // ---- Update Transcript Files, Clean Up ----
    // Asks the tool to write the meeting's transcript files again, keeping
    // its naming, when the meeting is listed and may be renamed.
    void updateTranscriptFiles(const std::string& sessionID);
    void cleanUpSelection();
    // Claims the meeting, removes its derived files off the main thread
    // under its processing lease, releases it and reads the list again.
    void cleanUp(const SessionSummary& meeting);

    // How many saves and clean-ups have not come back yet.
    int working() const noexcept { return working_; }

    // ---- Pure parts ----
    // The suggested file name without extension: path and line-breaking
    // characters as hyphens, trimmed, at most 100 user-perceived
    // characters; "Transcript" when nothing is left.
    static QString fileName(const std::string& title);
    // The save panel for `title`: non-native, one name filter for Markdown
    // and one for plain text, Markdown chosen, the suggested name with
    // ".md", folders may be made. Not opened.
    static QFileDialog* makePanel(const std::string& title, QWidget* parent);
    // The entry at `url` is a regular file itself (a link is none).
    static bool isRegularFile(const std::filesystem::path& url);
    // "Murmel is working on this meeting (<operation>). Try again when it
    // finishes.", without the parentheses when no operation is known.
    static std::string inUseText(const std::optional<std::string>& operation);

private:
    struct Link {
        TranscriptFiles* files;
    };
    struct Job;

    static Task<void> runJob(std::weak_ptr<Link> link, std::shared_ptr<Job> job);
    void jobEnded(const Job& job, const std::optional<std::string>& failure);
    void showSheet(const std::string& title, const std::string& text);

    MeetingsPane& pane_;
    Request request_;
    std::shared_ptr<Link> link_;
    QPointer<TranscriptPreviewWindow> preview_;
    std::optional<std::filesystem::path> previewURL_;
    int working_ = 0;
};

}  // namespace auren
