/*
 * Forwards the read-aloud list's calls to a ReadingController, with no state or checks of its own,
 * so results and exceptions arrive as the controller gives them. The adapter is local to this file
 * and reached only through `over`, so callers depend on the interface alone.
 */
#include "AurenApp/Reading/ReadAloudList.hpp"

#include <utility>

#include "AurenAppModel/Reading/ReadingController.hpp"

namespace auren {

namespace {

class ControllerReadAloudList final : public ReadAloudList {
public:
    explicit ControllerReadAloudList(std::shared_ptr<ReadingController> controller)
        : controller_(std::move(controller)) {}

    std::optional<ReadingEntry> entry(const UUID& id) const override { return controller_->entry(id); }
    Task<UUID> add(ReadingSource source, std::optional<std::string> voice, double speed,
                   std::optional<ReadableDocument> document) override {
        return controller_->add(std::move(source), std::move(voice), speed, std::move(document));
    }
    bool canPlay(const UUID& id) const override { return controller_->canPlay(id); }
    Task<bool> play(UUID id, std::optional<double> from, std::shared_ptr<ReadingPlayer> player) override {
        return controller_->play(id, from, std::move(player));
    }

private:
    // Shared ownership keeps the controller alive as long as the list. It must not be null, as
    // every call dereferences it.
    const std::shared_ptr<ReadingController> controller_;
};

}  // namespace

std::shared_ptr<ReadAloudList> ReadAloudList::over(std::shared_ptr<ReadingController> controller) {
    return std::make_shared<ControllerReadAloudList>(std::move(controller));
}

}  // namespace auren
