#pragma once

// The setlists section: the list of setlists beside the editor of one setlist (ordered entries
// from the track database, notes, statistics, PDF), the track picker, and the track database
// tab with its searchable table. Every list is an item view over a model, so ten thousand
// tracks cost one reset, not ten thousand widgets.

#include "controllers/setlist_controller.h"
#include "database/models.h"
#include "ui/prompter.h"
#include "ui/widgets/paged_rows.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QDialog>
#include <QListView>
#include <QMetaType>
#include <QTableView>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;

namespace ui {
class NotesEdit;
}

namespace ui::setlists {

using SetlistPtr = std::shared_ptr<const models::Setlist>;

/// The MIME type of an entry dragged inside the entry list: "<setlist id>:<row>".
inline const QString ENTRY_MIME_TYPE = QStringLiteral("application/x-tarvello-setlist-entry");

/// The text of a setlist's row in the list panel (name, entry count, the gig's date below).
QString setlist_row_text(const setlist_controller::SetlistRow& setlist);
/// The text of an entry row: number right-aligned in three, artist, title, BPM, key, duration.
QString entry_row_text(const models::SetlistTrack& entry);
/// How many gigs the gig choice of a new setlist lists for one typed text.
inline constexpr int GIG_CHOICE_LIMIT = 50;
/// The search behind the gig choice of a new setlist: `setl_no_gig` (its key no value) first,
/// then at most GIG_CHOICE_LIMIT of the profile's gigs whose title, venue or city contains the
/// typed text, upcoming first (find_gig_choices()), each "title  (dd.mm.yyyy)" or "(?)" with its
/// id as key. Nothing typed makes `setl_no_gig` current, a typed text its first gig; a hint
/// tells when more gigs match than are listed.
ChoiceSearch gig_link_search(qint64 profile_id);
/// "Setlist_<name>.pdf", made safe by safe_file_name(): slashes, backslashes, control
/// characters such as a line break, and the other characters a system refuses become "-"; a
/// long name is cut to fit the file system; a name of dots and blanks alone gives
/// "Setlist-<id>.pdf", which no typed name gives (record_file_name()).
QString setlist_pdf_name(const QString& setlist_name, qint64 setlist_id);

// --- Track table -------------------------------------------------------------------------------

/// The tracks of a search as table rows. The database tab shows seven columns with the BPM to
/// one decimal; the picker five, the BPM whole, and greys the tracks already in the setlist.
class TrackTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Column { Title, Artist, Genre, Bpm, Key, Year, Duration };
    static constexpr int TrackIdRole = Qt::UserRole + 1;

    TrackTableModel(std::vector<Column> columns, int bpm_decimals, QObject* parent = nullptr);

    /// Lists the tracks of these ids, in this order; their rows are read a page at a time as
    /// the table shows them.
    void set_track_ids(std::vector<qint64> track_ids);
    void set_already_in(std::set<qint64> ids) { _already_in = std::move(ids); }
    /// The track of the row, read with its page when it has not been yet.
    const models::Track& track_at(int row) const { return _tracks.at(row); }
    qint64 track_id_at(int row) const { return _tracks.id_at(row); }
    const std::vector<Column>& columns() const { return _columns; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString _cell(const models::Track& track, Column column) const;

    std::vector<Column> _columns;
    int _bpm_decimals;
    PagedRows<models::Track> _tracks;
    std::set<qint64> _already_in;
};

/// A table of tracks beside the search field that finds them. A key typed in the table goes on
/// in that field instead of the item view's own keyboard search, which would read and format
/// every row of the table to compare its text.
class TrackTableView : public QTableView {
    Q_OBJECT
public:
    TrackTableView(QLineEdit* search_field, QWidget* parent = nullptr);
    void keyboardSearch(const QString& search) override;

private:
    QLineEdit* _search_field;
};

/// The second tab: search, new, the table, edit and delete, the count.
class TrackDatabaseTab : public QWidget {
    Q_OBJECT
public:
    explicit TrackDatabaseTab(qint64 profile_id, QWidget* parent = nullptr);

    /// Reads the tracks of the search text and rebuilds the table and the count.
    void refresh();

    QLineEdit* search_field() const { return _search; }
    TrackTableView* table() const { return _table; }
    TrackTableModel* model() const { return _model; }
    QPushButton* new_button() const { return _new; }
    QPushButton* edit_button() const { return _edit; }
    QPushButton* delete_button() const { return _delete; }
    QLabel* count_label() const { return _count; }

private:
    void _on_new();
    void _on_edit();
    void _on_delete();
    int _current_row() const;

    qint64 _profile_id;
    QLineEdit* _search;
    TrackTableView* _table;
    TrackTableModel* _model;
    QPushButton* _new;
    QPushButton* _edit;
    QPushButton* _delete;
    QLabel* _count;
};

/// The modal choice of tracks to add; tracks already in the setlist are greyed but may be
/// chosen again.
class TrackPickerDialog : public QDialog {
    Q_OBJECT
public:
    TrackPickerDialog(qint64 profile_id, std::set<qint64> already_in, QWidget* parent = nullptr);

    /// The chosen ids in row order; empty unless the dialog was confirmed.
    std::vector<qint64> get_selected_ids() const { return _chosen; }

    QLineEdit* search_field() const { return _search; }
    TrackTableView* table() const { return _table; }
    TrackTableModel* model() const { return _model; }
    QPushButton* add_button() const { return _add; }
    QPushButton* cancel_button() const { return _cancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _search_tracks();
    /// Down in the search field: into the table, selecting its current row (the first when none
    /// is current) unless rows are selected.
    void _enter_table();
    /// Return in the search field or the table: adds the selected rows; with none selected it
    /// adds nothing and the picker stays open.
    void _confirm_by_keys();
    void _on_confirm();

    qint64 _profile_id;
    QLineEdit* _search;
    TrackTableView* _table;
    TrackTableModel* _model;
    QPushButton* _add;
    QPushButton* _cancel;
    std::vector<qint64> _chosen;
};

// --- Setlist list ------------------------------------------------------------------------------

/// The rows of the setlist list; each carries its setlist id.
class SetlistListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int SetlistIdRole = Qt::UserRole + 1;
    using QAbstractListModel::QAbstractListModel;

    void set_setlists(const std::vector<setlist_controller::SetlistRow>& setlists);
    /// The setlist id of every row, in row order.
    std::vector<qint64> setlist_ids() const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<std::pair<qint64, QString>> _rows;
};

class SetlistListPanel : public QWidget {
    Q_OBJECT
public:
    explicit SetlistListPanel(qint64 profile_id, QWidget* parent = nullptr);

    /// Reads the setlists again; the row at the remembered index is current again, silently.
    void refresh();
    /// The new-setlist flow: name, gig link (a choice that typing narrows), creation, selection.
    void _on_new();
    /// Deletes the current row's setlist after the question.
    void _on_delete();

    QListView* view() const { return _view; }
    SetlistListModel* model() const { return _model; }
    /// The listed setlists' ids, in row order.
    std::vector<qint64> setlist_ids() const { return _model->setlist_ids(); }
    QPushButton* new_button() const { return _new; }
    QPushButton* delete_button() const { return _delete; }

Q_SIGNALS:
    void setlist_selected(ui::setlists::SetlistPtr setlist);
    /// After a setlist was deleted, so that whoever shows it lets it go.
    void setlist_deleted(qint64 setlist_id);

private:
    qint64 _profile_id;
    QListView* _view;
    SetlistListModel* _model;
    QPushButton* _new;
    QPushButton* _delete;
    /// The setlist of the row, read whole (the list holds its rows' texts only); a row whose
    /// setlist is gone gives nothing.
    SetlistPtr _setlist_at(int row) const;
};

// --- Setlist editor ----------------------------------------------------------------------------

/// One shown entry: the stored position it stands for, its track and its text.
struct EntryRow {
    qint64 position = 0;
    qint64 track_id = 0;
    QString text;
    QString genre;
};

class EntryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int TrackIdRole = Qt::UserRole + 1;
    static constexpr int PositionRole = Qt::UserRole + 2;
    using QAbstractListModel::QAbstractListModel;

    void set_rows(qint64 setlist_id, std::vector<EntryRow> rows);
    const std::vector<EntryRow>& rows() const { return _rows; }
    qint64 setlist_id() const { return _setlist_id; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    qint64 _setlist_id = 0;
    std::vector<EntryRow> _rows;
};

/// Where an entry row draws its number ("9." or "10.", the text up to the first point) inside
/// `text_rect`: right-aligned in a column as wide as "000." in `metrics`, so that the points of
/// every row stand one above the other in a proportional font. The rest of the row follows it.
QRect entry_number_rect(const QFontMetrics& metrics, const QRect& text_rect, const QString& number);

/// The entry list: rows move by drag and drop inside the list (our own MIME type); Delete,
/// Backspace and Ctrl+Up/Down are passed on to the editor, never used as a type-ahead search.
class EntryListView : public QListView {
    Q_OBJECT
public:
    explicit EntryListView(QWidget* parent = nullptr);

Q_SIGNALS:
    /// A row was dropped: `from` is its row, `to` the gap it was dropped into (0 to count).
    void entry_dropped(int from, int to);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supported) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// The dragged row of data that belongs to this list's setlist; no value otherwise.
    std::optional<int> _dragged_row(const QMimeData* data) const;
    int _gap_at(const QPoint& pos) const;

    int _drop_gap = -1;
};

class SetlistEditor : public QWidget {
    Q_OBJECT
public:
    explicit SetlistEditor(qint64 profile_id, QWidget* parent = nullptr);

    /// Shows the setlist of this snapshot's id as it is stored (its gig and entries loaded);
    /// the empty hint when it is no longer stored.
    void load(const models::Setlist& setlist);
    /// Back to the empty hint; nothing can reach the setlist shown before.
    void clear();
    /// The id of the shown setlist; no value while the hint shows.
    std::optional<qint64> setlist_id() const;

    void _on_add_tracks();
    void _on_remove_current();
    /// Moves the entry at row `from` into the gap `to` (0 to count) and stores the order.
    void _move_entry(int from, int to);
    void _on_rename();
    void _on_export_pdf();
    void _save_notes();

    QLabel* empty_hint() const { return _empty; }
    QWidget* content() const { return _content; }
    QLabel* name_label() const { return _name; }
    QLabel* gig_label() const { return _gig; }
    QLabel* count_chip() const { return _chip_count; }
    QLabel* bpm_chip() const { return _chip_bpm; }
    QLabel* duration_chip() const { return _chip_duration; }
    QPushButton* rename_button() const { return _rename; }
    QPushButton* add_button() const { return _add; }
    QPushButton* pdf_button() const { return _pdf; }
    EntryListView* entry_list() const { return _list; }
    EntryListModel* entry_model() const { return _model; }
    NotesEdit* notes_box() const { return _notes; }

Q_SIGNALS:
    void changed();
    /// After the notes or the order were stored (writes that change no text of the list).
    void stored();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _show(const models::Setlist& setlist);
    void _reload();
    void _rebuild();
    void _flush_notes();
    void _select_row(int row);

    qint64 _profile_id;
    std::optional<models::Setlist> _setlist;
    QLabel* _empty;
    QWidget* _content;
    QLabel* _name;
    QLabel* _gig;
    QLabel* _chip_count;
    QLabel* _chip_bpm;
    QLabel* _chip_duration;
    QPushButton* _rename;
    QPushButton* _add;
    QPushButton* _pdf;
    EntryListView* _list;
    EntryListModel* _model;
    NotesEdit* _notes;
};

// --- The view ----------------------------------------------------------------------------------

class SetlistView : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDX_SETLISTS = 0;
    static constexpr int IDX_TRACK_DB = 1;

    explicit SetlistView(qint64 profile_id, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return _tabs; }
    QSplitter* splitter() const { return _splitter; }
    SetlistListPanel* list_panel() const { return _list; }
    SetlistEditor* editor() const { return _editor; }
    TrackDatabaseTab* track_db() const { return _track_db; }

private:
    QTabWidget* _tabs;
    QSplitter* _splitter;
    SetlistListPanel* _list;
    SetlistEditor* _editor;
    TrackDatabaseTab* _track_db;
};

} // namespace ui::setlists

Q_DECLARE_METATYPE(ui::setlists::SetlistPtr)
