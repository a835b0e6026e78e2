/*
 * Lays out the dictation preview and puts it on screen as two separate panels, one for the content
 * and one for the close button. fill() sets the texts, places the views and returns a height,
 * which show() needs to size and position the panels; hide() takes both down and empties them.
 * dismiss() and hideIfUnchanged() both end in hide(). They work with the public dismissed flag and
 * contentToken, but clearing the flag and raising the token are left to the callers.
 */
#include "AurenApp/Dictation/Overlay/DictationOverlay.hpp"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QRectF>
#include <QScreen>
#include <QToolButton>

#include "AurenApp/Dictation/Overlay/DictationLevelView.hpp"
#include "AurenApp/Dictation/Overlay/LatestWords.hpp"
#include "AurenApp/Dictation/Overlay/OverlayPanel.hpp"
#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"

namespace auren {

namespace {

// The dark translucent background of a heads-up panel, and its texts.
const QColor overlayBackground(28, 28, 30, 230);
const QColor overlayText(255, 255, 255);
const QColor overlaySecondaryText(255, 255, 255, 150);
const QColor overlayAttention(255, 149, 0);
constexpr int overlayCloseIconSize = 18;

QFont overlayFont(double points, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

QLabel* overlayLabel(QWidget* parent, const QFont& font, const QColor& color) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The height `text` takes in `font` wrapped at `width` (0 for no text).
double wrappedHeight(const QString& text, const QFont& font, double width) {
    if (text.isEmpty()) return 0;
    // The huge height leaves the width as the only limit, so the result is the full wrapped
    // height.
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWordWrap, text).height();
}

}  // namespace

DictationOverlay::DictationOverlay()
    : panel_(std::make_unique<OverlayPanel>(OverlayPanel::Look{true, overlayBackground})),
      closePanel_(std::make_unique<OverlayPanel>(OverlayPanel::Look{false, Qt::transparent})) {
    panel_->setWindowTitle(QStringLiteral("Dictation preview"));
    panel_->resize(panelWidth, 80);
    closePanel_->setWindowTitle(QStringLiteral("Dismiss dictation preview"));
    closePanel_->setFixedSize(closeSize, closeSize);

    titleLabel_ = overlayLabel(panel_.get(), overlayFont(13, QFont::DemiBold), overlayText);
    titleLabel_->setWordWrap(true);
    hintLabel_ = overlayLabel(panel_.get(), overlayFont(12, QFont::Normal), overlaySecondaryText);
    hintLabel_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    attentionIcon_ = overlayLabel(panel_.get(), titleLabel_->font(), overlayAttention);
    attentionIcon_->setPixmap(SymbolImage::pixmap("exclamationmark.triangle.fill", attentionSize, overlayAttention));
    attentionIcon_->setAccessibleName(QStringLiteral("Needs attention"));
    attentionIcon_->setFixedSize(attentionSize, attentionSize);
    levelView_ = new DictationLevelView(panel_.get());
    previewLabel_ = overlayLabel(panel_.get(), overlayFont(15, QFont::Normal), overlayText);
    previewLabel_->setWordWrap(true);

    closeButton_ = new QToolButton(closePanel_.get());
    closeButton_->setAutoRaise(true);
    closeButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    closeButton_->setIcon(SymbolImage::pixmap("xmark.circle.fill", overlayCloseIconSize, QColor(200, 200, 204)));
    closeButton_->setIconSize(QSize(overlayCloseIconSize, overlayCloseIconSize));
    closeButton_->setAccessibleName(QStringLiteral("Dismiss"));
    closeButton_->setToolTip(QString::fromUtf8(closeToolTip));
    closeButton_->setFocusPolicy(Qt::NoFocus);
    closeButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    closeButton_->setGeometry(0, 0, closeSize, closeSize);
    // The button is also the connection's context object, so the connection ends with it; the
    // button dies with closePanel_, a member of this overlay.
    QObject::connect(closeButton_, &QToolButton::clicked, closeButton_, [this] { dismiss(); });

    clear();
}

DictationOverlay::~DictationOverlay() = default;

// The order matters: layOutHeader() reads the visibility and texts set in the first steps, and the
// preview's position depends on the header height it returns.
int DictationOverlay::fill(const Content& content) {
    // 1. The level bars: emptied when not listening, shown exactly while
    // listening.
    if (!content.listening) levelView_->reset();
    levelView_->setVisible(content.listening);
    // 2. Title, hint, attention sign.
    titleLabel_->setText(content.title);
    // Kept whole here because layOutHeader() writes a possibly shortened copy into the label.
    fullHint_ = content.hint.value_or(QString());
    hintLabel_->setVisible(content.hint.has_value());
    attentionIcon_->setVisible(content.attention);
    // 3. The latest words that fit.
    const QFont previewFont = previewLabel_->font();
    previewLabel_->setText(latestWords(content.text, previewFont));
    // 4 and 5. The header, then the preview under it.
    headerHeight_ = layOutHeader();
    const double oneLine = QFontMetricsF(previewFont).height();
    const double previewHeight = wrappedHeight(previewLabel_->text(), previewFont, LatestWords::previewWidth);
    // An empty text measures 0, so the box is held at one line and the panel does not collapse
    // before the first words.
    const double previewBox = std::max(oneLine, previewHeight);
    previewLabel_->setGeometry(sideMargin, topMargin + headerHeight_ + stackSpacing,
                               static_cast<int>(LatestWords::previewWidth), static_cast<int>(std::ceil(previewBox)));
    // With a header of 16 and a preview box of 19 this gives 19 + 16 + 8 + 28 = 71; the top margin
    // is counted twice to serve as the bottom margin too.
    return static_cast<int>(std::ceil(previewBox + headerHeight_ + stackSpacing + 2 * topMargin));
}

// Works in three passes: it measures the hint and then the title in the room left, finds a
// baseline deep enough for the tallest visible view, and places the views from left to right while
// tracking the lowest bottom edge.
int DictationOverlay::layOutHeader() {
    const QFontMetricsF titleMetrics(titleLabel_->font());
    const QFontMetricsF hintMetrics(hintLabel_->font());
    // isHidden() gives the view's own state. isVisible() would be false for every view while the
    // panel itself is not shown, and fill() runs before show().
    const bool attention = !attentionIcon_->isHidden();
    const bool level = !levelView_->isHidden();
    const bool hint = !hintLabel_->isHidden();
    const double rowWidth = panelWidth - sideMargin - headerTrailing;

    // The title's room: what the other views of the row take.
    const int hintWidth =
        hint ? std::min(static_cast<int>(std::ceil(hintMetrics.horizontalAdvance(fullHint_))), hintWidthLimit) : 0;
    // The sign adds 22, its 14 pixels plus the spacing of 8, and the bars add 31, their 23 plus 8.
    // With both and a hint 100 wide, 48 + 31 + 108 = 187 is reserved.
    const int reserved = (attention ? 48 : 26) + (level ? 31 : 0) + (hint ? hintWidth + headerSpacing : 0);
    const double titleRoom = LatestWords::previewWidth - reserved;
    const QString title = titleLabel_->text();
    const QRectF titleWrapped =
        title.isEmpty() ? QRectF() : titleMetrics.boundingRect(QRectF(0, 0, titleRoom, 1e9), Qt::TextWordWrap, title);
    // A single word longer than the room cannot wrap and measures wider than it, hence the cap.
    const int titleWidth = static_cast<int>(std::ceil(std::min(titleRoom, titleWrapped.width())));
    // At least one line, even for an empty title, and at most three.
    const double titleHeight =
        std::min(std::max(titleWrapped.height(), titleMetrics.height()), titleLines * titleMetrics.lineSpacing());
    hintLabel_->setText(hint ? hintMetrics.elidedText(fullHint_, Qt::ElideRight, hintWidth) : QString());

    // Every view stands on the title's first baseline: the sign and the
    // bars with their bottom on it.
    double baseline = titleMetrics.ascent();
    // The largest ascent wins: with a title ascent of 12 and the 14-pixel sign the baseline is 14,
    // and the title starts 2 pixels lower.
    if (hint) baseline = std::max(baseline, hintMetrics.ascent());
    if (attention) baseline = std::max(baseline, static_cast<double>(attentionSize));
    if (level) baseline = std::max(baseline, static_cast<double>(levelView_->sizeHint().height()));
    double bottom = 0;
    int x = sideMargin;
    const auto place = [&](QWidget* view, int width, double ascent, double height) {
        const double top = baseline - ascent;
        view->setGeometry(x, topMargin + static_cast<int>(std::round(top)), width, static_cast<int>(std::ceil(height)));
        bottom = std::max(bottom, top + height);
        x += width + headerSpacing;
    };
    if (attention) place(attentionIcon_, attentionSize, attentionSize, attentionSize);
    if (level) {
        const QSize levelSize = levelView_->sizeHint();
        place(levelView_, levelSize.width(), levelSize.height(), levelSize.height());
    }
    // An empty title measures 0 wide; the label still gets one pixel.
    place(titleLabel_, std::max(titleWidth, 1), titleMetrics.ascent(), titleHeight);
    if (hint) {
        // Leaves the running position and aligns the hint to the right: the row is 520 - 18 - 44 =
        // 458 wide, so the hint ends at 476, before the close panel's left edge at 488.
        x = sideMargin + static_cast<int>(rowWidth) - hintWidth;
        place(hintLabel_, hintWidth, hintMetrics.ascent(), hintMetrics.height());
    }
    return static_cast<int>(std::ceil(bottom));
}

void DictationOverlay::show(int height) {
    // Null when the pointer is on no screen. Without a primary screen either, the panel keeps its
    // present position.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    QPoint origin = panel_->pos();
    if (screen != nullptr) {
        const QRect available = screen->availableGeometry();
        // On an available area of 1920 × 1040 at 0, 0 and a height of 100, the origin is 960 - 260
        // = 700 and 1040 - 70 - 100 = 870.
        origin = QPoint(available.x() + available.width() / 2 - panelWidth / 2,
                        available.y() + available.height() - bottomOffset - height);
    }
    panel_->setGeometry(QRect(origin, QSize(panelWidth, height)));
    panel_->show();
    panel_->raise();
    panel_->update();
    // The close panel does not follow the main panel by itself, so each show moves it too. It is
    // raised last because it overlaps the main panel and must stay on top to be clickable.
    closePanel_->move(origin.x() + panelWidth - closeInset - closeSize, origin.y() + closeInset);
    closePanel_->show();
    closePanel_->raise();
}

// The panels go down before the content is cleared, so the preview does not turn blank while still
// on screen.
void DictationOverlay::hide() {
    showingAttention = false;
    closePanel_->hide();
    panel_->hide();
    clear();
}

// Leaves headerHeight_ at the last fill's value.
void DictationOverlay::clear() {
    titleLabel_->clear();
    hintLabel_->clear();
    fullHint_.clear();
    previewLabel_->clear();
    hintLabel_->setVisible(false);
    attentionIcon_->setVisible(false);
    levelView_->reset();
    levelView_->setVisible(false);
}

void DictationOverlay::dismiss() {
    dismissed = true;
    hide();
}

// A hide scheduled at token 4 does nothing once newer content has raised the token to 5.
bool DictationOverlay::hideIfUnchanged(int token) {
    if (contentToken != token) return false;
    hide();
    return true;
}

bool DictationOverlay::isShown() const { return panel_->isVisible(); }

// Applies to the main panel alone; the close panel keeps its own opacity.
void DictationOverlay::setOpacity(double opacity) { panel_->setWindowOpacity(opacity); }

double DictationOverlay::opacity() const { return panel_->windowOpacity(); }

QString DictationOverlay::latestWords(const QString& text, const QFont& font) { return LatestWords::of(text, font); }

}  // namespace auren
