#pragma once

// The page of the contacts section: the contact list (search, type and due filters, new contact,
// import from vCard and CSV files with a preview) on the left, the detail panel on the right.
// The list is an item view whose rows a delegate paints, so that thousands of contacts stay
// quick to search.

#include "controllers/contact_controller.h"
#include "database/models.h"
#include "services/import_service.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTableView;

namespace ui {
class FilterButtonRow;
}

namespace ui::contacts {

class ContactDetailPanel;

/// (text colour, background colour) of a contact type's badge; other for none.
std::pair<QString, QString> TYPE_COLOR(std::optional<models::ContactType> type);
/// The badge text of a contact type; other for none.
QString TYPE_LABEL(std::optional<models::ContactType> type);

/// One listed contact, as its row shows it; everything is taken once from the snapshot.
struct ContactListItem {
    qint64 contact_id = 0;
    QString name;
    QString company;
    QString badge;
    QString badge_color;
    QString badge_background;
    QString initials;
    QString avatar_color;

    static ContactListItem of(const contact_controller::ContactRow& contact);
};

/// The rows of the list; a refresh replaces them in one reset. A row's item (badge, initials,
/// colours) is made when the row is first painted: a search may list thousands the view never shows.
class ContactListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int ContactIdRole = Qt::UserRole + 1;
    using QAbstractListModel::QAbstractListModel;

    void set_rows(std::vector<contact_controller::ContactRow> rows);
    const ContactListItem& row_at(int row) const;
    /// The first row of the contact; -1 when it is not listed.
    int row_of(qint64 contact_id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<contact_controller::ContactRow> _rows;
    mutable std::vector<std::optional<ContactListItem>> _items;
};

/// Paints a contact row: avatar, name and company, type badge.
class ContactRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

/// The parsed records of an import as table rows: name, company, e-mail, phone and city. The
/// cells are read from the records as they are shown, so a large file costs no copy of its
/// contacts and no cell objects.
class ImportPreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ImportPreviewModel(import_service::ParsedContacts contacts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    import_service::ParsedContacts _contacts; // shares the parsed list, copies nothing
};

/// The preview of an import: the parsed records in a read-only table, OK imports them all.
class ImportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    ImportPreviewDialog(const import_service::ParsedContacts& contacts, QWidget* parent = nullptr);
    QTableView* table() const { return _table; }
    QPushButton* ok_button() const { return _ok; }
    QPushButton* cancel_button() const { return _cancel; }

private:
    QTableView* _table;
    QPushButton* _ok;
    QPushButton* _cancel;
};

class ContactListPanel : public QWidget {
    Q_OBJECT
public:
    explicit ContactListPanel(qint64 profile_id, QWidget* parent = nullptr);

    /// Rebuilds the rows from the data and the filters; leaves no row current.
    void refresh();
    /// Makes the contact's first row current (which emits contact_selected when it was not);
    /// nothing when it is not listed.
    void select_contact(qint64 contact_id);
    /// The import flow: file, parser by extension, preview, insert, result.
    void _on_import();

    ContactListModel* model() const { return _model; }
    QListView* view() const { return _view; }
    QLineEdit* search_field() const { return _search; }
    FilterButtonRow* type_filters() const { return _filters; }
    QCheckBox* due_box() const { return _due; }
    QLabel* count_label() const { return _count; }
    QPushButton* new_button() const { return _new; }
    QPushButton* import_button() const { return _import; }

Q_SIGNALS:
    void contact_selected(qint64 contact_id);
    void new_contact_requested();

private:
    qint64 _profile_id;
    ContactListModel* _model;
    QListView* _view;
    QLineEdit* _search;
    FilterButtonRow* _filters;
    QCheckBox* _due;
    QLabel* _count;
    QPushButton* _new;
    QPushButton* _import;
};

class ContactsView : public QWidget {
    Q_OBJECT
public:
    explicit ContactsView(qint64 profile_id, QWidget* parent = nullptr);

    /// The new-contact flow: dialog, creation, refresh, selection and loading of the new contact.
    void _on_new_contact();

    ContactListPanel* _list_panel;
    ContactDetailPanel* _detail_panel;

Q_SIGNALS:
    void gig_open_requested(qint64 gig_id);

private:
    qint64 _profile_id;
};

} // namespace ui::contacts
