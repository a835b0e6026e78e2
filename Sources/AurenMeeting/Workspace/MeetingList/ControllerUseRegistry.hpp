#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingUseRegistry.hpp"

namespace auren {

// The meeting controller's registry of sessions in use as the bulk
// operations reach it. Holds the controller; used on its main executor only.
class ControllerUseRegistry final : public MeetingUseRegistry {
public:
    explicit ControllerUseRegistry(std::shared_ptr<MeetingController> controller)
        : controller_(std::move(controller)) {}

    std::set<std::string> beginUsing(const std::vector<std::string>& ids, const std::string& use) override {
        return controller_->uses().beginUsing(ids, use);
    }
    void endUsing(const std::string& id) override { controller_->uses().endUsing(id); }
    std::optional<std::string> use(const std::string& of) const override { return controller_->uses().use(of); }

private:
    const std::shared_ptr<MeetingController> controller_;
};

}  // namespace auren
