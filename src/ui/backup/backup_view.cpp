/*
 * BackupView lets the user make plain and encrypted backups, copy the newest archive to the
 * configured rclone remote, restore a chosen archive, and delete archives past the retention
 * period. It also shows the archive history and the age of the newest archive. The constructor
 * builds the buttons, the status line and the history table, and fills them with refresh() before
 * it connects any button. Each click runs its handler through guarded. Every handler that changes
 * the archives calls refresh() afterwards, so the table and status line follow the backup
 * service's list. A successful restore ends by restarting the program.
 */
#include "ui/backup/backup_view.h"

#include "config.h"
#include "controllers/settings_controller.h"
#include "i18n.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "services/backup_service.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/restart.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/record_views.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using i18n::_;

namespace ui::backup {
namespace {

// Green marks synced archives in the table and colours the success status after a backup is
// created.
const QString kGreen = QStringLiteral("#2e7d32");
const QString kStatusColor = QStringLiteral("#3949ab"); // the newest archive's line

// Builds "icon  text" with two spaces between them; the handlers rebuild the same form for
// BusyButton.
QString label(const QString& icon, const char* key) { return icon + QStringLiteral("  ") + _(key); }

QPushButton* action_button(const QString& text, const QString& tooltip, QWidget* parent)
{
    // Qt button text treats '&' as a mnemonic marker, so translated text is escaped before it
    // becomes the label.
    auto* button = new QPushButton(escape_ampersands(text), parent);
    button->setFixedHeight(36);
    button->setCursor(Qt::PointingHandCursor);
    // An empty tooltip leaves the button without one; the constructor passes {} for the buttons
    // that need none.
    if (!tooltip.isEmpty())
        button->setToolTip(tooltip);
    return button;
}

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Leaving out Qt::ItemIsEditable keeps the cell read-only on its own; selectable lets whole
    // rows highlight under SelectRows.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// The history shows a check mark for yes and an en dash for no or unknown.
QString mark(bool on) { return on ? QStringLiteral("✓") : QStringLiteral("–"); }

} // namespace

BackupView::BackupView(qint64, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(14);
    auto* title = new QLabel(_("backup_title"), this);
    title->setStyleSheet(QStringLiteral("font-size:14pt; font-weight:bold;"));
    layout->addWidget(title);

    auto* buttons = new QHBoxLayout;
    _backup_btn = action_button(label(QStringLiteral("💾"), "backup_create_btn"), {}, this);
    _enc_btn = action_button(label(QStringLiteral("🔒"), "backup_encrypted_btn"), _("backup_encrypted_tooltip"), this);
    _cloud_btn = action_button(label(QStringLiteral("☁"), "backup_cloud_sync_btn"), {}, this);
    _restore_btn = action_button(label(QStringLiteral("♻"), "backup_restore_btn"), _("backup_restore_tooltip"), this);
    _cleanup_btn = action_button(label(QStringLiteral("🗑"), "backup_cleanup_btn"), {}, this);
    for (QPushButton* b : {_backup_btn, _enc_btn, _cloud_btn, _restore_btn, _cleanup_btn})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);

    _status_lbl = new QLabel(this);
    _status_lbl->setTextFormat(Qt::PlainText);
    // Applies the status style sheet from the start with empty text; refresh() below sets the real
    // line.
    _set_status(QString(), kStatusColor, false);
    layout->addWidget(_status_lbl);
    layout->addWidget(new QLabel(_("backup_history_label"), this));

    // Starts with no rows; refresh() sets the row count from the backup list.
    _table = new QTableWidget(0, 5, this);
    _table->setHorizontalHeaderLabels({_("backup_col_filename"), _("backup_col_created"), _("backup_col_size"),
                                       _("backup_col_cloud"), _("backup_col_encrypted")});
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    use_readable_cell_colors(_table); // the green of synced archives
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->verticalHeader()->setVisible(false);
    QHeaderView* header = _table->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Only the file name column stretches with the view; the other four keep the fixed widths set
    // below.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (auto [column, width] : {std::pair{1, 140}, {2, 80}, {3, 90}, {4, 100}}) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        _table->setColumnWidth(column, width);
    }
    layout->addWidget(_table, 1);

    // The label is rich text, so the directory path is HTML-escaped before it goes into the
    // translated message.
    auto* dir = new QLabel(_("backup_dir_info", {{"path", QDir::toNativeSeparators(config::BACKUP_DIR()).toHtmlEscaped()}}), this);
    dir->setTextFormat(Qt::RichText);
    dir->setWordWrap(true);
    dir->setStyleSheet(QStringLiteral("color:#888; font-size:11px;"));
    layout->addWidget(dir);

    refresh();

    // Every button runs its handler inside guarded with this view as the widget, so a handler's
    // exception does not leave the slot unhandled.
    connect(_backup_btn, &QPushButton::clicked, this, [this] { guarded(this, [this] { _create_backup(); }); });
    connect(_enc_btn, &QPushButton::clicked, this, [this] { guarded(this, [this] { _create_encrypted_backup(); }); });
    connect(_cloud_btn, &QPushButton::clicked, this, [this] { guarded(this, [this] { _sync_to_cloud(); }); });
    connect(_restore_btn, &QPushButton::clicked, this, [this] { guarded(this, [this] { _restore(); }); });
    connect(_cleanup_btn, &QPushButton::clicked, this, [this] { guarded(this, [this] { _cleanup(); }); });
}

// The colour goes in as the %1 argument of set_themed_sheet; bold adds font-weight to the same
// sheet.
void BackupView::_set_status(const QString& text, const QString& color, bool bold)
{
    _status_lbl->setText(text);
    set_themed_sheet(_status_lbl,
                     QStringLiteral("color:%1; font-size:12px; padding:4px 0;") +
                         (bold ? QStringLiteral(" font-weight:bold;") : QString()),
                     {color});
}

void BackupView::refresh()
{
    // The status line below takes records.front() as the newest archive, so this relies on
    // list_backups returning newest first.
    const auto records = backup_service::list_backups();
    // Setting the count to zero first discards every item of the previous load before the new rows
    // are sized.
    _table->setRowCount(0);
    _table->setRowCount(int(records.size()));
    for (int row = 0; row < int(records.size()); ++row) {
        const models::BackupRecord& r = records[std::size_t(row)];
        _table->setRowHeight(row, 28);
        _table->setItem(row, 0, cell(r.filename));
        // An archive without a creation time shows a dash instead of a date.
        _table->setItem(row, 1, cell(r.created_at ? r.created_at->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                                                  : QStringLiteral("–")));
        _table->setItem(row, 2, cell(backup_service::format_size(r.size_bytes)));
        QTableWidgetItem* cloud = cell(mark(r.cloud_synced.value_or(false)));
        // Only synced archives get the green check; unsynced and unknown both show a plain dash.
        if (r.cloud_synced.value_or(false))
            cloud->setForeground(QColor(kGreen));
        _table->setItem(row, 3, cloud);
        _table->setItem(row, 4, cell(mark(r.is_encrypted.value_or(false))));
    }
    // With no archives the status becomes a red bold warning, and the newest-archive line is
    // skipped.
    if (records.empty()) {
        _set_status(QStringLiteral("⚠  ") + _("backup_none_yet"), QStringLiteral("#c62828"), true);
        return;
    }
    const models::BackupRecord& newest = records.front();
    const QDate today = platform::clock::today();
    // Counts whole local calendar days from the newest archive to today. For example, an archive
    // made at 23:50 yesterday gives 1 and the "days ago" text with n = 1. A missing creation time
    // counts as 0 and reads as "today".
    const qint64 days = newest.created_at ? newest.created_at->toLocalTime().date().daysTo(today) : 0;
    const QString age = days == 0 ? _("backup_today") : _("backup_days_ago", {{"n", days}});
    _set_status(_("backup_last_backup", {{"age", age}, {"filename", newest.filename}}), kStatusColor, false);
}

void BackupView::_create_backup()
{
    // The name is declared outside the block so the BusyButton ends with the block, which happens
    // before refresh() and the status update.
    QString name;
    {
        const BusyButton busy(_backup_btn, _("backup_creating"), label(QStringLiteral("💾"), "backup_create_now_btn"));
        try {
            // The service returns the archive's path; only its file name is shown.
            name = QFileInfo(backup_service::create_local_backup()).fileName();
        } catch (const std::exception& e) {
            // The error prompt appears while the button is still busy, and the return skips the
            // refresh and the status change.
            prompter().critical(this, _("backup_error_title"), i18n::error_message(e));
            return;
        }
    }
    refresh();
    const QString text = _("backup_created_status", {{"name", name}});
    _set_status(QStringLiteral("✓  ") + text, kGreen, true);
    // The main window's status bar is updated only when this view sits inside a MainWindow;
    // otherwise the cast gives null and the step is skipped.
    if (auto* main = qobject_cast<MainWindow*>(window()))
        main->set_status(text);
}

void BackupView::_create_encrypted_backup()
{
    // Cancelling or entering an empty password stops without a message.
    const auto password = prompter().get_password(this, _("backup_password_title"), _("backup_password_prompt"));
    if (!password || password->isEmpty())
        return;
    const auto repeat = prompter().get_password(this, _("backup_password_confirm_title"), _("backup_password_repeat"));
    if (!repeat)
        return;
    // A cancelled confirmation stops silently; a confirmation that differs from the first entry
    // stops with a warning.
    if (*repeat != *password) {
        prompter().warning(this, _("backup_password_short_title"), _("backup_password_mismatch"));
        return;
    }
    QString name;
    {
        const BusyButton busy(_enc_btn, _("backup_encrypting"), label(QStringLiteral("🔒"), "backup_encrypted_btn"));
        try {
            // The second argument turns on encryption with the confirmed password.
            name = QFileInfo(backup_service::create_local_backup(true, *password)).fileName();
        } catch (const std::exception& e) {
            prompter().critical(this, _("backup_error_generic"), i18n::error_message(e));
            return;
        }
    }
    refresh();
    _set_status(QStringLiteral("✓  ") + _("backup_encrypted_status", {{"name", name}}), kGreen, true);
}

void BackupView::_sync_to_cloud()
{
    const QString title = _("backup_cloud_sync_btn");
    // Surrounding spaces are ignored, so a setting of only spaces counts as no remote.
    const QString remote = settings_controller::get_setting(QStringLiteral("rclone_remote")).trimmed();
    if (remote.isEmpty()) {
        prompter().information(this, title, _("backup_no_remote"));
        return;
    }
    const auto records = backup_service::list_backups();
    if (records.empty()) {
        prompter().information(this, title, _("backup_need_local"));
        return;
    }
    // Only the newest archive is copied to the cloud. Its file is checked on disk because the
    // history entry can remain after the file is gone.
    const QString path = records.front().filepath;
    if (!QFileInfo::exists(path)) {
        prompter().warning(this, title, _("backup_file_not_found", {{"path", path}}));
        return;
    }
    std::pair<bool, QString> result;
    {
        const BusyButton busy(_cloud_btn, _("backup_syncing"), label(QStringLiteral("☁"), "backup_cloud_sync_btn"));
        // The sync reports failure through its result pair rather than an exception; the second
        // member is the message shown on failure.
        result = backup_service::sync_to_cloud(path, remote);
    }
    if (result.first) {
        // Refreshes so the synced archive's cloud column shows its check mark.
        refresh();
        prompter().information(this, title, QStringLiteral("✓  ") + _("backup_sync_success", {{"remote", remote}}));
    } else {
        prompter().critical(this, _("backup_sync_failed_title"), result.second);
    }
}

void BackupView::_restore()
{
    // The file picker opens in the backup directory; a cancelled picker gives no value.
    const auto path = prompter().get_open_file_name(this, _("backup_select_file"), config::BACKUP_DIR(), _("backup_file_filter"));
    if (!path)
        return;
    const QString name = QFileInfo(*path).fileName();
    // Cancel is the default button, and any answer other than Yes aborts the restore.
    if (prompter().question(this, _("backup_restore_title"), QStringLiteral("⚠  ") + _("backup_restore_confirm", {{"name", name}}),
                            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Warning) != QMessageBox::Yes)
        return;
    QString password;
    // The case-sensitive ".enc" suffix alone decides whether a password is asked for. Cancelling
    // that prompt aborts, but an empty password is passed on.
    if (name.endsWith(QStringLiteral(".enc"))) {
        const auto typed = prompter().get_password(this, _("backup_password_title"), _("backup_password_decrypt"));
        if (!typed)
            return;
        password = *typed;
    }
    {
        const BusyButton busy(_restore_btn, _("backup_restore_btn") + QStringLiteral(" …"),
                              label(QStringLiteral("♻"), "backup_restore_btn"));
        try {
            backup_service::restore_backup(*path, password);
        } catch (const platform::ValueError& e) {
            prompter().critical(this, _("backup_error_generic"), i18n::error_message(e));
            return;
        } catch (const std::exception& e) {
            prompter().critical(this, _("backup_restore_error_title"), i18n::error_message(e));
            return;
        }
    }
    prompter().information(this, _("backup_restored_title"), QStringLiteral("✓  ") + _("backup_restored_restart_msg"));
    // Every view holds snapshots of the replaced data: the program starts afresh so that none
    // of them writes into the restored database.
    restart_application();
}

void BackupView::_cleanup()
{
    // The retention period comes from the "backup_keep_days" setting, with
    // config::BACKUP_KEEP_DAYS as the default, and is converted by retention_days.
    const int keep = backup_service::retention_days(
        settings_controller::get_setting(QStringLiteral("backup_keep_days"), QString::number(config::BACKUP_KEEP_DAYS)));
    // The table is refreshed whether or not anything was removed; the returned names are listed
    // one per line in the message.
    const QStringList removed = backup_service::cleanup_old_backups(keep);
    refresh();
    if (removed.isEmpty())
        prompter().information(this, _("backup_cleanup_title"), _("backup_cleanup_none"));
    else
        prompter().information(this, _("backup_cleanup_title"),
                               _("backup_cleanup_done", {{"n", int(removed.size())}}) + removed.join(QLatin1Char('\n')));
}

} // namespace ui::backup
