#pragma once

// The settings section: the business profile with the PDF logo, finance data with the number
// counters and the currency, the SMTP access with a test message, the due-action notifications
// and the backup settings with a backup made at once. Each tab saves only its own fields.
// Fields carry the settings key or profile field they edit as object name, so that the
// wiring and the tests can reach them.

#include "ui/widgets/choice_box.h"
#include "ui/widgets/number_field.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace ui::settings {

class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDX_PROFILE = 0;
    static constexpr int IDX_FINANCE = 1;
    static constexpr int IDX_EMAIL = 2;
    static constexpr int IDX_NOTIFICATIONS = 3;
    static constexpr int IDX_BACKUP = 4;

    explicit SettingsView(qint64 profile_id, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return _tabs; }

    void _save_profile();
    void _choose_logo();
    void _reset_logo();
    void _save_finance();
    void _save_email();
    void _test_smtp();
    void _save_notifications();
    void _save_backup_settings();
    void _backup_now();

Q_SIGNALS:
    /// The notification keys were written; the due-action timer re-reads them.
    void notifications_changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _build_profile_tab();
    QWidget* _build_finance_tab();
    QWidget* _build_email_tab();
    QWidget* _build_notifications_tab();
    QWidget* _build_backup_tab();
    void _load();
    void _load_counters();
    void _update_logo_status();
    void _update_km_suffix();
    /// Stores the fields of the e-mail tab; throws settings_controller::CredentialStoreError
    /// when the password finds no credential store (the other fields are stored then).
    void _store_email_settings();

    qint64 _profile_id;
    QTabWidget* _tabs;

    // Profile
    QLineEdit* _name;
    QLineEdit* _company;
    QLineEdit* _email;
    QLineEdit* _phone;
    QLineEdit* _website;
    QLineEdit* _address;
    QLineEdit* _postal_code;
    QLineEdit* _city;
    QLineEdit* _country;
    QLineEdit* _lat;
    QLineEdit* _lon;
    QLineEdit* _tax_id;
    QLineEdit* _tax_number;
    QCheckBox* _logo_show;
    WholeNumberField* _logo_size;
    ChoiceBox* _logo_align;
    QLabel* _logo_preview;
    QLabel* _logo_status;

    // Finance
    QLineEdit* _bank_name;
    QLineEdit* _iban;
    QLineEdit* _bic;
    QLineEdit* _invoice_prefix;
    WholeNumberField* _next_invoice_nr;
    QLineEdit* _offer_prefix;
    WholeNumberField* _next_offer_nr;
    QLineEdit* _currency;
    NumberField* _km_rate;
    qint64 _loaded_invoice_nr = 1;
    qint64 _loaded_offer_nr = 1;

    // E-mail
    QLineEdit* _smtp_host;
    WholeNumberField* _smtp_port;
    QLineEdit* _smtp_user;
    QLineEdit* _smtp_password;
    QLineEdit* _smtp_from_name;
    QLineEdit* _smtp_from_addr;
    QCheckBox* _smtp_tls;
    QPushButton* _test_btn;

    // Notifications
    QCheckBox* _notify_enabled;
    WholeNumberField* _notify_interval;

    // Backup
    QLineEdit* _rclone_remote;
    WholeNumberField* _keep_days;
    QPushButton* _backup_btn;
};

} // namespace ui::settings
