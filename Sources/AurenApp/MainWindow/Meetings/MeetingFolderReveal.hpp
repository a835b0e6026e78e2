#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace auren {

// Shows meeting folders in the file manager: all of them selected by one
// org.freedesktop.FileManager1.ShowItems call with their file:// addresses;
// when the bus or the service is missing, or the call fails, each parent
// folder opens once, in order, instead. When none of that shows them, the
// user is told so once, with the folders named. Main thread only.
class MeetingFolderReveal {
public:
    struct Request {
        // The D-Bus address of the bus the call goes to; none: the session bus.
        std::optional<std::string> busAddress;
        // Opens a folder in the desktop's file manager, calling the second
        // argument when none opened it.
        std::function<void(const std::filesystem::path& folder, std::function<void()> failed)> openFolder;
        // Tells the user the folders were not shown (title and sentence of
        // `failureTitle` and `failureText`).
        std::function<void(const std::vector<std::filesystem::path>& folders)> onFailed;
    };

    static constexpr const char* failureTitle = "Murmel could not show the meeting in a file manager.";
    // The sentence that names the folders no file manager showed.
    static std::string failureText(const std::vector<std::filesystem::path>& folders);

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
