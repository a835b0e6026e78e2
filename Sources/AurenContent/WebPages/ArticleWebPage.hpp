#pragma once

#include <QWebEnginePage>

#include <functional>

namespace auren {

// The off-screen page an article is read from: its navigation requests are
// answered by the policy its loader sets, and it never opens a window.
class ArticleWebPage final : public QWebEnginePage {
public:
    // Whether a navigation may go on: its address, type and whether it is the
    // main frame's.
    using NavigationPolicy = std::function<bool(const QUrl&, NavigationType, bool)>;

    explicit ArticleWebPage(QWebEngineProfile* profile) : QWebEnginePage(profile) {}

    // None: every navigation goes on.
    void setNavigationPolicy(NavigationPolicy policy) { policy_ = std::move(policy); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        return policy_ ? policy_(url, type, isMainFrame) : true;
    }
    // A page's request for a new window is cancelled.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    NavigationPolicy policy_;
};

}  // namespace auren
