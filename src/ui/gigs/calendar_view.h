#pragma once

// The calendar tab of the gigs view: a month grid (one cell per day, Monday first, as many
// week rows as the month touches) in which a gig's bar can be dragged onto another day, and an
// agenda, a chronological list grouped by month and day.

#include "database/models.h"
#include "ui/widgets/choice_box.h"
#include "ui/widgets/number_field.h"

#include <QDate>
#include <QFrame>
#include <QPoint>
#include <QPushButton>
#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;
class QListView;
class QTabWidget;

namespace ui::gigs {

class AgendaModel;

/// A gig's bar in a day cell: a click opens the gig, a drag moves it to another day.
class GigEventButton : public QPushButton {
    Q_OBJECT
public:
    GigEventButton(const models::Gig& gig, QWidget* parent = nullptr);
    qint64 gig_id() const { return _gig_id; }
    /// The bar's text as it is painted: cut with "…" where the cell is too narrow for it.
    QString shown_text() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 _gig_id;
    QString _label; ///< the time and title as typed (text() holds it with "&" doubled)
    std::optional<QPoint> _press;
};

/// One cell of the month grid; a cell without a day is a blank before the 1st or after the last.
class DayCell : public QFrame {
    Q_OBJECT
public:
    DayCell(std::optional<QDate> day, std::vector<models::Gig> gigs, bool is_today, QWidget* parent = nullptr);
    std::optional<QDate> day() const { return _day; }
    const std::vector<models::Gig>& gigs() const { return _gigs; }
    /// Whether a cell built for these would look like this one: the same day, the same "today"
    /// mark and the same bars and "+n".
    bool looks_as_built_for(const std::optional<QDate>& day, const std::vector<models::Gig>& gigs, bool is_today) const;
    /// Takes gigs that look alike (see looks_as_built_for) as the day's gigs, for its pop-up.
    void take_gigs(std::vector<models::Gig> gigs) { _gigs = std::move(gigs); }
    QPushButton* more_button() const { return _more; }
    /// Opens the pop-up with all gigs of the day.
    void show_day_popup();

Q_SIGNALS:
    void gig_clicked(qint64 gig_id);
    void day_clicked(const QDate& day);
    void gig_dropped(qint64 gig_id, const QDate& day);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::optional<QDate> _day;
    std::vector<models::Gig> _gigs;
    bool _is_today;
    QPushButton* _more = nullptr;
};

class CalendarView : public QWidget {
    Q_OBJECT
public:
    explicit CalendarView(qint64 profile_id, QWidget* parent = nullptr);
    void refresh();
    /// Shows a month (kept within the years 2000..2100) and refreshes.
    void show_month(int year, int month);

    int year() const { return _year; }
    int month() const { return _month; }
    /// The cells of the grid, row by row.
    std::vector<DayCell*> cells() const;
    int week_rows() const { return _rows; }
    DayCell* cell_of(const QDate& day) const;
    QLabel* summary() const { return _summary; }
    QPushButton* prev_year_button() const { return _prev_year; }
    QPushButton* prev_month_button() const { return _prev_month; }
    QPushButton* next_month_button() const { return _next_month; }
    QPushButton* next_year_button() const { return _next_year; }
    QPushButton* today_button() const { return _today; }

Q_SIGNALS:
    void gig_selected(qint64 gig_id);
    void new_gig_on_day(const QDate& day);
    void gig_moved();

private:
    void _step_month(int delta);
    void _on_drop(qint64 gig_id, const QDate& day);
    DayCell* _new_cell(std::optional<QDate> day, std::vector<models::Gig> gigs, bool is_today);

    qint64 _profile_id;
    int _year;
    int _month;
    int _rows = 0;
    ChoiceBox* _month_box;
    WholeNumberField* _year_box;
    QLabel* _summary;
    QWidget* _grid_host;
    QGridLayout* _grid;
    QPushButton* _prev_year;
    QPushButton* _prev_month;
    QPushButton* _next_month;
    QPushButton* _next_year;
    QPushButton* _today;
};

/// The agenda: an item view over the listed gigs' entries (see AgendaModel), so that a refresh
/// costs the rows on the screen, however many gigs the mode lists.
class AgendaView : public QWidget {
    Q_OBJECT
public:
    explicit AgendaView(qint64 profile_id, QWidget* parent = nullptr);
    void refresh();

    ChoiceBox* mode_box() const { return _mode; }
    QLabel* count_label() const { return _count; }
    QListView* list() const { return _view; }
    AgendaModel* model() const { return _model; }
    QPushButton* new_button() const { return _new; }

Q_SIGNALS:
    void gig_selected(qint64 gig_id);
    void new_gig_on_day(const QDate& day);

private:
    qint64 _profile_id;
    ChoiceBox* _mode;
    QLabel* _count;
    QPushButton* _new;
    AgendaModel* _model;
    QListView* _view;
};

class CalendarContainer : public QWidget {
    Q_OBJECT
public:
    explicit CalendarContainer(qint64 profile_id, QWidget* parent = nullptr);
    /// Refreshes the sub-tab shown; the other one refreshes when it is next shown.
    void refresh();
    /// After a change of gigs: as refresh(), but leaves out `fresh` when it is the view shown
    /// (it already shows the change).
    void refresh_after_change(const QWidget* fresh);

    CalendarView* month_view() const { return _month; }
    AgendaView* agenda() const { return _agenda; }
    QTabWidget* tabs() const { return _tabs; }

Q_SIGNALS:
    void gig_selected(qint64 gig_id);
    void new_gig_on_day(const QDate& day);
    void gig_moved();

private:
    void _on_sub_tab_change();

    QTabWidget* _tabs;
    CalendarView* _month;
    AgendaView* _agenda;
    QWidget* _stale = nullptr; ///< the sub-tab not shown at the latest refresh
};

} // namespace ui::gigs
