#pragma once

// The start-up reminder dialog: what the reminder service found pending (due reminders, overdue
// invoices, due next actions), shown once, modally over the main window. The service collects;
// this builds the widgets (the service layer has no widgets).

#include "services/reminder_service.h"

#include <memory>

class QDialog;
class QWidget;

namespace ui {

/// The dialog for `alerts` with `parent`, not yet shown: heading, the sections of
/// reminder_service::dialog_sections and the default button `rem_understood`, which closes it.
std::unique_ptr<QDialog> build_startup_dialog(const reminder_service::StartupAlerts& alerts, QWidget* parent);

/// Collects the profile's alerts; when something is pending sends the summary notification,
/// shows the dialog modally and returns true once it is closed. Returns false, showing and
/// sending nothing, when nothing is pending. Query failures propagate.
bool show_startup_dialog(qint64 profile_id, QWidget* parent);

} // namespace ui
