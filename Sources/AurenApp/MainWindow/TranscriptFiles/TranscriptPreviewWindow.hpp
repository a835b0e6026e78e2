#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <QWidget>

class QTextBrowser;

namespace auren {

struct SystemEnv;

// The app's window that shows one transcript file as Markdown: read-only,
// its links neither followed nor opened. Showing another file reloads it in
// place; a window not yet on screen comes to the front, activated.
class TranscriptPreviewWindow final : public QWidget {
public:
    // Files above this size are not shown.
    static constexpr std::int64_t maxBytes = 64 * 1024 * 1024;

    explicit TranscriptPreviewWindow(QWidget* parent = nullptr);

    // Reads the regular file at `file` (a link is not followed) and shows
    // it as Markdown under `title`; false, changing nothing, when it cannot
    // be read.
    bool showFile(const std::filesystem::path& file, const std::string& title, const SystemEnv& env);

    QTextBrowser* browser() const noexcept { return browser_; }

private:
    QTextBrowser* browser_ = nullptr;
};

}  // namespace auren
