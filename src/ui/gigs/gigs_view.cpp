/*
 * Hosts the four gig tabs and keeps them consistent. The pipeline board, the list tab (list panel
 * beside detail panel), the calendar and the exports tab each report changes as signals. All
 * handling goes through guarded lambdas and converges on _on_gigs_changed, which refreshes only
 * the visible tab and marks the list stale. _on_tab_change then refreshes the calendar and
 * pipeline every time they are shown, and the list only when stale. open_gig and _on_new_gig
 * switch to or refresh the list, so the gig ends up selected there and shown in the detail panel.
 */
#include "ui/gigs/gigs_view.h"

#include "controllers/gig_controller.h"
#include "i18n.h"
#include "services/export_service.h"
#include "ui/gigs/calendar_view.h"
#include "ui/gigs/gig_detail_panel.h"
#include "ui/gigs/gig_dialog.h"
#include "ui/gigs/gig_list.h"
#include "ui/gigs/pipeline_view.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/widgets/background_work.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/input_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <stdexcept>

using i18n::_;
using models::GigStatus;

namespace ui::gigs {
namespace {

// Titles of the conflicting gigs, joined with commas for the conflict warning.
QString names_of(const std::vector<models::Gig>& gigs)
{
    QStringList names;
    for (const models::Gig& g : gigs)
        names << g.title;
    return names.join(QStringLiteral(", "));
}

// The label is the emoji, two blanks, then the translation of key.
QPushButton* export_button(const QString& emoji, const QString& key, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(emoji + QStringLiteral("  ") + _(key), parent);
    button->setObjectName(name);
    button->setFixedHeight(36);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

GigsView::GigsView(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _tabs = new QTabWidget(this);
    _tabs->setObjectName(TABS_OBJECT_NAME);
    _tabs->setStyleSheet(QStringLiteral("QTabWidget#_tabs > QTabBar::tab { padding:6px 18px; }"
                                        "QTabWidget#_tabs > QTabBar::tab:selected { font-weight:bold; border-bottom:2px solid #3949ab; }"));
    layout->addWidget(_tabs);

    // Tabs are added below in the order pipeline, list, calendar, exports; the IDX_ constants are
    // compared against these positions.
    _pipeline = new PipelineBoard(profile_id, _tabs);

    auto* list_tab = new QWidget(_tabs);
    auto* list_layout = new QHBoxLayout(list_tab);
    list_layout->setContentsMargins(0, 0, 0, 0);
    list_layout->setSpacing(0);
    _list = new GigListPanel(profile_id, list_tab);
    _detail = new GigDetailPanel(profile_id, list_tab);
    auto* line = divider_line(QStringLiteral("ListDetailDivider"), Qt::Vertical, list_tab);
    list_layout->addWidget(_list);
    list_layout->addWidget(line);
    list_layout->addWidget(_detail, 1);

    _calendar = new CalendarContainer(profile_id, _tabs);

    _tabs->addTab(_pipeline, QStringLiteral("🗂  ") + _("gig_tab_pipeline"));
    _tabs->addTab(list_tab, QStringLiteral("📋  ") + _("gig_tab_list"));
    _tabs->addTab(_calendar, QStringLiteral("📅  ") + _("gig_tab_calendar"));
    _tabs->addTab(_build_exports(), QStringLiteral("📤  ") + _("gig_tab_export"));
    _tabs->setCurrentIndex(IDX_PIPELINE);

    // Connected after building: addTab has already reported its tab changes.
    connect(_pipeline, &PipelineBoard::gig_opened, this, [this](qint64 id) { guarded(this, [&] { open_gig(id); }); });
    // Passes the pipeline as the fresh view, so _on_gigs_changed does not refresh a board that has
    // already moved the card.
    connect(_pipeline, &PipelineBoard::gig_moved, this, [this] { guarded(this, [this] { _on_gigs_changed(_pipeline); }); });
    connect(_pipeline, &PipelineBoard::new_gig_requested, this,
            [this](GigStatus s) { guarded(this, [&] { _on_new_gig(std::nullopt, s); }); });
    connect(_pipeline, &PipelineBoard::gig_delete_requested, this,
            [this](qint64 id) { guarded(this, [&] { _on_pipeline_gig_delete(id); }); });
    // The list reports its selection, and the detail panel loads that gig directly.
    connect(_list, &GigListPanel::gig_selected, this, [this](qint64 id) { guarded(this, [&] { _detail->load_gig(id); }); });
    connect(_list, &GigListPanel::new_gig_requested, this, [this] { guarded(this, [this] { _on_new_gig(); }); });
    connect(_detail, &GigDetailPanel::gig_updated, this, [this] { guarded(this, [this] { _on_gigs_changed(); }); });
    connect(_calendar, &CalendarContainer::gig_selected, this, [this](qint64 id) { guarded(this, [&] { open_gig(id); }); });
    connect(_calendar, &CalendarContainer::new_gig_on_day, this, [this](const QDate& day) {
        guarded(this, [&] {
            // Switching to the list tab first means the new gig is created and selected with the
            // list visible.
            _tabs->setCurrentIndex(IDX_LIST);
            _on_new_gig(day);
        });
    });
    connect(_calendar, &CalendarContainer::gig_moved, this,
            [this] { guarded(this, [this] { _on_gigs_changed(_calendar->month_view()); }); });
    connect(_tabs, &QTabWidget::currentChanged, this, [this](int index) { guarded(this, [&] { _on_tab_change(index); }); });
}

QWidget* GigsView::_build_exports()
{
    auto* tab = new QWidget(_tabs);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    auto* heading = new QLabel(_("gig_export_title"), tab);
    heading->setStyleSheet(QStringLiteral("font-weight:bold; font-size:14px;"));
    layout->addWidget(heading);
    auto* year_row = new QHBoxLayout;
    year_row->addWidget(new QLabel(_("gig_year_label"), tab));
    // Only years from 2000 to 2100 can be entered; the field starts at the current year.
    _year = new WholeNumberField(2000, 2100, tab);
    _year->setObjectName(QStringLiteral("ExportYear"));
    _year->setValue(QDate::currentDate().year());
    _year->setFixedWidth(80);
    year_row->addWidget(_year);
    year_row->addStretch();
    layout->addLayout(year_row);
    _ical = export_button(QStringLiteral("📅"), QStringLiteral("gig_export_ical"), QStringLiteral("ExportIcal"), tab);
    _logbook_csv = export_button(QStringLiteral("🚗"), QStringLiteral("gig_export_fahrtenbuch_csv"), QStringLiteral("ExportLogbookCsv"), tab);
    _logbook_pdf = export_button(QStringLiteral("🚗"), QStringLiteral("gig_export_fahrtenbuch_pdf"), QStringLiteral("ExportLogbookPdf"), tab);
    for (QPushButton* button : {_ical, _logbook_csv, _logbook_pdf})
        layout->addWidget(button, 0, Qt::AlignLeft);
    layout->addStretch();
    // Reads the field when a button is clicked, so the suggested file name uses the year shown at
    // that moment.
    const auto year_text = [this] { return QString::number(_year->value()); };
    connect(_ical, &QPushButton::clicked, this, [this, year_text] {
        guarded(this, [&] {
            _run_export(_("gig_save_ical"), QStringLiteral("Gigs_%1.ics").arg(year_text()), QStringLiteral("iCal (*.ics)"),
                        [](qint64 p, int y, const QString& path) { return export_service::export_gigs_ical(p, y, path); }, false);
        });
    });
    connect(_logbook_csv, &QPushButton::clicked, this, [this, year_text] {
        guarded(this, [&] {
            _run_export(_("gig_save_fahrtenbuch"), QStringLiteral("Fahrtenbuch_%1.csv").arg(year_text()), QStringLiteral("CSV (*.csv)"),
                        [](qint64 p, int y, const QString& path) { return export_service::export_fahrtenbuch_csv(p, y, path); }, true);
        });
    });
    connect(_logbook_pdf, &QPushButton::clicked, this, [this, year_text] {
        guarded(this, [&] {
            _run_export(_("gig_save_fahrtenbuch_pdf"), QStringLiteral("Fahrtenbuch_%1.pdf").arg(year_text()), QStringLiteral("PDF (*.pdf)"),
                        [](qint64 p, int y, const QString& path) { return export_service::export_fahrtenbuch_pdf(p, y, path); }, false);
        });
    });
    return tab;
}

void GigsView::open_gig(qint64 gig_id)
{
    _tabs->setCurrentIndex(IDX_LIST);
    // A listed gig is loaded through the list's selection; one the list's filter hides is read
    // here, also when the panel shows it already: it may have changed on the pipeline or the
    // calendar since.
    const bool listed = _list->model()->row_of(gig_id) >= 0;
    _list->select_gig(gig_id);
    if (!listed)
        _detail->load_gig(gig_id);
}

void GigsView::_on_new_gig(std::optional<QDate> preselect_date, std::optional<GigStatus> preselect_status)
{
    GigDialog dialog(_profile_id, std::nullopt, preselect_date, preselect_status, this);
    if (prompter().exec_dialog(dialog) != QDialog::Accepted)
        return;
    QVariantMap data = dialog.get_data();
    // Taken out of the map, so create_gig receives only the gig fields.
    const QVariant recurrence = data.take(QStringLiteral("_recurrence"));
    const auto result = gig_controller::create_gig(_profile_id, data);
    const qint64 id = result.gig.id;
    // Conflicts do not stop creation: the gig already exists, and the warning only names the other
    // gigs.
    if (!result.conflicts.empty())
        prompter().warning(this, _("gig_conflict_title"), _("gig_conflict_create", {{"names", names_of(result.conflicts)}}));
    // A rule is stored only when the recurring box was ticked and the dialog returned a rule.
    // Generating the repeat gigs is asked separately, defaulting to Yes.
    if (data.value(QStringLiteral("is_recurring")).toBool() && recurrence.isValid()) {
        const QVariantMap rule = recurrence.toMap();
        gig_controller::set_recurrence(id, rule.value(QStringLiteral("interval_type")).toString(),
                                       rule.value(QStringLiteral("interval_value")).toLongLong(),
                                       rule.value(QStringLiteral("end_date")).toDate());
        if (prompter().question(this, _("gig_recurring_title"), _("gig_recurring_generate_q"),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes) {
            const auto made = gig_controller::generate_recurring_gigs(id);
            prompter().information(this, _("gig_recurring_done_title"),
                                   QStringLiteral("✓  ") + _("gig_recurring_done_msg", {{"n", int(made.size())}}));
        }
    }
    // The new gig is selected in the list, which therefore reads now whichever tab is shown.
    _on_gigs_changed();
    // When another tab is visible, _on_gigs_changed left the list stale; it is refreshed here so
    // select_gig can find the new row.
    if (_list_stale) {
        _list->refresh();
        _list_stale = false;
    }
    _list->select_gig(id);
    // If the list's filters hide the new gig, select_gig did nothing, so the detail panel is
    // loaded directly.
    if (_detail->gig_id() != id)
        _detail->load_gig(id);
}

// fresh is the view that already shows the change; it is skipped when it is the visible pipeline.
void GigsView::_on_gigs_changed(const QWidget* fresh)
{
    // Set first and cleared only when the list refreshes. On the calendar or pipeline tab the list
    // stays stale until it is shown again.
    _list_stale = true;
    switch (_tabs->currentIndex()) {
    case IDX_LIST:
        _list->refresh();
        _list_stale = false;
        break;
    case IDX_CAL:
        _calendar->refresh_after_change(fresh);
        break;
    case IDX_PIPELINE:
        if (fresh != _pipeline)
            _pipeline->refresh();
        break;
    default:
        break;
    }
}

void GigsView::_on_pipeline_gig_delete(qint64 gig_id)
{
    const auto gig = gig_controller::get_gig(gig_id);
    const QString title = gig && !gig->title.isEmpty() ? gig->title : _("gig_this_gig");
    // The default button is No, so pressing Enter does not delete.
    if (prompter().question(this, _("gig_delete_title"), _("gig_delete_named", {{"title", title}}),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    gig_controller::soft_delete_gig(gig_id);
    // Clears the detail panel only if it shows the deleted gig; any other gig stays displayed.
    if (_detail->gig_id() == gig_id)
        _detail->clear();
    _on_gigs_changed();
}

void GigsView::_on_tab_change(int index)
{
    // The calendar and pipeline are reread every time they are shown; the list only when a change
    // has marked it stale.
    if (index == IDX_CAL)
        _calendar->refresh();
    else if (index == IDX_PIPELINE)
        _pipeline->refresh();
    else if (index == IDX_LIST && _list_stale) {
        _list->refresh();
        _list_stale = false;
    }
}

void GigsView::_run_export(const QString& title, const QString& name, const QString& filter, const YearExport& write,
                           bool announce)
{
    // The year as typed, or nothing when it is none.
    if (!take_typed_values(_year))
        return;
    const auto path = prompter().get_save_file_name(this, title, name, filter);
    if (!path)
        return;
    // Profile and year are copied when the work starts; the returned path is what gets announced
    // or opened.
    const QString written = write_in_background(
        this, *path, [&, profile = _profile_id, year = _year->value()] { return write(profile, year, *path); });
    if (announce)
        prompter().information(this, _("gig_tab_export"), _("gig_fahrtenbuch_saved", {{"path", written}}));
    else
        _open_file(written);
}

} // namespace ui::gigs
