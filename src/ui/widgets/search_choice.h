#pragma once

// The choice of one record among many, which typing narrows: a search field over a list of the
// entries the caller's search gives for the typed text. The caller bounds what the search reads,
// so the choice opens and answers a key at once, however many records there are; the toolkit's
// item dialog, by contrast, measures every one of its entries before it shows.

#include "ui/prompter.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QListView>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

/// The entries of one search, set in one reset.
class SearchChoiceModel : public QAbstractListModel {
    Q_OBJECT
  public:
    static constexpr int KeyRole = Qt::UserRole + 1;
    using QAbstractListModel::QAbstractListModel;

    void set_entries(std::vector<ChoiceEntry> entries);
    const std::vector<ChoiceEntry>& entries() const { return _entries; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<ChoiceEntry> _entries;
};

/// For an item view's keyboardSearch() beside the search field that reads its rows: the typed
/// text goes on in `search_field`, which takes the focus for the keys that follow, instead of the
/// view's own search, which compares (and first formats) the texts of its rows.
void continue_in_search_field(QLineEdit* search_field, const QString& typed);

/// The list of the entries; a key typed in it goes on in the search field.
class SearchChoiceList : public QListView {
    Q_OBJECT
  public:
    SearchChoiceList(QLineEdit* search_field, QWidget* parent = nullptr);
    void keyboardSearch(const QString& search) override;

  private:
    QLineEdit* _search_field;
};

/// The modal choice: label, search field, list, a hint line and OK / Cancel (the toolkit's own
/// texts). It opens with the entries of the empty text and their current entry; each change of
/// the text asks the search again. Up, Down, Page Up and Page Down in the field move the current
/// entry, so one can go on typing; Return (in the field or the list), a double-click or OK
/// chooses the current entry, and with none current Return does nothing; Escape and Cancel
/// choose nothing.
class SearchChoiceDialog : public QDialog {
    Q_OBJECT
  public:
    SearchChoiceDialog(const QString& title, const QString& label, const QString& placeholder, ChoiceSearch search,
                       QWidget* parent = nullptr);

    /// The key of the chosen entry; no value unless the dialog was accepted.
    std::optional<QVariant> chosen_key() const { return _chosen; }

    QLineEdit* search_field() const { return _search; }
    SearchChoiceList* list() const { return _list; }
    SearchChoiceModel* model() const { return _model; }
    QLabel* hint_label() const { return _hint; }
    QPushButton* ok_button() const { return _ok; }
    QPushButton* cancel_button() const { return _cancel; }
    /// The texts of the entries shown, in order.
    QStringList entry_texts() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _search_entries();
    void _show_current(int row);
    void _choose_current();

    ChoiceSearch _search_function;
    QLineEdit* _search;
    SearchChoiceList* _list;
    SearchChoiceModel* _model;
    QLabel* _hint;
    QPushButton* _ok;
    QPushButton* _cancel;
    std::optional<QVariant> _chosen;
};

} // namespace ui
