/*
 * Shows the finished next actions of one profile as a read-only table that can be filtered by
 * record kind and period and exported. ActivityTableModel holds the rows and renders four columns;
 * ActivityReportDialog owns the filters, asks get_activity_rows for the rows again on each filter
 * change and reloads the model. Selection decides what is exported: the selected rows in table
 * order, or every row when none is selected, written as CSV or as a PDF that is then opened. A
 * double click emits open_record with the row's kind and id and closes the dialog with accept.
 */
#include "ui/widgets/activity_report.h"

#include "i18n.h"
#include "platform/clock.h"
#include "platform/csv.h"
#include "platform/errors.h"
#include "services/pdf_service.h"
#include "ui/prompter.h"
#include "ui/widgets/background_work.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/input_field.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

using i18n::_;
using next_action_controller::ActivityRow;

namespace ui {
namespace {

const QString kDateTime = QStringLiteral("dd.MM.yyyy HH:mm");

/// Record kind to its label; built on first use, after the language was loaded.
const std::map<QString, QString>& type_labels()
{
    static const std::map<QString, QString> labels{
        {QStringLiteral("gig"), _("act_type_gig")},
        {QStringLiteral("contact"), _("act_type_contact")},
        {QStringLiteral("invoice"), _("act_type_invoice")},
        {QStringLiteral("offer"), _("act_type_offer")},
    };
    return labels;
}

QString type_label(const QString& kind)
{
    const auto& labels = type_labels();
    const auto it = labels.find(kind);
    // An unknown kind is shown as its raw key instead of an empty cell.
    return it == labels.end() ? kind : it->second;
}

/// The completion time in local time; the period filter compares local days too.
QString done_text(const ActivityRow& row, const QString& missing)
{
    // The table passes the dash as the missing text, the CSV an empty text, so a missing time
    // leaves the CSV cell blank.
    return row.done_at.isValid() ? row.done_at.toLocalTime().toString(kDateTime) : missing;
}

} // namespace

void ActivityTableModel::set_rows(std::vector<ActivityRow> rows)
{
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

int ActivityTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(_rows.size());
}

int ActivityTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant ActivityTableModel::data(const QModelIndex& index, int role) const
{
    // Only display text is given; an index past the rows, as can occur during a reset, yields
    // nothing.
    if (!index.isValid() || index.row() >= int(_rows.size()) || role != Qt::DisplayRole)
        return {};
    const ActivityRow& row = _rows[std::size_t(index.row())];
    switch (index.column()) {
    case 0:
        return done_text(row, _("common_dash"));
    case 1:
        return type_label(row.entity_type);
    case 2:
        return row.ref;
    case 3:
        return row.text;
    default:
        return {};
    }
}

QVariant ActivityTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const keys[] = {"act_col_time", "act_col_type", "act_col_ref", "act_col_step"};
    // The keys follow the column order of data; the CSV header reuses them plus the due-date
    // column.
    return section >= 0 && section < 4 ? _(keys[section]) : QVariant();
}

ActivityReportDialog::ActivityReportDialog(qint64 profile_id, QWidget* parent)
    : QDialog(parent), _profile_id(profile_id)
{
    keep_on_screen(this);
    setWindowTitle(_("act_title"));
    setMinimumSize(720, 500);
    resize(900, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);

    auto* top = new QHBoxLayout;
    _type = new ChoiceBox(this);
    _type->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The empty data of "all types" is what reload turns into no kind filter.
    _type->addItem(_("act_all_types"), QString());
    for (const char* kind : {"gig", "contact", "invoice", "offer"})
        _type->addItem(type_label(QString::fromLatin1(kind)), QString::fromLatin1(kind));
    _period = new ChoiceBox(this);
    _period->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The item data keys, not the translated texts, are what period_bounds compares.
    _period->addItem(_("act_range_all"), QStringLiteral("all"));
    _period->addItem(_("act_range_week"), QStringLiteral("week"));
    _period->addItem(_("act_range_month"), QStringLiteral("month"));
    _period->addItem(_("act_range_custom"), QStringLiteral("custom"));
    const QDate today = platform::clock::today();
    auto date_field = [this](const QDate& date) {
        auto* field = new DateField(date, this);
        // Disabled until the custom period is chosen; they start at one month ago and today.
        field->setEnabled(false);
        field->setMinimumWidth(120);
        return field;
    };
    _from = date_field(today.addMonths(-1));
    _to = date_field(today);
    _count = new QLabel(this);
    _count->setStyleSheet(QStringLiteral("color:#888; font-size:11px;"));
    _clear = new QPushButton(_("act_clear_selection"), this);
    _clear->setToolTip(_("act_clear_selection_tt"));
    _clear->setEnabled(false);
    _csv = new QPushButton(QStringLiteral("📤  ") + _("act_btn_csv"), this);
    _pdf = new QPushButton(QStringLiteral("📄  ") + _("act_btn_pdf"), this);
    top->addWidget(new QLabel(_("act_label_type"), this));
    top->addWidget(_type);
    top->addWidget(new QLabel(_("act_label_range"), this));
    top->addWidget(_period);
    top->addWidget(_from);
    top->addWidget(new QLabel(_("common_dash"), this));
    top->addWidget(_to);
    top->addStretch();
    layout->addLayout(top);
    // The count and the actions on a row of their own: in one row with the filters, the
    // translated button texts would be cut at the dialog's minimum width.
    auto* actions = new QHBoxLayout;
    actions->addWidget(_count);
    actions->addStretch();
    actions->addWidget(_clear);
    actions->addWidget(_csv);
    actions->addWidget(_pdf);
    layout->addLayout(actions);

    _model = new ActivityTableModel(this);
    _table = new QTableView(this);
    _table->setModel(_model);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _table->verticalHeader()->setVisible(false);
    _table->setWordWrap(false);
    _table->setColumnWidth(0, 130);
    _table->setColumnWidth(1, 90);
    _table->setColumnWidth(2, 160);
    _table->horizontalHeader()->setStretchLastSection(true);
    _table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(_table, 1);

    auto* hint = new QLabel(_("act_hint"), this);
    hint->setStyleSheet(QStringLiteral("color:#888; font-size:11px;"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* close = new QPushButton(_("common_close"), this);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // The first load runs once here, before the handlers below are connected, and unguarded, so
    // its errors reach the caller of the constructor.
    reload();

    // Later reloads run through guarded, so a failing query is handled by guarded and does not
    // leave the slot as an exception.
    auto reload_guarded = [this] { guarded(this, [this] { reload(); }); };
    connect(_type, &QComboBox::currentIndexChanged, this, reload_guarded);
    connect(_period, &QComboBox::currentIndexChanged, this, [this, reload_guarded] {
        const bool custom = _period->currentData().toString() == QStringLiteral("custom");
        _from->setEnabled(custom);
        _to->setEnabled(custom);
        reload_guarded();
    });
    connect(_from, &DateField::dateChanged, this, reload_guarded);
    connect(_to, &DateField::dateChanged, this, reload_guarded);
    // The count depends on the selection as well as the rows, so it is refreshed on both.
    connect(_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { _update_count(); });
    // Clearing the selection triggers selectionChanged, which disables the button again.
    connect(_clear, &QPushButton::clicked, _table, &QTableView::clearSelection);
    connect(_csv, &QPushButton::clicked, this, [this] { guarded(this, [this] { _export_csv(); }); });
    connect(_pdf, &QPushButton::clicked, this, [this] { guarded(this, [this] { _export_pdf(); }); });
    connect(_table, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { _on_double_click(i); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

std::pair<std::optional<QDate>, std::optional<QDate>> ActivityReportDialog::period_bounds() const
{
    const QString key = _period->currentData().toString();
    const QDate today = platform::clock::today();
    if (key == QStringLiteral("week"))
        return {today.addDays(1 - today.dayOfWeek()), today};
    if (key == QStringLiteral("month"))
        return {QDate(today.year(), today.month(), 1), today};
    // Custom bounds are passed as the fields hold them, without reordering.
    if (key == QStringLiteral("custom"))
        return {_from->date(), _to->date()};
    // "All" has no bounds, which get_activity_rows receives as two empty optionals.
    return {std::nullopt, std::nullopt};
}

QString ActivityReportDialog::period_label() const
{
    const auto [from, to] = period_bounds();
    // An empty label for "all" gives the PDF no period line; otherwise the text has the form
    // dd.MM.yyyy–dd.MM.yyyy.
    if (!from || !to)
        return {};
    return from->toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("–") +
           to->toString(QStringLiteral("dd.MM.yyyy"));
}

void ActivityReportDialog::reload()
{
    const auto [from, to] = period_bounds();
    const QString kind = _type->currentData().toString();
    _model->set_rows(next_action_controller::get_activity_rows(
        _profile_id, kind.isEmpty() ? std::nullopt : std::optional<QString>(kind), from, to));
    _update_count();
}

void ActivityReportDialog::_update_count()
{
    const int selected = int(_table->selectionModel()->selectedRows().size());
    const int total = _model->rowCount();
    _count->setText(selected > 0
                        ? _("act_count_selected", {{"n", QString::number(selected)}, {"total", QString::number(total)}})
                        : _("act_count_entries", {{"n", QString::number(total)}}));
    // The clear button is only useful with a selection.
    _clear->setEnabled(selected > 0);
}

std::vector<ActivityRow> ActivityReportDialog::rows_to_export() const
{
    QModelIndexList selected = _table->selectionModel()->selectedRows();
    // No selection exports every row shown.
    if (selected.isEmpty())
        return _model->rows();
    // selectedRows follows the order of selecting; sorting restores the table order.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<ActivityRow> rows;
    for (const QModelIndex& index : selected)
        rows.push_back(_model->rows()[std::size_t(index.row())]);
    return rows;
}

void ActivityReportDialog::_export_csv()
{
    // The period as typed: a bound that is no date is refused (marked, with the focus), and the
    // rows of the period shown before it are not exported for it.
    if (!take_typed_values(this))
        return;
    const auto rows = rows_to_export();
    if (rows.empty()) {
        prompter().information(this, _("act_export_title"), _("act_no_entries"));
        return;
    }
    const auto path = prompter().get_save_file_name(this, _("act_save_csv_title"), QStringLiteral("aktivitaet.csv"),
                                                    _("act_csv_filter"));
    if (!path)
        return;
    std::vector<csv::Record> records{
        {_("act_col_time"), _("act_col_type"), _("act_col_ref"), _("act_col_step"), _("act_col_wasdue")}};
    for (const ActivityRow& row : rows)
        records.push_back({done_text(row, QString()), type_label(row.entity_type), csv::text(row.ref),
                           csv::text(row.text), csv::date(row.action_date)});
    try {
        write_in_background(this, *path, [&] {
            csv::write_file(*path, records);
            return *path;
        });
    } catch (const std::exception& e) {
        prompter().critical(this, _("act_export_error"), i18n::error_message(e));
        return;
    }
    prompter().information(this, _("act_export_title"),
                           _("act_export_done", {{"n", QString::number(rows.size())}, {"path", *path}}));
}

void ActivityReportDialog::_export_pdf()
{
    // The period as typed, as for the CSV file.
    if (!take_typed_values(this))
        return;
    const auto rows = rows_to_export();
    if (rows.empty()) {
        prompter().information(this, _("act_export_title"), _("act_no_entries"));
        return;
    }
    const auto path = prompter().get_save_file_name(this, _("act_save_pdf_title"), QStringLiteral("aktivitaet.pdf"),
                                                    _("act_pdf_filter"));
    if (!path)
        return;
    QString written;
    try {
        // Profile and period label are captured as values when the export starts.
        written = write_in_background(this, *path, [&, profile = _profile_id, period = period_label()] {
            return pdf_service::generate_activity_pdf(rows, profile, *path, period);
        });
    } catch (const std::exception& e) {
        prompter().critical(this, _("act_pdf_error"), i18n::error_message(e));
        return;
    }
    try {
        // The path returned by the PDF service is opened; the success message names the chosen
        // path.
        _open_file(written);
    } catch (const std::exception&) {
        // The file is written; a desktop without an opener only means it is not shown.
    }
    prompter().information(this, _("act_export_title"),
                           _("act_export_done", {{"n", QString::number(rows.size())}, {"path", *path}}));
}

void ActivityReportDialog::_on_double_click(const QModelIndex& index)
{
    // Guards against an index left over from an earlier set of rows.
    if (!index.isValid() || index.row() >= int(_model->rows().size()))
        return;
    const ActivityRow row = _model->rows()[std::size_t(index.row())];
    Q_EMIT open_record(row.entity_type, row.entity_id);
    // accept, unlike Close, which rejects, tells the caller that a record was opened.
    accept();
}

} // namespace ui
