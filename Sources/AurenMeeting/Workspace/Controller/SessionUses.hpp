#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace auren {

// The registry of the sessions that operations of the app are using: one use
// text per session id. Bulk operations reach it as a MeetingUseRegistry
// through ControllerUseRegistry. Used on the meeting controller's main
// executor only.
class SessionUses {
public:
    struct Setup {
        // After every change of the sessions in use.
        std::function<void()> onChanged{};
        // After a use ended (the naming offer is refreshed).
        std::function<void()> onEnded{};
    };

    explicit SessionUses(Setup setup);

    // Records `use` when the id has none; false, changing nothing, else.
    bool beginUsing(const std::string& id, const std::string& use);
    // The ids recorded (those that had no use), told once for the list.
    std::set<std::string> beginUsing(const std::vector<std::string>& ids, const std::string& use);
    // Replaces the text of a use the id has; false, changing nothing, when
    // it has none.
    bool continueUsing(const std::string& id, const std::string& use);
    // Ends the id's use; nothing, and nothing told, when it has none.
    void endUsing(const std::string& id);
    std::optional<std::string> use(const std::string& of) const;
    const std::map<std::string, std::string>& sessionsInUse() const noexcept { return uses_; }

private:
    const std::function<void()> onChanged_;
    const std::function<void()> onEnded_;
    std::map<std::string, std::string> uses_;
};

}  // namespace auren
