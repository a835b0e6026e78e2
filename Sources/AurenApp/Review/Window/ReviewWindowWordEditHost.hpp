#pragma once

#include <memory>
#include <optional>
#include <string>

#include "AurenAppModel/Review/WordEdits/ReviewWordEditHost.hpp"

namespace auren {

class ReviewWindow;
struct ReviewWindowShared;

// The review window as its word edit coordinator reaches it. Holds the
// window weakly: once it is gone every answer is empty and every step does
// nothing. Main thread only.
class ReviewWindowWordEditHost final : public ReviewWordEditHost {
public:
    ReviewWindowWordEditHost(std::weak_ptr<ReviewWindow> window, ReviewWindowShared& shared)
        : window_(std::move(window)), shared_(shared) {}

    bool closing() const override;
    bool holdsJoins() const override;
    std::optional<TypedWordEdit> takeOpenWordEdit() override;
    void closeWindow() override;
    void refresh() override;
    void refreshFooter() override;
    void refreshToolbar() override;
    Task<void> saveTypedEdit(TypedWordEdit edit, ReviewWordEditWait::Committed committed) override;
    void dropJoins() override;
    void setProblem(std::optional<std::string> problem) override;
    void setNotice(std::optional<std::string> notice) override;
    void closeRefused() override;
    bool editingWords() const override;
    void startEditingWords() override;
    bool reopenWordEdit(const TypedWordEdit& edit, const std::string& message) override;

private:
    std::weak_ptr<ReviewWindow> window_;
    ReviewWindowShared& shared_;
};

}  // namespace auren
