/*
 * Fills the About dialog once, in its constructor, from the build it is given: a heading and a
 * credits text above one OK button. The widgets are children of the dialog, which deletes them, so
 * the pointers it keeps need no clean-up.
 */
#include "AurenApp/About/AboutDialog.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "AurenApp/About/AboutCredits.hpp"
#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"

namespace auren {

AboutDialog::AboutDialog(const BuildProperties& build, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(title));
    setObjectName(QStringLiteral("about"));
    resize(520, 460);

    auto* symbol = new QLabel(this);
    symbol->setPixmap(SymbolImage::icon("waveform", palette().color(QPalette::WindowText)).pixmap(48, 48));
    symbol->setAlignment(Qt::AlignTop);
    heading_ = new QLabel(this);
    heading_->setTextFormat(Qt::RichText);
    // The label reads its text as markup, so the version is escaped first: a "<" in it shows as
    // written.
    heading_->setText(QStringLiteral("<b>Murmel</b><br>Version %1")
                          .arg(QString::fromStdString(build.version).toHtmlEscaped()));
    heading_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    credits_ = new QTextBrowser(this);
    // A click on a link leaves the credits in place; otherwise the browser would try to load the
    // target over them.
    credits_->setOpenLinks(false);
    credits_->setFrameShape(QFrame::NoFrame);
    QPalette creditsPalette = credits_->palette();
    // Base is what a text view paints behind its text; the window's colour there makes the credits
    // blend into the dialog.
    creditsPalette.setColor(QPalette::Base, creditsPalette.color(QPalette::Window));
    credits_->setPalette(creditsPalette);
    credits_->setHtml(AboutCredits::attributed(build, palette().color(QPalette::WindowText)));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(symbol);
    top->addWidget(heading_, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(credits_, 1);
    column->addWidget(buttons);
}

AboutDialog::~AboutDialog() = default;

}  // namespace auren
