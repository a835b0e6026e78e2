#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSpeakers/Export/ExportFormat.hpp"

class QFileDialog;
class QWidget;

namespace auren {

class ReviewWindow;

// The review's export menu: the transcript as the user edited it saved to
// a file the user chooses (Markdown, plain text or JSON) or copied as
// Markdown to the clipboard. The text is the session's render, after every
// queued edit; failures show as the window's problem. Main thread only.
class ReviewExport {
public:
    explicit ReviewExport(ReviewWindow& window) : window_(window) {}

    // The save panel, window-modal on the review's window; its choice is
    // rendered and written when accepted.
    void saveAs();
    // Renders the Markdown and puts it on the clipboard.
    void copyMarkdown();

    // The save panel for `title`: non-native, one name filter a format,
    // Markdown chosen, the suggested name with ".md". Not opened.
    static QFileDialog* makePanel(const std::string& title, QWidget* parent);
    // The same with the name filters of `formats` only, Markdown first.
    static QFileDialog* makePanel(const std::string& title, QWidget* parent, const std::vector<ExportFormat>& formats);
    // The suggested file name, without extension: the title with path and
    // line-breaking characters as hyphens, trimmed, at most 100 characters;
    // "Transcript" when nothing is left.
    static QString fileName(const std::string& title);
    // Renders `format` and writes it to `chosen` through the window's
    // perform.
    void save(ExportFormat format, std::filesystem::path chosen);
    // Writes `data` to the chosen path: its folder's links resolved, the
    // chosen name joined, replacing a file there, readable by the owner only.
    static void write(std::string_view data, const std::filesystem::path& chosen, const SystemEnv& env);
    // The rendered bytes as text; invalid UTF-8 becomes replacement characters.
    static QString text(std::string_view data);

private:
    ReviewWindow& window_;
};

}  // namespace auren
