#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AurenApp/StatusItem/StatusItem.hpp"

class QMenu;
class QSystemTrayIcon;

namespace auren {

// The status item as a QSystemTrayIcon: the waveform symbol, the tool tip
// "Murmel — local push-to-talk"; a click of either button opens its menu.
// Made and used on the GUI thread.
class TrayStatusItem final : public StatusItem {
public:
    static constexpr const char* toolTip = "Murmel \u2014 local push-to-talk";
    static constexpr const char* accessibleName = "Murmel";
    static constexpr const char* quitTitle = "Quit Murmel";

    TrayStatusItem();
    ~TrayStatusItem() override;
    TrayStatusItem(const TrayStatusItem&) = delete;
    TrayStatusItem& operator=(const TrayStatusItem&) = delete;

    void showMenu(const std::string& statusLine, std::function<void()> onQuit) override;
    std::string statusLine() const override;
    std::vector<std::string> menuTitles() const override;

private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::string statusLine_;
};

}  // namespace auren
