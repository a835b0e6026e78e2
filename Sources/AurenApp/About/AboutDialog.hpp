#pragma once

#include <QDialog>

#include "AurenApp/About/BuildProperties.hpp"

class QLabel;
class QTextBrowser;

namespace auren {

// The About dialog, laid out as the toolkit's About box: the app's symbol,
// its name and version, and its credits (`AboutCredits::attributed`) in a
// scrolling, read-only text; OK or Escape closes it. It does not block: the
// app goes on while it shows.
class AboutDialog final : public QDialog {
public:
    static constexpr const char* title = "About Murmel";

    explicit AboutDialog(const BuildProperties& build, QWidget* parent = nullptr);
    ~AboutDialog() override;

    QLabel* heading() const noexcept { return heading_; }
    QTextBrowser* credits() const noexcept { return credits_; }

private:
    QLabel* heading_ = nullptr;
    QTextBrowser* credits_ = nullptr;
};

}  // namespace auren
