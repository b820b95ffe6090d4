/*
 * Restarts the program by starting its own executable detached with the same arguments and leaving
 * the event loop, unless a handler from set_restart_handler stands in for both.
 */
#include "ui/restart.h"

#include "i18n.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <stdexcept>

namespace ui {
namespace {

std::function<void()>& handler()
{
    static std::function<void()> instance;
    return instance;
}

} // namespace

void restart_application()
{
    if (handler()) {
        handler()();
        return;
    }
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool started = QProcess::startDetached(program, arguments);
    // The loop is told to exit before a failed start throws, so this process ends either way.
    QCoreApplication::exit(0);
    if (!started)
        throw std::runtime_error(i18n::_("common_restart_failed", {{"path", program}}).toStdString());
}

void set_restart_handler(std::function<void()> handler_fn) { handler() = std::move(handler_fn); }

} // namespace ui
