#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenApp/StatusItem/StatusItem.hpp"

class QMenu;
class QSystemTrayIcon;

namespace auren {

// The status item as a QSystemTrayIcon: the waveform symbol, the tool tip
// "Murmel — local push-to-talk" until the first is set; a right click opens
// its menu, and so does a left click until a reopen handler is set, which a
// left click then calls instead. Items given while the menu is open replace it
// once it closes; a title changed in place shows at once. An item's title is
// shown as written ("&" is no mnemonic), an indented line after two em
// spaces a level. While a meeting records, a red dot marks the icon. Made
// and used on the GUI thread.
class TrayStatusItem final : public StatusItem {
public:
    static constexpr const char* toolTip = "Murmel \u2014 local push-to-talk";
    static constexpr const char* accessibleName = "Murmel";
    static constexpr const char* quitTitle = "Quit Murmel";

    TrayStatusItem();
    ~TrayStatusItem() override;
    TrayStatusItem(const TrayStatusItem&) = delete;
    TrayStatusItem& operator=(const TrayStatusItem&) = delete;

    void showItems(std::vector<StatusMenuItem> items) override;
    void setToolTip(const std::string& toolTip) override;
    void setMenuVisibilityHandler(std::function<void(bool open)> handler) override;
    void setReopenHandler(std::function<void()> handler) override;
    std::string statusLine() const override;
    std::vector<std::string> menuTitles() const override;
    void retitle(std::size_t index, const std::string& title) override;
    void setRecordingMark(bool recording) override;
    bool recordingMark() const noexcept { return recording_; }

    // The menu and the icon, for tests that look at them.
    QMenu* menu() const noexcept { return menu_.get(); }
    QSystemTrayIcon* icon() const noexcept { return icon_.get(); }

private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::string statusLine_;
    // The shown items' titles and indents, in menu order.
    std::vector<std::string> titles_;
    std::vector<int> indents_;
    bool recording_ = false;
    std::shared_ptr<std::function<void(bool)>> visibility_;
    std::shared_ptr<std::function<void()>> reopen_;
    // Items that came while the menu was open.
    std::optional<std::vector<StatusMenuItem>> pending_;
};

}  // namespace auren
