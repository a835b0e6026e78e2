#include "AurenApp/MainWindow/Meetings/MeetingCellReuse.hpp"

#include <QTableView>

namespace auren {

MeetingCellReuse::MeetingCellReuse(QTableView& table) : QStyledItemDelegate(&table), store_(new QWidget(&table)) {
    store_->hide();
}

MeetingCellReuse::~MeetingCellReuse() = default;

QWidget* MeetingCellReuse::take(const std::string& identifier) {
    const auto found = free_.find(identifier);
    if (found == free_.end() || found->second.empty()) return nullptr;
    QWidget* cell = found->second.back();
    found->second.pop_back();
    return cell;
}

std::size_t MeetingCellReuse::kept(const std::string& identifier) const {
    const auto found = free_.find(identifier);
    return found == free_.end() ? 0 : found->second.size();
}

void MeetingCellReuse::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    const std::string identifier = editor->objectName().toStdString();
    if (identifier.rfind("meeting.", 0) != 0 || dynamic_cast<IdentifiedCell*>(editor) == nullptr) {
        QStyledItemDelegate::destroyEditor(editor, index);
        return;
    }
    editor->hide();
    editor->setParent(store_);
    free_[identifier].push_back(editor);
}

}  // namespace auren
