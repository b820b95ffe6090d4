#pragma once

// The entries of a long choice box (every gig, every contact) set in one reset. A QComboBox
// filled by addItem() builds an item object and announces a row insertion per entry, which costs
// about a second for ten thousand gigs; this model costs one string per entry, and entries given
// by their keys (the ids of the records, in the box's order) cost a key until their text is
// first asked for: shown in the box or its pop-up, or compared while the user types to jump.

#include <QAbstractListModel>
#include <QDate>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <vector>

class QComboBox;

namespace ui {

/// The texts of the entries of these keys, one per key, in their order.
using ChoiceTexts = std::function<QStringList(const std::vector<qint64>& keys)>;

class ChoiceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    /// The number of keyed entries whose texts are read together: about what an open pop-up shows.
    static constexpr int PAGE = 64;

    /// Replaces every entry: its text and, when given, its data (Qt::UserRole, as
    /// QComboBox::itemData() reads it), one per text.
    void set_entries(QStringList texts, QVariantList data = {});
    /// Replaces every entry: first the `leading` texts, then one entry per key, whose data is its
    /// key and whose text `read` gives, for its page of PAGE keyed entries, the first time one of
    /// them is asked for. A text that cannot be read is empty and read again when next asked for.
    void set_keyed_entries(QStringList leading, std::vector<qint64> keys, ChoiceTexts read);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    /// Entries added one by one (QComboBox::addItem) go through these two.
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// As every model matches, after reading every text when the texts are compared (typing to
    /// jump to an entry, QComboBox::findText()).
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

    /// Whether the text of the entry in `row` has been read (or was given).
    bool is_read(int row) const;

private:
    enum class Entry : char { Text, Unread, Read };
    /// Reads the texts of the unread keyed entries among rows `first` to `last`.
    void _read(int first, int last) const;

    mutable QStringList _texts;
    QVariantList _data;                ///< empty, or one per text
    std::vector<qint64> _keys;         ///< one per text: the key of a keyed entry
    mutable std::vector<Entry> _kinds; ///< one per text
    ChoiceTexts _reader;
};

/// Puts `texts` (with their `data`, when given) into `box` through a ChoiceListModel owned by
/// the box; the first entry becomes current. The box is as wide as the longest entry's number of
/// characters (at most 40), so that opening it measures no entry in its font.
void set_choices(QComboBox* box, QStringList texts, QVariantList data = {});

/// Puts the `leading` texts and then the entries of `keys`, read as they are shown by `read`
/// (ChoiceListModel::set_keyed_entries), into `box`; the first entry becomes current. The box is
/// at least `chars` characters wide and takes the width its layout gives it: its entries are not
/// read to measure them.
void set_keyed_choices(QComboBox* box, QStringList leading, std::vector<qint64> keys, ChoiceTexts read, int chars);

/// The entry of a dated record in a choice box: "title  (dd.MM.yyyy)", "?" for an invalid date.
QString dated_choice(const QString& title, const QDate& date);

/// The entries of the gigs of these ids, as dated_choice() writes them: a ChoiceTexts of gigs.
QStringList gig_choice_texts(const std::vector<qint64>& gig_ids);

} // namespace ui
