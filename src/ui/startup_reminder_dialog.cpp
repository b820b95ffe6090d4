#include "ui/startup_reminder_dialog.h"

#include "i18n.h"
#include "ui/widgets/blocks.h"

#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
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
    keep_on_screen(dialog.get());
    dialog->setModal(true);
    dialog->setWindowTitle(_("rem_dialog_title"));
    dialog->setMinimumWidth(480);
    // Entries wrap, and the dialog is never wider than the screen it opens on: its only button
    // must stay on the screen whatever the length of a next action's text.
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const int available = window_room(screen).width();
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

    // The sections scroll only where the screen is too low for all their wrapped lines; the
    // heading and the button stay in sight.
    auto* scroll = new QScrollArea(dialog.get());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* entries = new QVBoxLayout(body);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(10);
    for (const auto& section : reminder_service::dialog_sections(alerts)) {
        auto* section_heading = new QLabel(section.heading, body);
        section_heading->setTextFormat(Qt::RichText);
        entries->addWidget(section_heading);
        for (const auto& line : section.lines) {
            // Entry texts carry user values: plain text, never markup; a long word breaks where
            // the line ends.
            auto* label = new WrappingLabel(line.text, body);
            // The red of late entries stands below 4.5:1 on the dark background: it comes from
            // the theme's sheet, which holds a lighter counterpart.
            if (line.color == reminder_service::LATE_COLOR)
                label->setObjectName(QStringLiteral("AlertLineLate"));
            else
                label->setStyleSheet(QStringLiteral("color: %1;").arg(line.color));
            entries->addWidget(label);
        }
    }
    entries->addStretch();
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    layout->addWidget(horizontal_line(dialog.get()));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* understood = new QPushButton(_("rem_understood"), dialog.get());
    understood->setDefault(true);
    QObject::connect(understood, &QPushButton::clicked, dialog.get(), &QDialog::accept);
    buttons->addWidget(understood);
    layout->addLayout(buttons);
    // As wide as the longest entry and as tall as all wrapped entries, within the screen.
    fit_dialog_to_form(dialog.get(), scroll);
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
