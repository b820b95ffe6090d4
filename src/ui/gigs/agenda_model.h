#pragma once

// The agenda's entries as an item model: month headers, day headers and one row per gig, in
// the agenda's order, and the delegate that paints them. A refresh reads the dates, start
// times and fees of the listed gigs (one statement of four columns), from which the headers
// and their counts and sums follow; titles, venues and statuses are read a page at a time as
// the rows are shown.

#include "controllers/gig_controller.h"
#include "ui/widgets/paged_rows.h"

#include <QAbstractListModel>
#include <QDate>
#include <QString>
#include <QStyledItemDelegate>

#include <vector>

namespace ui::gigs {

/// What a gig's agenda row shows beyond its date, time and fee.
struct AgendaRow {
    QString title;  ///< or the "no title" text
    QString venue;  ///< the city, else the venue name; may be empty
    QString status_label;
    QString status_color;

    static AgendaRow of(const models::Gig& gig);
};

/// One entry of the agenda list.
struct AgendaEntry {
    enum class Kind { Month, Day, Gig, Empty };
    Kind kind = Kind::Empty;
    QDate date;       ///< the day of a day header or a gig; the 1st of a month header's month
    int gig = -1;     ///< a gig row's place among the listed gigs
    int count = 0;    ///< a month header's number of gigs
    double fee = 0.0; ///< a month header's fee sum, a gig row's fee
};

class AgendaModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int GigIdRole = Qt::UserRole + 1;
    static constexpr int KindRole = Qt::UserRole + 2;
    static constexpr int PastRole = Qt::UserRole + 3;
    using QAbstractListModel::QAbstractListModel;

    /// Lists these gigs (in the agenda's order) as seen on `today`; no gigs: one empty entry.
    void set_gigs(std::vector<gig_controller::AgendaGig> gigs, const QDate& today);

    const AgendaEntry& entry(int row) const { return _entries[std::size_t(row)]; }
    const gig_controller::AgendaGig& gig_of(const AgendaEntry& e) const { return _gigs[std::size_t(e.gig)]; }
    /// A gig row's texts, read with their page when they have not been yet.
    const AgendaRow& row_of(const AgendaEntry& e) const { return _rows.at(e.gig); }
    /// The text of an entry: a header's line, a gig row's title, the empty text.
    QString text(int row) const;
    bool is_past(const AgendaEntry& e) const { return e.date.isValid() && e.date < _today; }
    /// Whether a month header stands for a month before today's.
    bool is_past_month(const AgendaEntry& e) const;
    int gig_count() const { return int(_gigs.size()); }
    double fee_sum() const { return _fee_sum; }
    const QDate& today() const { return _today; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<gig_controller::AgendaGig> _gigs;
    std::vector<AgendaEntry> _entries;
    PagedRows<AgendaRow> _rows;
    QDate _today;
    double _fee_sum = 0.0;
};

/// Paints the agenda's entries as the agenda lays them out: bold month headers with their rule,
/// day headers, and gig rows with colour bar, time, title and venue, status badge and fee.
class AgendaDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

/// The "{n} Gig{s}" text of the calendar's counts.
QString gig_count_text(std::size_t n);
/// A status's colour and translated label, as STATUS_META gives them.
QString status_color(models::GigStatus status);
QString status_label(models::GigStatus status);

} // namespace ui::gigs
