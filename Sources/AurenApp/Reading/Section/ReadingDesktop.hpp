#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Environment.hpp"

class QMimeData;

namespace auren {

class Executor;
class TaskTimer;

// What the Reading list asks of the desktop: a file shown in the file
// manager (org.freedesktop.FileManager1.ShowItems on the session bus, else
// xdg-open on its folder, as the Meetings list shows its folders; `failed`
// is called when neither showed it), a file attached to a new e-mail (xdg-email), a
// file put on the clipboard for pasting in a file manager. Programs are
// found on PATH by absolute folders, started by the spawner with an
// argument vector (never a shell), given file:// URIs, and reaped. Main
// thread only.
class ReadingDesktop {
public:
    struct Request {
        std::shared_ptr<Executor> main;
        std::shared_ptr<TaskTimer> timer;
        // Whose PATH the programs are found on.
        Environment environment = processEnvironment();
    };

    explicit ReadingDesktop(Request request);

    // A file's file:// URI.
    static std::string fileURI(const std::string& path);
    // What the clipboard holds for a copied file: its URI as text/uri-list,
    // GNOME's copied-files form and plain text.
    static std::unique_ptr<QMimeData> copiedFile(const std::string& path);

    // What the user is told when no file manager showed `folder` (as the
    // user reads it).
    static std::string failureText(const std::string& folder);

    // Shows the file selected in the file manager; falls back to opening
    // its folder. `failed` is called once, on the main executor, when no
    // file manager showed either.
    void showItem(const std::string& path, std::function<void()> failed) const;
    // Opens a folder in the file manager; `failed` as for `showItem`.
    void openFolder(const std::string& path, std::function<void()> failed) const;
    // Whether a new e-mail can be started with an attachment.
    bool canEmail() const;
    // Starts a new e-mail with the file attached; false when it could not.
    bool email(const std::string& path) const;

private:
    bool start(const std::string& program, std::vector<std::string> arguments) const;

    Request request_;
};

}  // namespace auren
