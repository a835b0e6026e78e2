/*
 * Serves the History rows as a flat table of one column from two parallel vectors: rows holds a
 * title or a record, and texts_ holds the display strings at the same position. replace() fills
 * both together, and data() relies on that when it reads texts_ by the row's number. Changing the
 * length or order of rows by other means breaks the pairing.
 */
#include "AurenApp/MainWindow/History/HistoryRowsModel.hpp"

namespace auren {

int HistoryRowsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

int HistoryRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant HistoryRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
    const std::size_t at = static_cast<std::size_t>(index.row());
    const Row& row = rows[at];
    if (const auto* title = std::get_if<std::string>(&row)) {
        switch (role) {
            case headingRole:
                return true;
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return QString::fromStdString(*title);
            default:
                return {};
        }
    }
    // Titles have returned above, so the row holds a record here.
    const DictationRecord& record = std::get<DictationRecord>(row);
    const HistoryRowText& text = texts_[at];
    switch (role) {
        case headingRole:
            return false;
        case Qt::DisplayRole:
            return QString::fromStdString(text.app);
        case Qt::AccessibleTextRole:
        case textRole:
            return QString::fromStdString(record.text);
        case Qt::AccessibleDescriptionRole:
            return QString::fromStdString(text.label);
        case timeRole:
            return QString::fromStdString(text.time);
        case badgeRole:
            // An invalid QVariant, not an empty string, stands for no badge:
            // HistoryRowDelegate::layout() tests isValid() to leave the badge out.
            return text.badge ? QVariant(QString::fromStdString(*text.badge)) : QVariant();
        case warningRole:
            return text.warning;
        default:
            return {};
    }
}

Qt::ItemFlags HistoryRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (std::holds_alternative<std::string>(rows.at(static_cast<std::size_t>(index.row())))) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void HistoryRowsModel::replace(std::vector<Made> made) {
    beginResetModel();
    rows.clear();
    texts_.clear();
    rows.reserve(made.size());
    texts_.reserve(made.size());
    for (Made& each : made) {
        if (const auto* record = std::get_if<DictationRecord>(&each.row)) {
            // Has to come before the row is moved from below, as it reads the record.
            texts_.push_back(HistoryRowText::of(*record, each.time));
        } else {
            // A blank entry for a heading keeps the two vectors in step.
            texts_.emplace_back();
        }
        rows.push_back(std::move(each.row));
    }
    endResetModel();
}

}  // namespace auren
