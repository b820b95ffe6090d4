#include "ui/widgets/file_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <stdexcept>

namespace ui {
namespace {

std::function<void(const QString&)>& replacement()
{
    static std::function<void(const QString&)> opener;
    return opener;
}

void desktop_open(const QString& path)
{
#if defined(Q_OS_MACOS)
    if (!QProcess::startDetached(QStringLiteral("open"), {path}))
        throw std::runtime_error("The program \"open\" could not be started.");
#elif defined(Q_OS_WIN)
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        throw std::runtime_error("The file could not be handed to the Windows shell.");
#else
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {path}))
        throw std::runtime_error("The program \"xdg-open\" could not be started.");
#endif
}

} // namespace

void _open_file(const QString& path)
{
    if (replacement())
        replacement()(path);
    else
        desktop_open(path);
}

void set_file_opener(std::function<void(const QString&)> opener) { replacement() = std::move(opener); }

} // namespace ui
