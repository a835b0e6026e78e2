/*
 * Connects TurnTextView to Qt's accessibility: a factory registered with QAccessible wraps such a
 * view, and the wrapper answers from the view's current state. Listing the actions and performing
 * one both ask the view to build its command list anew, so nothing is cached here and a name is
 * matched against the titles that hold at that moment.
 */
#include "AurenApp/Review/Turns/TurnTextAccessible.hpp"

#include <QAccessible>

#include <optional>
#include <vector>

#include "AurenApp/Review/Turns/TurnTextView.hpp"

namespace auren {

namespace {

QAccessibleInterface* turnTextAccessibleFactory(const QString&, QObject* object) {
    // Other objects yield nullptr, which lets Qt go on to its other factories.
    if (auto* view = dynamic_cast<TurnTextView*>(object)) return new TurnTextAccessible(view);
    return nullptr;
}

}  // namespace

const QString TurnTextAccessible::help =
    QStringLiteral("Click a word to play from it, or choose a word in the actions.");

TurnTextAccessible::TurnTextAccessible(TurnTextView* view) : QAccessibleWidget(view, QAccessible::StaticText) {}

void TurnTextAccessible::install() {
    // The initialiser of a static local runs once, so each TurnTextView::make can call this
    // freely.
    static const bool installed = [] {
        QAccessible::installFactory(&turnTextAccessibleFactory);
        return true;
    }();
    (void)installed;
}

TurnTextView* TurnTextAccessible::view() const { return static_cast<TurnTextView*>(widget()); }

QString TurnTextAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Help) return help;
    // An accessible name set on the view wins; the shown text stands in only while that name is
    // empty.
    if (kind == QAccessible::Name && view()->accessibleName().isEmpty()) return view()->text();
    return QAccessibleWidget::text(kind);
}

QStringList TurnTextAccessible::actionNames() const {
    QStringList names;
    if (const auto actions = view()->accessibilityCustomActions()) {
        for (const TurnTextAction& action : *actions) names.push_back(action.title);
    }
    return names;
}

QString TurnTextAccessible::localizedActionName(const QString& name) const { return name; }

QString TurnTextAccessible::localizedActionDescription(const QString& name) const { return name; }

QStringList TurnTextAccessible::keyBindingsForAction(const QString&) const { return {}; }

void TurnTextAccessible::doAction(const QString& name) {
    if (const auto actions = view()->accessibilityCustomActions()) {
        for (const TurnTextAction& action : *actions) {
            // A title that has left the rebuilt list matches nothing, and the call does nothing.
            if (action.title == name) {
                action.perform();
                return;
            }
        }
    }
}

}  // namespace auren
