#pragma once

// The backup section: plain and encrypted backups, the copy of the newest backup to the rclone
// remote, restore, the clean-up of old backups and the history of the backups made.

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace ui::backup {

class BackupView : public QWidget {
    Q_OBJECT
public:
    explicit BackupView(qint64 profile_id, QWidget* parent = nullptr);

    /// Reloads the history table and the status line.
    void refresh();
    void _create_backup();
    void _create_encrypted_backup();
    void _sync_to_cloud();
    void _restore();
    void _cleanup();

    QPushButton* backup_button() const { return _backup_btn; }
    QPushButton* encrypted_button() const { return _enc_btn; }
    QPushButton* cloud_button() const { return _cloud_btn; }
    QPushButton* restore_button() const { return _restore_btn; }
    QPushButton* cleanup_button() const { return _cleanup_btn; }
    QLabel* status_label() const { return _status_lbl; }
    QTableWidget* table() const { return _table; }

private:
    void _set_status(const QString& text, const QString& color, bool bold);

    QPushButton* _backup_btn;
    QPushButton* _enc_btn;
    QPushButton* _cloud_btn;
    QPushButton* _restore_btn;
    QPushButton* _cleanup_btn;
    QLabel* _status_lbl;
    QTableWidget* _table;
};

} // namespace ui::backup
