#pragma once

// The section view of the gigs: the pipeline board, the list with the detail panel, the
// calendar and the exports tab. It owns the flows that cross them (a new gig with conflict
// warning and recurrence, opening a gig from anywhere, deleting from the pipeline) and keeps
// list, calendar and pipeline up to date when one of them or the detail panel changes a gig:
// the tab in sight at once, each other one when it comes into sight.

#include "database/models.h"
#include "ui/widgets/number_field.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QTabWidget;

namespace ui::gigs {

class CalendarContainer;
class GigDetailPanel;
class GigListPanel;
class PipelineBoard;

/// Writes one export of a year to a path and returns the path written; throws on failure.
using YearExport = std::function<QString(qint64 profile_id, int year, const QString& path)>;

class GigsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDX_PIPELINE = 0;
    static constexpr int IDX_LIST = 1;
    static constexpr int IDX_CAL = 2;
    static constexpr int IDX_EXPORT = 3;

    explicit GigsView(qint64 profile_id, QWidget* parent = nullptr);

    /// Brings up the list tab, selects the gig's row when it is listed and loads the gig.
    void open_gig(qint64 gig_id);
    /// The new-gig flow: the dialog (with the preset date and status), creation, conflict
    /// warning, recurrence, refresh and selection. The current tab does not change.
    void _on_new_gig(std::optional<QDate> preselect_date = std::nullopt,
                     std::optional<models::GigStatus> preselect_status = std::nullopt);

    QTabWidget* tabs() const { return _tabs; }
    PipelineBoard* pipeline() const { return _pipeline; }
    GigListPanel* list() const { return _list; }
    GigDetailPanel* detail() const { return _detail; }
    CalendarContainer* calendar() const { return _calendar; }
    WholeNumberField* year_field() const { return _year; }
    QPushButton* ical_button() const { return _ical; }
    QPushButton* logbook_csv_button() const { return _logbook_csv; }
    QPushButton* logbook_pdf_button() const { return _logbook_pdf; }

private:
    QWidget* _build_exports();
    /// After a change of gigs: the tab shown reads again now, except `fresh`, which already shows
    /// the change; the list reads when its tab is next shown, the calendar and the pipeline read
    /// whenever their tab is shown anyway.
    void _on_gigs_changed(const QWidget* fresh = nullptr);
    void _on_pipeline_gig_delete(qint64 gig_id);
    void _on_tab_change(int index);
    void _run_export(const QString& title, const QString& name, const QString& filter, const YearExport& write,
                     bool announce);

    qint64 _profile_id;
    QTabWidget* _tabs;
    PipelineBoard* _pipeline;
    GigListPanel* _list;
    GigDetailPanel* _detail;
    CalendarContainer* _calendar;
    WholeNumberField* _year;
    QPushButton* _ical;
    QPushButton* _logbook_csv;
    QPushButton* _logbook_pdf;
    bool _list_stale = false;
};

} // namespace ui::gigs
