/*
 * Shows a transcript file as rendered Markdown in a separate top-level window. The constructor
 * builds the text browser once, and showFile replaces its document and the window title on each
 * call. The file is read in full before anything on screen changes, so a failed read leaves the
 * earlier transcript in place.
 */
#include "AurenApp/MainWindow/TranscriptFiles/TranscriptPreviewWindow.hpp"

#include <QString>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <exception>
#include <optional>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"

namespace auren {

TranscriptPreviewWindow::TranscriptPreviewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("transcriptPreview"));
    setWindowTitle(QStringLiteral("Murmel"));
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("transcriptPreviewText"));
    browser_->setReadOnly(true);
    // A transcript's links go nowhere from here.
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(640, 720);
}

bool TranscriptPreviewWindow::showFile(const std::filesystem::path& file, const std::string& title,
                                       const SystemEnv& env) {
    std::optional<std::string> data;
    try {
        // An absent file comes back as an empty optional and is not logged, while a read that
        // throws is; both return false.
        data = AtomicFile::readIfPresent(file, maxBytes, env);
    } catch (const std::exception& error) {
        Log("meetings").error("The transcript file was not read for its preview: %{public}s", {error.what()});
        return false;
    }
    if (!data) return false;
    browser_->document()->setMarkdown(QString::fromUtf8(data->data(), static_cast<qsizetype>(data->size())));
    // The meeting's name on one line.
    QString name = QString::fromStdString(title);
    // A title "A\nB" becomes "A B", followed by a dash and the file's name.
    name.replace(u'\r', u' ').replace(u'\n', u' ');
    setWindowTitle(name + QStringLiteral(" \u2014 ") +
                   QString::fromStdString(file.filename().string()));
    // A window already visible is only reloaded, so it is not raised or activated again.
    if (!isVisible()) {
        show();
        raise();
        activateWindow();
    }
    return true;
}

}  // namespace auren
