#pragma once

// The entries of a long choice box (every gig, every contact) as one list of texts set in one
// reset. A QComboBox filled by addItem() builds an item object and announces a row insertion per
// entry, which costs about a second for ten thousand gigs; this model costs one string per entry.

#include <QAbstractListModel>
#include <QComboBox>
#include <QDate>
#include <QStringList>
#include <QVariantList>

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

/// A choice box that shows a long entry elided ("…") inside the box: the box takes the width
/// its layout gives it, and a long name does not widen the form it stands in. The open list
/// shows the entries in its own width.
class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    /// The current entry as the box shows it: elided to the width of its field.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A choice box the user types into, to find an entry or to write a text of their own: the
/// entries that contain the typed text are offered in a list under the box, which Down enters.
/// Return (or Enter) takes the typed text, or the suggestion chosen in the list, and stays in
/// the box: in a dialog it would otherwise press the default button and save a record that is
/// still being filled in.
class EditableChoiceBox : public ChoiceBox {
    Q_OBJECT
public:
    /// `matching`: whether case counts when the suggestions are found and when a typed text is
    /// taken for the entry it spells (as editing ends). With Qt::CaseSensitive a text that is
    /// no entry exactly stays as typed ("wedding" beside an entry "Wedding").
    explicit EditableChoiceBox(Qt::CaseSensitivity matching, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    /// Opens the suggestions for the typed text with the first one chosen; false when the text
    /// is the current entry's (Down then steps to the next entry) or nothing contains it.
    bool _enter_suggestions();
};

/// Puts `texts` (with their `data`, when given) into `box` through a ChoiceListModel owned by
/// the box; the first entry becomes current. The box is as wide as the longest entry's number of
/// characters (at most 40), so that opening it measures no entry in its font.
void set_choices(QComboBox* box, QStringList texts, QVariantList data = {});

/// The entry of a dated record in a choice box: "title  (dd.MM.yyyy)", "?" for an invalid date.
QString dated_choice(const QString& title, const QDate& date);

} // namespace ui
