#pragma once

// The entries of a long choice box (every gig, every contact) as one list of texts set in one
// reset. A QComboBox filled by addItem() builds an item object and announces a row insertion per
// entry, which costs about a second for ten thousand gigs; this model costs one string per entry.

#include <QAbstractListModel>
#include <QDate>
#include <QStringList>
#include <QVariantList>

class QComboBox;

namespace ui {

class ChoiceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    /// Replaces every entry: its text and, when given, its data (Qt::UserRole, as
    /// QComboBox::itemData() reads it), one per text.
    void set_entries(QStringList texts, QVariantList data = {});

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    /// Entries added one by one (QComboBox::addItem) go through these two.
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList _texts;
    QVariantList _data; ///< empty, or one per text
};

/// Puts `texts` (with their `data`, when given) into `box` through a ChoiceListModel owned by
/// the box; the first entry becomes current. The box is as wide as the longest entry's number of
/// characters (at most 40), so that opening it measures no entry in its font.
void set_choices(QComboBox* box, QStringList texts, QVariantList data = {});

/// The entry of a dated record in a choice box: "title  (dd.MM.yyyy)", "?" for an invalid date.
QString dated_choice(const QString& title, const QDate& date);

} // namespace ui
