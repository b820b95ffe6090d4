#include "ui/startup_reminder_dialog.h"

#include "i18n.h"

#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

using i18n::_;

namespace {

QFrame* horizontal_line(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

std::unique_ptr<QDialog> build_startup_dialog(const reminder_service::StartupAlerts& alerts, QWidget* parent)
{
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setModal(true);
    dialog->setWindowTitle(_("rem_dialog_title"));
    dialog->setMinimumWidth(480);
    // Entries wrap, and the dialog is never wider than the screen it opens on: its only button
    // must stay on the screen whatever the length of a next action's text.
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        // Room for the window manager's frame, which is only known once the window is up.
        constexpr int kFrameAllowance = 16;
        const int available = screen->availableGeometry().width() - kFrameAllowance;
        dialog->setMinimumWidth(std::min(480, available));
        dialog->setMaximumWidth(available);
    }
    auto* layout = new QVBoxLayout(dialog.get());
    layout->setSpacing(10);

    auto* heading = new QLabel(_("rem_dialog_heading"), dialog.get());
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSize(13);
    heading->setFont(font);
    layout->addWidget(heading);
    layout->addWidget(horizontal_line(dialog.get()));

    for (const auto& section : reminder_service::dialog_sections(alerts)) {
        auto* section_heading = new QLabel(section.heading, dialog.get());
        section_heading->setTextFormat(Qt::RichText);
        layout->addWidget(section_heading);
        for (const auto& line : section.lines) {
            // Entry texts carry user values: plain text, never markup.
            auto* label = new QLabel(line.text, dialog.get());
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            // The red of late entries stands below 4.5:1 on the dark background: it comes from
            // the theme's sheet, which holds a lighter counterpart.
            if (line.color == reminder_service::LATE_COLOR)
                label->setObjectName(QStringLiteral("AlertLineLate"));
            else
                label->setStyleSheet(QStringLiteral("color: %1;").arg(line.color));
            layout->addWidget(label);
        }
    }

    layout->addWidget(horizontal_line(dialog.get()));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* understood = new QPushButton(_("rem_understood"), dialog.get());
    understood->setDefault(true);
    QObject::connect(understood, &QPushButton::clicked, dialog.get(), &QDialog::accept);
    buttons->addWidget(understood);
    layout->addLayout(buttons);
    return dialog;
}

bool show_startup_dialog(qint64 profile_id, QWidget* parent)
{
    const auto alerts = reminder_service::get_startup_alerts(profile_id);
    if (alerts.empty())
        return false;
    reminder_service::_notify_summary(alerts);
    auto dialog = build_startup_dialog(alerts, parent);
    dialog->exec();
    return true;
}

} // namespace ui
