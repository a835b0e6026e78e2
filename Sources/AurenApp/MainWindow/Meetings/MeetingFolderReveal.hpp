#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QUrl;

namespace auren {

// Shows meeting folders in the file manager: all of them selected by one
// org.freedesktop.FileManager1.ShowItems call with their file:// addresses;
// when the bus or the service is missing, or the call fails, each parent
// folder opens once, in order, instead. Main thread only.
class MeetingFolderReveal {
public:
    struct Request {
        // The D-Bus address of the bus the call goes to; none: the session bus.
        std::optional<std::string> busAddress;
        // Opens a folder (the desktop's default handler).
        std::function<void(const QUrl&)> openFolder;
    };

    explicit MeetingFolderReveal(Request request);

    // The folders' file:// addresses, in order.
    static std::vector<std::string> addresses(const std::vector<std::filesystem::path>& folders);
    // The distinct parent folders, in the order of their first folder.
    static std::vector<std::filesystem::path> parents(const std::vector<std::filesystem::path>& folders);

    // Asks the file manager to show the folders; nothing for none.
    void show(const std::vector<std::filesystem::path>& folders) const;

private:
    void openParents(const std::vector<std::filesystem::path>& folders) const;

    Request request_;
};

}  // namespace auren
