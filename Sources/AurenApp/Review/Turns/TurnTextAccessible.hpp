#pragma once

#include <QAccessibleWidget>
#include <QString>
#include <QStringList>

namespace auren {

class TurnTextView;

// The accessibility of a turn's text: static text with its help, whose
// actions are the view's per-word commands, named by their titles.
class TurnTextAccessible : public QAccessibleWidget {
public:
    explicit TurnTextAccessible(TurnTextView* view);

    // Makes every TurnTextView answer with this interface (once per process).
    static void install();

    QString text(QAccessible::Text kind) const override;
    QStringList actionNames() const override;
    QString localizedActionName(const QString& name) const override;
    QString localizedActionDescription(const QString& name) const override;
    QStringList keyBindingsForAction(const QString& name) const override;
    void doAction(const QString& name) override;

    static const QString help;

private:
    TurnTextView* view() const;
};

}  // namespace auren
