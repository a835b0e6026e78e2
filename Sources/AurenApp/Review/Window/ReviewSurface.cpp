/*
 * Lets the review's content live in its own key window or inside a host widget, with the same
 * calls for both. embed moves the content out of the owned window, which is kept because
 * KeyMonitor still routes the host's keys through it. From then on window answers with the host,
 * and close runs the embedder's callback in place of closing a window.
 */
#include "AurenApp/Review/Window/ReviewSurface.hpp"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"

namespace auren {

// The key monitor of an embedding: an application event filter that routes
// the keys of the host window through the review's key window while the
// content shows in the host.
class ReviewSurface::KeyMonitor final : public QObject {
public:
    explicit KeyMonitor(ReviewSurface& surface) : surface_(surface) { qApp->installEventFilter(this); }
    ~KeyMonitor() override {
        // The application object may already be gone when the monitor is destroyed.
        if (qApp != nullptr) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        QWidget* host = surface_.host_;
        if (host == nullptr) return false;
        // Both types arrive as a QKeyEvent, which the cast at the end relies on.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        // An application filter sees the events of every window, so keys for a separate dialog or
        // another window pass through untouched.
        if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != host) return false;
        QWidget* content = surface_.content_;
        if (content == nullptr || content->window() != host || !content->isVisible()) return false;
        return surface_.ownedWindow_->route(watched, *static_cast<QKeyEvent*>(event), *host);
    }

private:
    ReviewSurface& surface_;
};

ReviewSurface::ReviewSurface(std::unique_ptr<ReviewKeyWindow> window) : ownedWindow_(std::move(window)) {}

ReviewSurface::~ReviewSurface() {
    keyMonitor_.reset();
}

QWidget* ReviewSurface::window() const {
    if (host_) return host_;
    return ownedWindow_.get();
}

// Both refusals come before the content is taken, so a failed call leaves it in the owned window.
// Null means nothing was embedded.
QWidget* ReviewSurface::embed(QWidget* host, std::function<void()> onClose) {
    if (host_ || host == nullptr) return nullptr;
    if (ownedWindow_->contentView() == nullptr) return nullptr;
    QWidget* content = ownedWindow_->takeContentView();
    host_ = host;
    content_ = content;
    onEmbeddedClose_ = std::move(onClose);
    keyMonitor_ = std::make_unique<KeyMonitor>(*this);
    return content;
}

void ReviewSurface::close() {
    if (!host_) {
        ownedWindow_->close();
        return;
    }
    keyMonitor_.reset();
    // Moved out and cleared before it runs, so a callback that calls close again does not run
    // twice.
    std::function<void()> run = std::move(onEmbeddedClose_);
    onEmbeddedClose_ = nullptr;
    if (run) run();
}

bool ReviewSurface::showsSheet() const {
    return sheet_ && sheet_->isVisible();
}

}  // namespace auren
