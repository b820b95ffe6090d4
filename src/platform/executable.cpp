/*
 * Asks each platform for the running program's own file (the module name on Windows, dyld on
 * macOS, the /proc/self/exe link elsewhere) and turns it into the folder that holds it.
 */
#include "platform/executable.h"

#include <QDir>
#include <QFileInfo>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_MACOS)
#include <mach-o/dyld.h>
#endif

namespace platform {

QString executable_dir()
{
#if defined(Q_OS_WIN)
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    const QString path = QString::fromWCharArray(buffer, int(length));
#elif defined(Q_OS_MACOS)
    char buffer[4096];
    uint32_t size = sizeof buffer;
    const QString path = _NSGetExecutablePath(buffer, &size) == 0 ? QString::fromUtf8(buffer) : QString();
#else
    const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
#endif
    // An empty path from a failed query falls back to the working folder.
    return path.isEmpty() ? QDir::currentPath() : QFileInfo(path).absolutePath();
}

} // namespace platform
