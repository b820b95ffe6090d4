#pragma once

// The start page: the date, four key figures, the next actions across gigs, contacts, invoices
// and offers, the next gigs, open invoices, reminders, birthdays, the state of the last backup
// with a quick backup, and the newest completed next actions with the way into the full report.
// Refreshed when built, by its button and every five minutes while it is on the screen.

#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QString>
#include <QWidget>

#include "ui/widgets/blocks.h"

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace ui::dashboard {

class RowItem;

/// A titled card; its layout begins with the header and the divider, content rows follow.
class Section : public QFrame {
    Q_OBJECT
public:
    Section(const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return _body; }
    /// Removes every content row (header and divider stay).
    void clear_content();
    /// Starts filling the content anew: its rows are put aside, so that a row shown again as it
    /// was keeps its widget (laying out a new row's texts is most of what a refresh costs).
    void begin_fill();
    /// Appends a row: the one put aside at this place when it has the same key (what a click on
    /// it opens), texts and colour, else a new one; `created` tells which.
    RowItem* add_row(const QString& key, const QString& main_text, const QString& right_text, const QString& sub_text,
                     const QString& color, bool* created = nullptr);
    /// Ends the fill: the rows put aside and not shown again go.
    void end_fill();
    /// The content widgets below header and divider, in order.
    QList<QWidget*> content() const;

private:
    QVBoxLayout* _body;
    std::vector<RowItem*> _spare; ///< the rows of the fill before, by place; taken ones are null
};

/// A key figure: icon, value in the accent colour ("–" until set) and title.
class KpiCard : public QFrame {
    Q_OBJECT
public:
    KpiCard(const QString& icon, const QString& title, const QString& accent = QStringLiteral("#1a237e"),
            QWidget* parent = nullptr);
    void set_value(const QString& text);
    QString value() const;
    QString title() const;

private:
    QLabel* _value;
    QLabel* _title;
};

/// One line of a section: a coloured dot, the main text with an optional sub-text, and a
/// right-hand text in the colour. Emits clicked() on every mouse press.
class RowItem : public QWidget {
    Q_OBJECT
public:
    RowItem(const QString& main_text, const QString& right_text, const QString& sub_text = {},
            const QString& color = QStringLiteral("#9e9e9e"), QWidget* parent = nullptr);
    QString main_text() const { return _main; }
    QString right_text() const { return _right; }
    QString sub_text() const { return _sub; }
    QString color() const { return _color; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString _main, _right, _sub, _color;
};

/// Right-hand text, colour and timing text of a next-action date.
struct ActionTiming {
    QString right_text;
    QString color;
    QString timing_text;
};
ActionTiming _action_timing(const std::optional<QDate>& date, const QDate& today);

/// "today", "tomorrow" or "in n days".
QString day_text(int days);

class DashboardView : public QWidget {
    Q_OBJECT
public:
    static constexpr int REFRESH_INTERVAL_MS = 300000;

    /// Builds the page and reads it at once, or, while the start-up defers first reads, when it
    /// is first shown (see first_read.h).
    explicit DashboardView(qint64 profile_id, QWidget* parent = nullptr);

    /// Re-reads and redraws the whole page. A failing read stops the refresh at that step; the
    /// sections not reached keep their content and a warning goes to standard error. While a
    /// handler started from one of the page's rows or buttons runs (its box open), the redraw
    /// waits until that handler has returned.
    void refresh();
    /// Makes a plain backup and redraws the backup card.
    void _quick_backup();

    KpiCard* kpi_gigs() const { return _kpi_gigs; }
    KpiCard* kpi_open() const { return _kpi_open; }
    KpiCard* kpi_revenue() const { return _kpi_revenue; }
    KpiCard* kpi_contacts() const { return _kpi_contacts; }
    Section* next_actions() const { return _sec_actions; }
    Section* next_gigs() const { return _sec_gigs; }
    Section* open_invoices() const { return _sec_invoices; }
    Section* reminders() const { return _sec_reminders; }
    Section* birthdays() const { return _sec_birthdays; }
    Section* backup_status() const { return _sec_backup; }
    Section* recent_activity() const { return _sec_activity; }
    QLabel* date_label() const { return _date; }
    /// The timer of the next refresh: it runs only while the page is shown, for what is left of
    /// the interval since the last refresh. A page shown again after its refresh fell due
    /// refreshes at once.
    QTimer* refresh_timer() const { return _timer; }
    /// The interval between refreshes (REFRESH_INTERVAL_MS unless a test shortens it).
    void set_refresh_interval(int ms);
    QPushButton* backup_button() const { return _backup_btn; }

Q_SIGNALS:
    void open_gigs();
    void open_finance();
    void open_contacts();
    void open_backup();
    void open_record(const QString& entity_type, qint64 entity_id);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _refresh_now();
    void _schedule_refresh();
    void _refresh_steps();
    void _fill_next_actions(const QDate& today);
    void _render_backup();
    void _open_activity_report();

    qint64 _profile_id;
    QLabel* _date;
    KpiCard* _kpi_gigs;
    KpiCard* _kpi_open;
    KpiCard* _kpi_revenue;
    KpiCard* _kpi_contacts;
    Section* _sec_actions;
    Section* _sec_gigs;
    Section* _sec_invoices;
    Section* _sec_reminders;
    Section* _sec_birthdays;
    Section* _sec_backup;
    Section* _sec_activity;
    QPushButton* _backup_btn = nullptr;
    QString _backup_shown; ///< what the backup card was drawn from
    QTimer* _timer;
    int _refresh_interval_ms = REFRESH_INTERVAL_MS;
    QDateTime _refreshed_at; ///< when the last refresh ran (UTC); invalid before the first
    RebuildDeferral _deferral{this, [this] { _refresh_now(); }};
};

} // namespace ui::dashboard
