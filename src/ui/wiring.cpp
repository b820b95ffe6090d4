/*
 * Links the section views through the shared Shell: each signal or callback becomes a guarded call
 * that switches the sidebar section and then asks the target view to open or create something.
 * Record jumps from the dashboard, the contacts view and the search all pass through _open_record,
 * which checks the kind and whether the record still exists before switching sections. The global
 * search fills shell._activity_targets, and _on_search_navigate later reads it by index. The
 * due-action check shares shell._notified_action_keys with remember_due_actions, and
 * create_due_timer must run before _apply_notification_settings, which dereferences
 * shell._due_timer.
 */
#include "ui/wiring.h"

#include "controllers/contact_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/next_action_controller.h"
#include "controllers/settings_controller.h"
#include "i18n.h"
#include "services/notification_service.h"
#include "services/reminder_service.h"
#include "ui/contacts/contact_detail_panel.h"
#include "ui/contacts/contacts_view.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/finance/finance_view.h"
#include "ui/gigs/gigs_view.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/settings/settings_view.h"
#include "ui/startup.h"

#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace ui::wiring {

using i18n::_;

namespace {

// Goes between the main text of a search result and its second detail, such as a gig's title and
// its date.
const QString SEP = QStringLiteral("  ·  ");

void select(Shell& shell, const QString& key)
{
    shell.window->sidebar()->select(key);
}

/// Runs `action` at the boundary of a connection: an error is shown over the window instead of
/// ending the program.
void guard(Shell& shell, const std::function<void()>& action)
{
    guarded(shell.window.get(), action);
}

/// Whether the record still exists and is not deleted; the jump to one that is gone only tells
/// the user so (a search row or a dashboard row can outlive its record).
bool record_exists(const QString& kind, qint64 id)
{
    // Gigs and contacts only need to be found, while invoices and offers also count as gone once
    // deleted_at is set. Any kind that is not gig, contact or invoice is looked up as an offer,
    // and because _open_record checks is_record_kind first, only "offer" reaches that last lookup.
    if (kind == QLatin1String("gig"))
        return gig_controller::get_gig(id).has_value();
    if (kind == QLatin1String("contact"))
        return contact_controller::get_contact(id).has_value();
    if (kind == QLatin1String("invoice")) {
        const auto invoice = finance_controller::get_invoice(id);
        return invoice && !invoice->deleted_at;
    }
    const auto offer = finance_controller::get_offer(id);
    return offer && !offer->deleted_at;
}

// Gives the title of the "record gone" message. As in record_exists, the last branch is reached
// only by "offer" in the shown callers.
QString kind_label(const QString& kind)
{
    if (kind == QLatin1String("gig"))
        return _("qa_gig");
    if (kind == QLatin1String("contact"))
        return _("qa_contact");
    if (kind == QLatin1String("invoice"))
        return _("qa_invoice");
    return _("qa_offer");
}

// Keeps the fall-through branches of record_exists and kind_label limited to "offer".
bool is_record_kind(const QString& kind)
{
    return kind == QLatin1String("gig") || kind == QLatin1String("contact") || kind == QLatin1String("invoice") ||
           kind == QLatin1String("offer");
}

// Goes through _open_record, so a gig deleted since the contact was shown gets the message instead
// of an empty jump.
void _open_gig_from_contact(Shell& shell, qint64 gig_id)
{
    _open_record(shell, QStringLiteral("gig"), gig_id);
}

// Each quick-add switches to the section first and then starts that view's new-record flow.
void _quick_new_contact(Shell& shell)
{
    select(shell, QStringLiteral("contacts"));
    shell.contacts_view->_on_new_contact();
}

void _quick_new_gig(Shell& shell)
{
    select(shell, QStringLiteral("gigs"));
    shell.gigs_view->_on_new_gig();
}

void _quick_new_invoice(Shell& shell)
{
    select(shell, QStringLiteral("finance"));
    shell.finance_view->_new_invoice();
}

void _quick_new_offer(Shell& shell)
{
    select(shell, QStringLiteral("finance"));
    shell.finance_view->_new_offer();
}

// The company is appended only when it is set and not empty, so "Anna" with company "Kellerwerk"
// becomes "Anna (Kellerwerk)" and with an empty company stays "Anna".
void add_contacts(Shell& shell, const QString& query, std::vector<SearchResult>& results)
{
    for (const models::Contact& contact : contact_controller::search_contacts(shell.profile_id, query, SEARCH_LIMIT)) {
        QString text = contact.name;
        if (contact.company && !contact.company->isEmpty())
            text += QStringLiteral(" (") + *contact.company + QLatin1Char(')');
        results.push_back({QStringLiteral("contact"), text, contact.id});
    }
}

void add_gigs(Shell& shell, const QString& query, std::vector<SearchResult>& results)
{
    for (const models::Gig& gig : gig_controller::search_gigs(shell.profile_id, query, SEARCH_LIMIT))
        results.push_back(
            {QStringLiteral("gig"), gig.title + SEP + gig.date.toString(QStringLiteral("dd.MM.yyyy")), gig.id});
}

void add_invoices(Shell& shell, const QString& query, std::vector<SearchResult>& results)
{
    // When the invoice's contact is not loaded, the text ends with the separator followed by an
    // empty name.
    for (const models::Invoice& invoice : finance_controller::search_invoices(shell.profile_id, query, SEARCH_LIMIT)) {
        const QString contact = invoice.contact.is_loaded() ? invoice.contact.get().name : QString();
        results.push_back({QStringLiteral("invoice"), invoice.invoice_number + SEP + contact, invoice.id});
    }
}

/// The hits of the last two sections carry their index into the activity targets as their id.
void add_hits(Shell& shell, const std::vector<next_action_controller::SearchHit>& hits, const QString& type_key,
              const QString& mark, std::vector<SearchResult>& results)
{
    // Each emplace_back makes the new target the last one, so its index is size() - 1. Targets are
    // cleared only once, before both hit sections are added, so with 2 open actions and 3
    // activities the ids are 0 and 1, then 2 to 4.
    for (const auto& hit : hits) {
        shell._activity_targets.emplace_back(hit.entity_type, hit.entity_id);
        results.push_back(
            {type_key, mark + QLatin1Char(' ') + hit.text + SEP + hit.ref, qint64(shell._activity_targets.size() - 1)});
    }
}

} // namespace

// Worked cases: " 45 " gives 45, "0" is clamped to 1, "-5" gives 1, and "+" or "4x" give 30.
// MAX_NOTIFY_INTERVAL_MIN works out to 2147483647 / 60000 = 35791.
int notify_interval_minutes(const QString& value)
{
    const QString text = value.trimmed();
    // At most one leading sign is skipped before the digit check.
    const qsizetype digits_from = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (text.size() <= digits_from)
        return DEFAULT_NOTIFY_INTERVAL_MIN;
    for (qsizetype i = digits_from; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return DEFAULT_NOTIFY_INTERVAL_MIN;
    // A negative whole number is still valid input and maps to the smallest interval.
    if (text.startsWith(QLatin1Char('-')))
        return 1;
    // Read digit by digit and stop at the limit: a value of any length cannot overflow.
    qint64 minutes = 0;
    // The loop stops once the running value passes the limit. For twenty 9s it reads 99999, which
    // exceeds 35791, stops, and clamps to 35791, so the value never grows past limit * 10 + 9.
    for (qsizetype i = digits_from; i < text.size() && minutes <= MAX_NOTIFY_INTERVAL_MIN; ++i)
        minutes = minutes * 10 + (text[i].unicode() - u'0');
    return int(std::clamp<qint64>(minutes, 1, MAX_NOTIFY_INTERVAL_MIN));
}

// Each lambda captures a raw pointer to the shell, and every connection uses the window as its
// context object, so the shell must outlive the window's signals.
void wire_views(Shell& shell)
{
    MainWindow* window = shell.window.get();
    Shell* s = &shell;
    auto* dash = shell.dash_view;
    // Builds one slot per section key. The key is a string literal, so the pointer stays valid for
    // the slot's whole life.
    auto section = [s](const char* key) { return [s, key] { select(*s, QString::fromLatin1(key)); }; };
    QObject::connect(dash, &dashboard::DashboardView::open_gigs, window, section("gigs"));
    QObject::connect(dash, &dashboard::DashboardView::open_finance, window, section("finance"));
    QObject::connect(dash, &dashboard::DashboardView::open_contacts, window, section("contacts"));
    QObject::connect(dash, &dashboard::DashboardView::open_backup, window, section("backup"));
    window->sidebar_alias(QStringLiteral("calendar"), QStringLiteral("gigs"), gigs::GigsView::IDX_CAL);
    QObject::connect(shell.contacts_view, &contacts::ContactsView::gig_open_requested, window,
                     [s](qint64 gig_id) { guard(*s, [&] { _open_gig_from_contact(*s, gig_id); }); });
    QObject::connect(dash, &dashboard::DashboardView::open_record, window,
                     [s](const QString& kind, qint64 id) { guard(*s, [&] { _open_record(*s, kind, id); }); });

    Topbar* topbar = window->topbar();
    QObject::connect(topbar, &Topbar::profile_clicked, window, [s] { guard(*s, [s] { _open_profile(*s); }); });
    topbar->register_quick_add(QStringLiteral("kontakt"), [s] { guard(*s, [s] { _quick_new_contact(*s); }); });
    topbar->register_quick_add(QStringLiteral("gig"), [s] { guard(*s, [s] { _quick_new_gig(*s); }); });
    topbar->register_quick_add(QStringLiteral("rechnung"), [s] { guard(*s, [s] { _quick_new_invoice(*s); }); });
    topbar->register_quick_add(QStringLiteral("angebot"), [s] { guard(*s, [s] { _quick_new_offer(*s); }); });
    // The search function returns results straight to the topbar and, unlike the other callbacks
    // here, is not wrapped in guard.
    topbar->set_search_fn([s](const QString& query) { return _global_search(*s, query); });
    QObject::connect(topbar, &Topbar::search_navigate, window, [s](const QString& type_key, qint64 id) {
        guard(*s, [&] { _on_search_navigate(*s, type_key, id); });
    });
}

// The kind and existence checks come before any section switch, so an unknown kind or a gone
// record leaves the current section showing.
void _open_record(Shell& shell, const QString& kind, qint64 obj_id)
{
    if (!is_record_kind(kind))
        return;
    if (!record_exists(kind, obj_id)) {
        prompter().information(shell.window.get(), kind_label(kind), _("search_record_gone"));
        return;
    }
    if (kind == QLatin1String("gig")) {
        select(shell, QStringLiteral("gigs"));
        shell.gigs_view->open_gig(obj_id);
    } else if (kind == QLatin1String("contact")) {
        select(shell, QStringLiteral("contacts"));
        // The detail is loaded even when the list's filter hides the contact.
        shell.contacts_view->_list_panel->select_contact(obj_id);
        shell.contacts_view->_detail_panel->load_contact(obj_id);
    } else if (kind == QLatin1String("invoice")) {
        select(shell, QStringLiteral("finance"));
        shell.finance_view->open_invoice(obj_id);
    } else {
        select(shell, QStringLiteral("finance"));
        shell.finance_view->open_offer(obj_id);
    }
}

std::vector<SearchResult> _global_search(Shell& shell, const QString& query)
{
    std::vector<SearchResult> results;
    add_contacts(shell, query, results);
    add_gigs(shell, query, results);
    add_invoices(shell, query, results);
    // Clearing happens after the three record sections because only the two hit sections use the
    // targets as their ids.
    shell._activity_targets.clear();
    add_hits(shell, next_action_controller::search_open_actions(shell.profile_id, query, SEARCH_LIMIT),
             QStringLiteral("open_action"), QStringLiteral("➤"), results);
    add_hits(shell, next_action_controller::search_activity(shell.profile_id, query, SEARCH_LIMIT),
             QStringLiteral("activity"), QStringLiteral("✓"), results);
    return results;
}

void _on_search_navigate(Shell& shell, const QString& type_key, qint64 obj_id)
{
    if (type_key == QLatin1String("open_action") || type_key == QLatin1String("activity")) {
        // Only the activity kinds carry an index. An id outside the current targets does nothing
        // and shows no message.
        if (obj_id < 0 || obj_id >= qint64(shell._activity_targets.size()))
            return;
        // A copy: the jump may run a search that rebuilds the targets.
        const RecordKey target = shell._activity_targets[std::size_t(obj_id)];
        _open_record(shell, target.first, target.second);
        return;
    }
    _open_record(shell, type_key, obj_id);
}

void _open_profile(Shell& shell)
{
    select(shell, QStringLiteral("settings"));
    shell.settings_view->tabs()->setCurrentIndex(0);
}

// Uses the same (kind, record_id) key as _check_due_actions, so items due at start-up are skipped
// by the first tick.
void remember_due_actions(Shell& shell)
{
    for (const auto& item : reminder_service::get_due_action_items(shell.profile_id))
        shell._notified_action_keys.emplace(item.kind, item.record_id);
}

void create_due_timer(Shell& shell)
{
    shell._due_timer = new QTimer(shell.window.get());
    Shell* s = &shell;
    QObject::connect(shell._due_timer, &QTimer::timeout, shell.window.get(), [s] {
        // A failing check shows its error once and the timer goes on; the next tick tries again.
        guard(*s, [s] { _check_due_actions(*s); });
    });
}

void _check_due_actions(Shell& shell)
{
    // Fresh items are collected first and remembered before the notification is sent. Keys are
    // never removed, so a next action is notified at most once in this run, even if it stays due.
    std::vector<reminder_service::DueActionItem> fresh;
    for (auto& item : reminder_service::get_due_action_items(shell.profile_id))
        if (!shell._notified_action_keys.count({item.kind, item.record_id}))
            fresh.push_back(std::move(item));
    if (fresh.empty())
        return;
    for (const auto& item : fresh)
        shell._notified_action_keys.emplace(item.kind, item.record_id);
    // A single item shows its next action and its reference. With 3 fresh items, one notification
    // carries n = 3.
    if (fresh.size() == 1)
        notification_service::notify(_("notify_due_action_title"),
                                     fresh.front().next_action + QStringLiteral(" – ") + fresh.front().reference);
    else
        notification_service::notify(_("notify_due_actions_title"),
                                     _("notify_due_actions_body", {{"n", QString::number(fresh.size())}}));
}

void _apply_notification_settings(Shell& shell)
{
    // Only the exact value "0" turns notifications off. The default "1" and any other text keep
    // them on.
    if (settings_controller::get_setting(QStringLiteral("notify_enabled"), QStringLiteral("1")) == QLatin1String("0")) {
        shell._due_timer->stop();
        return;
    }
    const int minutes = notify_interval_minutes(
        settings_controller::get_setting(QStringLiteral("notify_interval_min"), QStringLiteral("30")));
    // This cannot overflow: the largest interval, 35791 * 60000 = 2147460000, is still below the
    // int maximum of 2147483647.
    shell._due_timer->setInterval(minutes * 60000);
    shell._due_timer->start(); // a running timer restarts: the next check is one full interval away
}

} // namespace ui::wiring
