#pragma once

#include <functional>

#include "AurenApp/MainWindow/Widgets/CellWidgetDelegate.hpp"

namespace auren {

// The samples list's Forget column: a flat button in each row, its title,
// tool tip, spoken name and enabled state read from the cell's roles of a
// `PeopleTableModel`. A click calls `onForget` with the button's row,
// after the click is over: the change it starts makes the rows again, the
// button with them.
class SampleForgetDelegate : public CellWidgetDelegate {
public:
    explicit SampleForgetDelegate(std::function<void(int row)> onForget, QObject* parent = nullptr);
    ~SampleForgetDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

private:
    std::function<void(int)> onForget_;
};

}  // namespace auren
