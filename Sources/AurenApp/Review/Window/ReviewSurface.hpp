#pragma once

#include <QPointer>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace auren {

class ReviewKeyWindow;

// Where a review is shown: its own window, or a host window (the main
// window's meeting view) that it lends its content to. While embedded, the
// keys typed in the host while the content shows there go to the review's
// key handlers just as in its own window. Keeps the window-modal dialog the review
// has open, so that leaving for it counts as staying. Main thread only.
class ReviewSurface {
public:
    // Owns the window.
    explicit ReviewSurface(std::unique_ptr<ReviewKeyWindow> window);
    ~ReviewSurface();
    ReviewSurface(const ReviewSurface&) = delete;
    ReviewSurface& operator=(const ReviewSurface&) = delete;

    ReviewKeyWindow& ownedWindow() const { return *ownedWindow_; }
    // The window the review lives in: the host while embedded, else its own.
    QWidget* window() const;
    bool isEmbedded() const { return !host_.isNull(); }
    QWidget* host() const { return host_; }

    // Lends the content to `host` and returns it for the host to place;
    // nothing when already embedded or when there is no content.
    QWidget* embed(QWidget* host, std::function<void()> onClose);
    // Ends the review's presence on screen: the own window closes, or an
    // embedding ends (its onClose run once). Safe to call again.
    void close();

    // Set by the embedding host; run when the review refuses to close.
    std::function<void()> onCloseRefused;

    // The window-modal dialog the review has open on its window (kept
    // weakly); whether one shows now.
    void setSheet(QWidget* dialog) { sheet_ = dialog; }
    bool showsSheet() const;

private:
    class KeyMonitor;

    std::unique_ptr<ReviewKeyWindow> ownedWindow_;
    QPointer<QWidget> host_;
    QPointer<QWidget> content_;
    std::function<void()> onEmbeddedClose_;
    std::unique_ptr<KeyMonitor> keyMonitor_;
    QPointer<QWidget> sheet_;
};

}  // namespace auren
