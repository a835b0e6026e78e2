#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QAbstractTableModel>

#include "AurenCore/Dictation/DictationRecord.hpp"

namespace auren {

// The rows of the History list: day headings (not selectable) and dictations.
class HistoryRowsModel : public QAbstractTableModel {
public:
    using Row = std::variant<std::string, DictationRecord>;

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::AccessibleTextRole || !index.isValid()) return {};
        const Row& row = rows.at(static_cast<std::size_t>(index.row()));
        if (const auto* title = std::get_if<std::string>(&row)) return QString::fromStdString(*title);
        return QString::fromStdString(std::get<DictationRecord>(row).text);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        if (std::holds_alternative<std::string>(rows.at(static_cast<std::size_t>(index.row())))) return Qt::ItemIsEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    void replace(std::vector<Row> made) {
        beginResetModel();
        rows = std::move(made);
        endResetModel();
    }

    std::vector<Row> rows;
};

}  // namespace auren
