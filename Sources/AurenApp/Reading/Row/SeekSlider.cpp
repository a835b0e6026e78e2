/*
 * Keeps a horizontal QSlider's value in whole units of a thousandth of a second and converts to
 * and from seconds on the way in and out. Arrow keys and the accessibility actions both end in
 * `step`, which calls `onStep` and leaves the slider's own value alone, so the owner decides what
 * a step does. A left press beside the knob first moves the knob, then goes through QSlider's
 * normal press handling. Assistive tools reach the slider through an accessible object that reads
 * its live state at each call, made by a factory the first slider installs.
 */
#include "AurenApp/Reading/Row/SeekSlider.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStringList>

namespace auren {

namespace {

// What assistive technology sees of a seek slider: a slider whose value is
// the position text and whose increase and decrease actions step it.
class SeekSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SeekSliderAccessible(SeekSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    // QAccessibleWidget knows nothing of the value interface added here, so it is handed out by
    // hand. The static_cast is needed before the conversion to void*, because the second base lies
    // at another address than the object itself.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return QString::fromStdString(seekSlider()->positionText);
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // A disabled slider offers neither action, only what the base class lists.
        if (seekSlider()->isEnabled()) names << increaseAction() << decreaseAction();
        return names;
    }

    void doAction(const QString& name) override {
        if (name == increaseAction())
            seekSlider()->step(1);
        else if (name == decreaseAction())
            seekSlider()->step(-1);
        else
            QAccessibleWidget::doAction(name);
    }

    QVariant currentValue() const override { return seekSlider()->seconds(); }
    // A value written by an assistive tool is dropped; such tools move the position through the
    // increase and decrease actions.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return seekSlider()->maximumSeconds(); }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 15.0; }

private:
    SeekSlider* seekSlider() const { return static_cast<SeekSlider*>(widget()); }
};

// The class name Qt passes is ignored and the object's real type is tested instead, since
// SeekSlider declares no meta-object of its own. Null tells Qt to go on to other factories.
QAccessibleInterface* seekSliderAccessibleFactory(const QString&, QObject* object) {
    if (auto* slider = dynamic_cast<SeekSlider*>(object)) return new SeekSliderAccessible(slider);
    return nullptr;
}

int seekSliderUnits(double seconds) {
    // NaN and infinity count as 0, because rounding and clamping would not turn NaN into a valid
    // int.
    if (!std::isfinite(seconds)) return 0;
    const double units = std::round(seconds * SeekSlider::unitsPerSecond);
    // Clamped while still a double, as casting a value beyond int's range is undefined. 65.25 s
    // gives 65250 units, −3 s gives 0, and anything above 2,000,000 s stops at 2,000,000,000,
    // which still fits a 32-bit int.
    return static_cast<int>(std::clamp(units, 0.0, 2'000'000'000.0));
}

}  // namespace

SeekSlider::SeekSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    static std::once_flag factoryInstalled;
    std::call_once(factoryInstalled, [] { QAccessible::installFactory(seekSliderAccessibleFactory); });
    setRange(0, seekSliderUnits(1));
    setSingleStep(seekSliderUnits(15));
    setPageStep(seekSliderUnits(15));
    // With tracking on, the value follows the knob during a drag, so `seconds` is current before
    // the button is let go.
    setTracking(true);
}

SeekSlider::~SeekSlider() = default;

double SeekSlider::seconds() const { return secondsOf(value()); }

void SeekSlider::setSeconds(double seconds) { setValue(seekSliderUnits(seconds)); }

double SeekSlider::maximumSeconds() const { return secondsOf(maximum()); }

// A length of zero, or one that is not finite, gives the range 0 to 1 rather than an empty one.
void SeekSlider::setMaximumSeconds(double seconds) { setMaximum(std::max(seekSliderUnits(seconds), 1)); }

void SeekSlider::step(double count) {
    if (onStep) onStep(count);
}

// The handled arrows never reach QSlider, which would move the value itself. Page Up, Page Down,
// Home, End and other keys keep the standard behaviour.
void SeekSlider::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        step(-1);
        event->accept();
        return;
    case Qt::Key_Right:
    case Qt::Key_Up:
        step(1);
        event->accept();
        return;
    default:
        QSlider::keyPressEvent(event);
    }
}

void SeekSlider::mousePressEvent(QMouseEvent* event) {
    // The knob moves under the pointer first, so that the standard handling
    // takes hold of it there: the press, a drag from there and the release
    // go to the bar as they do for the knob itself.
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton && maximum() > minimum()) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect knob = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QPoint at = event->position().toPoint();
        // A press on the knob leaves it where it is, so taking hold of it off-centre does not make
        // it jump.
        if (!knob.contains(at)) {
            const QRect track = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
            // Half the knob is taken off so that its centre, not its left edge, lands under the
            // pointer. With a track 200 wide at x 0, a knob 20 wide and a click at 110, `from` is
            // 110 − 9 = 101 of a travel of 180; in a range of 0 to 180000 that is 101000, or 101
            // s. Clicks near the ends go to the minimum or maximum.
            const int from = at.x() - (knob.center().x() - knob.left()) - track.x();
            setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), from,
                                                              track.width() - knob.width(), option.upsideDown));
        }
    }
    QSlider::mousePressEvent(event);
}

}  // namespace auren
