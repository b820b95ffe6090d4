#pragma once

// Records for the finance tests, written straight through the storage layer so that these tests
// depend on nothing but the finance rules.

#include "database/engine.h"
#include "database/models.h"
#include "platform/clock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <optional>

namespace finance_test_data {

using database::db_session;
using database::Session;

/// Fixes the clock at noon of `day` (local time), so that today() is `day`.
inline void set_today(const QDate& day)
{
    platform::clock::set_fixed_now(QDateTime(day, QTime(12, 0)));
}

inline qint64 add_profile(const QString& name = QStringLiteral("Mira Sandvik"))
{
    return db_session([&](Session& s) {
        models::Profile p;
        p.name = name;
        s.insert(p);
        return p.id;
    });
}

inline qint64 add_contact(qint64 profile_id, const QString& name = QStringLiteral("Club Kellerwerk"))
{
    return db_session([&](Session& s) {
        models::Contact c;
        c.profile_id = profile_id;
        c.name = name;
        s.insert(c);
        return c.id;
    });
}

inline qint64 add_gig(qint64 profile_id, std::optional<qint64> contact_id, const QDate& date,
                      const QString& title = QStringLiteral("Sommerfest"))
{
    return db_session([&](Session& s) {
        models::Gig g;
        g.profile_id = profile_id;
        g.contact_id = contact_id;
        g.title = title;
        g.date = date;
        s.insert(g);
        return g.id;
    });
}

/// An invoice row as the finance figures see it; amounts as given, no items.
struct InvoiceRow {
    models::InvoiceStatus status = models::InvoiceStatus::DRAFT;
    QDate date;
    std::optional<QDate> due_date;
    std::optional<QDate> paid_date;
    std::optional<double> gross = 0.0;
    bool deleted = false;
};

inline qint64 add_invoice(qint64 contact_id, const InvoiceRow& row)
{
    return db_session([&](Session& s) {
        const qint64 n = s.scalar(QStringLiteral("SELECT count(*) FROM invoices")).toLongLong() + 1;
        models::Invoice inv;
        inv.invoice_number = QStringLiteral("T-%1").arg(n);
        inv.contact_id = contact_id;
        inv.date = row.date;
        inv.due_date = row.due_date;
        inv.paid_date = row.paid_date;
        inv.status = row.status;
        inv.amount_gross = row.gross;
        inv.amount_net = row.gross;
        inv.amount_tax = 0.0;
        if (row.deleted)
            inv.deleted_at = platform::clock::now_utc();
        s.insert(inv);
        return inv.id;
    });
}

inline qint64 count_rows(const QString& table)
{
    return db_session(
        [&](Session& s) { return s.scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong(); });
}

} // namespace finance_test_data
