// The track table model, the track database tab and the track picker of the setlists view.

#include "controllers/setlist_controller.h"
#include "i18n.h"
#include "ui/prompter.h"
#include "ui/setlists/setlist_view.h"
#include "ui/setlists/track_dialog.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/search_choice.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using i18n::_;
using models::Track;

namespace ui::setlists {
namespace {

// Fixed height in pixels that set_up_table gives every row of both tables.
constexpr int kRowHeight = 28;

/// Reads what the track searches of one and two characters look in, a stretch at a time while
/// the window has nothing else to do, until all is read (at once when nothing changed since), so
/// that the first such search after the tracks changed finds it read. What fails here fails
/// again in the search, which shows it.
void prepare_track_search(QWidget* view, qint64 profile_id)
{
    // The timer is found again by this name among the view's direct children, so repeated calls on
    // one view reuse a single timer instead of stacking new ones.
    const QString name = QStringLiteral("TrackSearchPreparation");
    auto* steps = view->findChild<QTimer*>(name, Qt::FindDirectChildrenOnly);
    if (!steps) {
        steps = new QTimer(view);
        steps->setObjectName(name);
        // With an interval of zero the timer fires whenever the event loop has no other events, so
        // each timeout runs one stretch of the preparation between user actions.
        steps->setInterval(0);
        // Each timeout runs one step. A true result means everything is read and the timer stops;
        // false lets it fire again at the next idle moment.
        QObject::connect(steps, &QTimer::timeout, view, [steps, profile_id] {
            try {
                if (setlist_controller::prepare_track_search(profile_id))
                    steps->stop();
            } catch (const std::exception&) {
                // Stopping on an exception keeps the timer from retrying the failing step at every
                // idle moment.
                steps->stop();
            }
        });
    }
    // start() on a timer that is already running restarts it, so a refresh while steps are pending
    // carries on with the one timer.
    steps->start();
}

// A missing value and an empty string look alike in the table: both show the translated dash.
QString text_or_dash(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? *text : _("common_dash");
}

// Maps a column to its translation key; headerData passes the key through _ to get the visible
// heading.
QString header_key(TrackTableModel::Column column)
{
    switch (column) {
    case TrackTableModel::Column::Title: return QStringLiteral("setl_col_title");
    case TrackTableModel::Column::Artist: return QStringLiteral("setl_col_artist");
    case TrackTableModel::Column::Genre: return QStringLiteral("setl_col_genre");
    case TrackTableModel::Column::Bpm: return QStringLiteral("setl_col_bpm");
    case TrackTableModel::Column::Key: return QStringLiteral("setl_col_key");
    case TrackTableModel::Column::Year: return QStringLiteral("setl_col_year");
    case TrackTableModel::Column::Duration: return QStringLiteral("setl_col_duration");
    }
    // Reached only for a value outside the enum, and gives an empty key.
    return {};
}

/// Read-only, whole rows, no row header, fixed 28 px rows; title and artist share the spare
/// width, the other columns get `widths` (in column order, 0 = stretch).
void set_up_table(QTableView* table, const std::vector<int>& widths)
{
    // Cells can't be edited in place; tracks change only through TrackDialog.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->verticalHeader()->hide();
    // Fixed heights keep a table of ten thousand rows from measuring every row.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->setWordWrap(false);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Widths are applied by index, so the vector must follow the model's column order. For
    // example, the tab's {0, 0, 100, ...} stretches title and artist and fixes genre at 100 px.
    // Columns beyond widths.size() keep the header's default mode.
    for (int c = 0; c < int(widths.size()); ++c) {
        if (widths[std::size_t(c)] == 0) {
            table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
        } else {
            table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
            table->setColumnWidth(c, widths[std::size_t(c)]);
        }
    }
}

} // namespace

// --- TrackTableModel ---------------------------------------------------------------------------

TrackTableModel::TrackTableModel(std::vector<Column> columns, int bpm_decimals, QObject* parent)
    : QAbstractTableModel(parent), _columns(std::move(columns)), _bpm_decimals(bpm_decimals)
{
}

// The whole model is reset around the swap, so attached views drop their old rows, current index
// and selection.
void TrackTableModel::set_track_ids(std::vector<qint64> track_ids)
{
    beginResetModel();
    // _tracks receives the ids with a function that turns a list of ids into tracks in the same
    // order. Fetched tracks are matched to ids by Track::id, and an id without a fetched track
    // yields an empty Track carrying only that id.
    _tracks.reset(std::move(track_ids), [](const std::vector<qint64>& ids) {
        return rows_in_order<Track>(
            ids, setlist_controller::get_tracks_by_ids(ids), [](const Track& t) { return t.id; },
            [](const Track& t) { return t; },
            [](qint64 id) {
                // Deleted since the table was read: a row of its own id without texts.
                Track gone;
                // The row still has its id, so TrackIdRole and the picker keep working for it. Its
                // empty title shows as a dash.
                gone.id = id;
                return gone;
            });
    });
    endResetModel();
}

// The table is flat: a valid parent asks for a child level, which has no rows or columns.
int TrackTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : _tracks.size(); }

int TrackTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_columns.size()); }

QString TrackTableModel::_cell(const Track& track, Column column) const
{
    switch (column) {
    // The title is a plain string, not optional, so only an empty title gives the dash.
    case Column::Title: return track.title.isEmpty() ? _("common_dash") : track.title;
    case Column::Artist: return text_or_dash(track.artist);
    case Column::Genre: return text_or_dash(track.genre);
    case Column::Bpm:
        // A tempo of exactly 0 is treated like a missing one, matching TrackDialog, which stores 0
        // as no BPM.
        if (!track.bpm || *track.bpm == 0.0)
            return _("common_dash");
        // The picker (0 decimals) shows a whole number through round_half_even. The tab (1
        // decimal) shows point_decimal's fixed decimals.
        return _bpm_decimals == 0 ? QString::number(round_half_even(*track.bpm)) : point_decimal(*track.bpm, _bpm_decimals);
    case Column::Key: return text_or_dash(track.key);
    case Column::Year: return track.year ? QString::number(*track.year) : _("common_dash");
    // The optional seconds go to format_duration as they are, so format_duration decides what a
    // missing duration shows.
    case Column::Duration: return setlist_controller::format_duration(track.duration_sec);
    }
    return {};
}

QVariant TrackTableModel::data(const QModelIndex& index, int role) const
{
    // Rejects indexes outside the current rows or columns, which a view can still hold around a
    // reset that shrank the table.
    if (!index.isValid() || index.row() >= _tracks.size() || index.column() >= int(_columns.size()))
        return {};
    const Column column = _columns[std::size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return _cell(_tracks.at(index.row()), column);
    case Qt::TextAlignmentRole:
        // Decimal tempos align right so that their decimal points line up. Whole tempos stay left
        // like the text columns.
        if (column == Column::Bpm && _bpm_decimals > 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // Rows whose id is in _already_in are drawn grey. They can still be selected, and
        // _on_confirm does not filter them out.
        if (_already_in.count(_tracks.id_at(index.row())))
            return QColor(0xaa, 0xaa, 0xaa);
        return {};
    case TrackIdRole:
        // Gives callers the id of a row through the model's data interface without fetching the
        // whole Track.
        return _tracks.id_at(index.row());
    default:
        return {};
    }
}

QVariant TrackTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header is hidden by set_up_table, so only horizontal sections get text.
    if (orientation != Qt::Horizontal || section < 0 || section >= int(_columns.size()))
        return {};
    const Column column = _columns[std::size_t(section)];
    // The heading stands over its values: on the right above decimal tempos.
    if (role == Qt::TextAlignmentRole)
        return int((column == Column::Bpm && _bpm_decimals > 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    return _(header_key(column));
}

// --- TrackTableView ----------------------------------------------------------------------------

TrackTableView::TrackTableView(QLineEdit* search_field, QWidget* parent)
    : QTableView(parent), _search_field(search_field)
{
}

// Typing letters while the table has focus goes to the search field instead of QTableView's own
// jump to a matching row.
void TrackTableView::keyboardSearch(const QString& search)
{
    // The field reads the matching tracks in one query.
    continue_in_search_field(_search_field, search);
}

// --- TrackDatabaseTab --------------------------------------------------------------------------

TrackDatabaseTab::TrackDatabaseTab(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* bar = new QHBoxLayout;
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("TrackSearch"));
    _search->setPlaceholderText(_("setl_track_search_ph"));
    _search->setMaximumWidth(320);
    _search->setClearButtonEnabled(true);
    _new = new QPushButton(_("setl_new_track_btn"), this);
    _new->setObjectName(QStringLiteral("TrackNew"));
    _new->setCursor(Qt::PointingHandCursor);
    bar->addWidget(_search, 1);
    bar->addStretch();
    bar->addWidget(_new);
    layout->addLayout(bar);

    using C = TrackTableModel::Column;
    // Seven columns, with one BPM decimal. The widths passed to set_up_table below follow the same
    // column order.
    _model = new TrackTableModel({C::Title, C::Artist, C::Genre, C::Bpm, C::Key, C::Year, C::Duration}, 1, this);
    _table = new TrackTableView(_search, this);
    _table->setObjectName(QStringLiteral("TrackTable"));
    _table->setModel(_model);
    set_up_table(_table, {0, 0, 100, 60, 70, 55, 65});
    layout->addWidget(_table, 1);

    auto* actions = new QHBoxLayout;
    _edit = new QPushButton(_("setl_track_edit_btn"), this);
    _edit->setObjectName(QStringLiteral("TrackEdit"));
    _delete = new QPushButton(_("setl_track_delete_btn"), this);
    _delete->setObjectName(QStringLiteral("TrackDelete"));
    // The red text colour is scoped to this button by its object name.
    set_themed_sheet(_delete, QStringLiteral("QPushButton#TrackDelete { color:%1; }"), {QStringLiteral("#c62828")});
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("TrackCount"));
    _count->setStyleSheet(QStringLiteral("color:#888; font-size:11px;"));
    actions->addWidget(_edit);
    actions->addWidget(_delete);
    actions->addStretch();
    actions->addWidget(_count);
    layout->addLayout(actions);

    // The first fill comes before the connections below, so only later changes to the search text
    // refresh.
    refresh();

    // Every change of the search text runs a new id query and resets the model, which clears the
    // selection each time.
    connect(_search, &QLineEdit::textChanged, this, [this] { guarded(this, [this] { refresh(); }); });
    connect(_new, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_new(); }); });
    connect(_edit, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_edit(); }); });
    connect(_table, &QTableView::doubleClicked, this, [this] { guarded(this, [this] { _on_edit(); }); });
    connect(_delete, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_delete(); }); });
}

void TrackDatabaseTab::refresh()
{
    // The ids come first, so the table shows at once; the search preparation then continues in
    // idle steps.
    _model->set_track_ids(setlist_controller::get_track_ids(_profile_id, _search->text()));
    prepare_track_search(this, _profile_id);
    // The count is the row count of the current search, not of the whole database.
    _count->setText(_("setl_stat_tracks", {{"count", _model->rowCount()}}));
}

int TrackDatabaseTab::_current_row() const
{
    // Uses the current index, not the selection: with several rows selected, the row holding the
    // focus is the one edited or deleted.
    const QModelIndex current = _table->selectionModel()->currentIndex();
    // -1 means there is no usable row, and every caller returns without acting.
    return current.isValid() && current.row() < _model->rowCount() ? current.row() : -1;
}

void TrackDatabaseTab::_on_new()
{
    // With nullopt the dialog opens empty with the title for a new track.
    TrackDialog dialog(std::nullopt, this);
    if (prompter().exec_dialog(dialog) != QDialog::Accepted)
        return;
    // Reached only after Accept, when get_result holds every field.
    setlist_controller::create_track(_profile_id, dialog.get_result());
    // refresh reruns the current search, so a new track that doesn't match the search text won't
    // appear in the table.
    refresh();
}

void TrackDatabaseTab::_on_edit()
{
    const int row = _current_row();
    if (row < 0)
        return;
    // The track is copied out of the model before the dialog opens, so its id stays fixed while
    // the dialog runs.
    const Track track = _model->track_at(row);
    TrackDialog dialog(track, this);
    if (prompter().exec_dialog(dialog) != QDialog::Accepted)
        return;
    setlist_controller::update_track(track.id, dialog.get_result());
    refresh();
}

void TrackDatabaseTab::_on_delete()
{
    const int row = _current_row();
    if (row < 0)
        return;
    const Track track = _model->track_at(row);
    // Any answer other than Yes, including closing the box, leaves the track untouched.
    if (prompter().question(this, _("setl_track_delete_title"), _("setl_track_delete_msg", {{"title", track.title}}),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton) != QMessageBox::Yes)
        return;
    // The table is then refilled from a new id query rather than by removing the row locally.
    setlist_controller::soft_delete_track(track.id);
    refresh();
}

// --- TrackPickerDialog -------------------------------------------------------------------------

TrackPickerDialog::TrackPickerDialog(qint64 profile_id, std::set<qint64> already_in, QWidget* parent)
    : QDialog(parent), _profile_id(profile_id)
{
    keep_on_screen(this);
    setWindowTitle(_("setl_picker_title"));
    setModal(true);
    setMinimumSize(600, 460);
    auto* layout = new QVBoxLayout(this);

    _search = new QLineEdit(this);
    _search->setPlaceholderText(_("setl_picker_search_ph"));
    _search->setClearButtonEnabled(true);
    layout->addWidget(_search);

    using C = TrackTableModel::Column;
    // Five columns with zero BPM decimals, so tempos show as whole numbers aligned left.
    _model = new TrackTableModel({C::Title, C::Artist, C::Genre, C::Bpm, C::Duration}, 0, this);
    // Set before the first search, so the grey rows are right from the first paint.
    _model->set_already_in(std::move(already_in));
    _table = new TrackTableView(_search, this);
    _table->setObjectName(QStringLiteral("PickerTable"));
    _table->setModel(_model);
    set_up_table(_table, {0, 0, 90, 55, 65});
    layout->addWidget(_table, 1);

    auto* hint = new QLabel(_("setl_picker_multiselect_hint"), this);
    hint->setStyleSheet(QStringLiteral("color:#888; font-size:11px;"));
    layout->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    _cancel = new QPushButton(_("common_cancel"), this);
    _add = new QPushButton(_("setl_picker_add_btn"), this);
    _add->setDefault(true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_add);
    layout->addLayout(buttons);

    // Filled before the connections below, so building the dialog runs one search.
    _search_tracks();

    // The filter sees key presses before the field and the table handle them, which lets Down and
    // Return be redirected.
    _search->installEventFilter(this);
    _table->installEventFilter(this);
    connect(_search, &QLineEdit::textChanged, this, [this] { guarded(this, [this] { _search_tracks(); }); });
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_add, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_confirm(); }); });
}

void TrackPickerDialog::_search_tracks()
{
    _model->set_track_ids(setlist_controller::get_track_ids(_profile_id, _search->text()));
    prepare_track_search(this, _profile_id);
}

bool TrackPickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Every other object or event type goes to QDialog's normal handling.
    if ((watched != _search && watched != _table) || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is masked out, so keypad Enter counts as a plain key. Any other modifier,
    // such as Shift+Down or Ctrl+Return, is passed on untouched.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Down in the search field moves into the table instead of reaching the line edit.
    if (watched == _search && key->key() == Qt::Key_Down) {
        guarded(this, [this] { _enter_table(); });
        return true;
    }
    // In the table too: passed on to the default button, Return would add only selected rows,
    // and none when the keys moved the current row without selecting it.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Returning true keeps the key from the default Add button, which would confirm even with
        // nothing selected.
        guarded(this, [this] { _confirm_by_keys(); });
        return true;
    }
    return false;
}

void TrackPickerDialog::_enter_table()
{
    // The focus entering the table makes its first row current without selecting it.
    _table->setFocus(Qt::TabFocusReason);
    // With no rows only the focus moves, and nothing is selected.
    if (_model->rowCount() == 0)
        return;
    QItemSelectionModel* selection = _table->selectionModel();
    // Returns before changing the selection.
    if (selection->hasSelection())
        return; // rows chosen with the mouse stay chosen
    const QModelIndex current = selection->currentIndex();
    // The current row becomes the one selected row. For example, after a search with three
    // matches, Down from the field selects row 0 unless another row was already current.
    selection->setCurrentIndex(current.isValid() ? current : _model->index(0, 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TrackPickerDialog::_confirm_by_keys()
{
    // Only rows the user selected are added: with none (nothing chosen yet, or a search without
    // a match) Return adds nothing and leaves the picker open, never taking a row of its own
    // choice (the first one may well be in the setlist already).
    if (!_table->selectionModel()->hasSelection())
        return;
    // Reached only when at least one row is selected, so Return never accepts an empty choice.
    _on_confirm();
}

void TrackPickerDialog::_on_confirm()
{
    // selectedIndexes yields one index per selected cell, so one row across five columns appears
    // five times. The std::set keeps each row once, in ascending order, so ids follow table order,
    // not click order.
    std::set<int> rows;
    for (const QModelIndex& index : _table->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    // _chosen is rebuilt rather than appended to, so confirming never repeats an id from an
    // earlier confirm.
    _chosen.clear();
    for (const int row : rows)
        _chosen.push_back(_model->track_id_at(row));
    accept();
}

} // namespace ui::setlists
