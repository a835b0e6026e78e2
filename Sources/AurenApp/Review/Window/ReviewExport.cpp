/*
 * Saves the edited transcript to a file or copies it to the clipboard. For a file, saveAs opens a
 * panel and returns; on acceptance the format comes from the selected name filter and save queues
 * a render and a write through the window's perform. Copying takes the same way with Markdown and
 * ends at the clipboard. The static helpers for the name, the panel and the write hold no window
 * state.
 */
#include "AurenApp/Review/Window/ReviewExport.hpp"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

#include "AurenApp/Review/Window/ExportFormatChooser.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"

namespace auren {

static constexpr qsizetype exportNameLimit = 100;

QString ReviewExport::fileName(const std::string& title) {
    // Blank ends go first, so a title of only spaces, tabs and line breaks
    // is blank and not a row of hyphens.
    QString name = QString::fromStdString(title).trimmed();
    // Replaced one for one, so "Plan: a/b" becomes "Plan- a-b" and the length stays the same.
    for (QChar& each : name) {
        if (each == u'/' || each == u':' || each == u'\\' || each == u'\n' || each == u'\r' || each == u'\t') {
            each = u'-';
        }
    }
    name = name.trimmed();
    if (name.isEmpty()) return QStringLiteral("Transcript");
    // Cut after 100 user-perceived characters, never inside one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    // Each boundary reached ends one grapheme, so "e" with a combining accent counts once although
    // it is two QChars. At the hundredth the name is cut there; a shorter name runs to -1 and is
    // returned whole.
    qsizetype count = 0;
    while (graphemes.toNextBoundary() != -1) {
        if (++count == exportNameLimit) return name.left(graphemes.position());
    }
    return name;
}

QString ReviewExport::text(std::string_view data) {
    return QString::fromUtf8(data.data(), static_cast<qsizetype>(data.size()));
}

void ReviewExport::write(std::string_view data, const std::filesystem::path& chosen, const SystemEnv& env) {
    std::error_code failed;
    // The folder must exist, as canonical() fails otherwise; the error code turns that into a
    // message that names the folder. The file name itself is not resolved, so it need not exist
    // yet.
    const std::filesystem::path folder = std::filesystem::canonical(chosen.parent_path(), failed);
    if (failed) {
        throw AurenError::io("The folder " + chosen.parent_path().string() + " could not be opened to save the transcript.");
    }
    AtomicFile::write(data, folder / chosen.filename(), 0600, env);
}

QFileDialog* ReviewExport::makePanel(const std::string& title, QWidget* parent) {
    std::vector<ExportFormat> formats;
    for (const ExportFormatChooser::Choice& each : ExportFormatChooser::choices) formats.push_back(each.format);
    return makePanel(title, parent, formats);
}

// The filters follow the order of ExportFormatChooser::choices, not that of `formats`. At least
// one format must be found there, because the first filter is selected.
QFileDialog* ReviewExport::makePanel(const std::string& title, QWidget* parent,
                                     const std::vector<ExportFormat>& formats) {
    auto* panel = new QFileDialog(parent);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const ExportFormatChooser::Choice& each : ExportFormatChooser::choices) {
        if (std::find(formats.begin(), formats.end(), each.format) != formats.end()) {
            filters << QString::fromUtf8(each.filter);
        }
    }
    panel->setNameFilters(filters);
    panel->selectNameFilter(filters.front());
    panel->selectFile(fileName(title) + QStringLiteral(".md"));
    panel->setWindowModality(Qt::WindowModal);
    // The panel deletes itself when it closes, so callers open it and do not delete it.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    new ExportFormatChooser(panel);
    return panel;
}

void ReviewExport::saveAs() {
    QFileDialog* panel = makePanel(window_.meetingTitle(), window_.surface().window());
    const std::weak_ptr<ReviewWindow> weak = window_.weak_from_this();
    // The panel is the connection's context, so the connection ends with it. The weak pointer lets
    // the window go while the panel is open; accepting then does nothing.
    QObject::connect(panel, &QFileDialog::accepted, panel, [panel, weak] {
        const auto self = weak.lock();
        const QStringList files = panel->selectedFiles();
        if (!self || files.isEmpty() || files.front().isEmpty()) return;
        // The filter decides the format, not the extension typed in the name.
        const ExportFormat format = ExportFormatChooser::choice(panel->selectedNameFilter()).format;
        // This temporary ReviewExport may end right after the call, since save captures what the
        // queued work needs by value.
        ReviewExport(*self).save(format, std::filesystem::path(files.front().toStdString()));
    });
    window_.surface().setSheet(panel);
    panel->open();
}

// The parameters are taken by value so the coroutine owns them across its suspensions. The render
// is awaited first and the write is offloaded, which keeps file access out of the main thread's
// way; a failure in either leaves through the returned task.
static Task<void> reviewExportSaved(std::shared_ptr<ReviewSession> review, ExportFormat format,
                                    std::filesystem::path chosen, const SystemEnv* env) {
    std::string data = co_await review->render(format);
    co_await offload([data = std::move(data), chosen = std::move(chosen), env](std::stop_token) {
        ReviewExport::write(data, chosen, *env);
    });
}

// The clipboard is touched after the render has succeeded, so a failed render leaves its old
// content in place.
static Task<void> reviewExportCopied(std::shared_ptr<ReviewSession> review) {
    const std::string data = co_await review->render(ExportFormat::md);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(ReviewExport::text(data), QClipboard::Clipboard);
}

void ReviewExport::save(ExportFormat format, std::filesystem::path chosen) {
    // Kept as a pointer, so the services' environment must outlive the queued write.
    const SystemEnv* env = &window_.services().env.get();
    window_.perform([format, chosen = std::move(chosen), env](std::shared_ptr<ReviewSession> review) {
        return reviewExportSaved(std::move(review), format, chosen, env);
    });
}

void ReviewExport::copyMarkdown() {
    window_.perform([](std::shared_ptr<ReviewSession> review) { return reviewExportCopied(std::move(review)); });
}

}  // namespace auren
