/*
 * Opens files with the desktop's default program through one replaceable opener. _open_file uses
 * the installed replacement when there is one, otherwise a function-local DesktopOpener. On
 * Windows that opener hands the file's absolute URL to QDesktopServices; elsewhere it starts the
 * program chosen by opener_command as a detached process. Either failure becomes a translated
 * std::runtime_error naming the path. RecordingFileOpener installs itself while it lives and only
 * records paths.
 */
#include "ui/widgets/file_opener.h"

#include "i18n.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <stdexcept>

namespace ui {

namespace {

[[noreturn]] void cannot_open(const QString& path, const QString& reason)
{
    throw std::runtime_error(
        i18n::_("common_open_failed", {{"path", QDir::toNativeSeparators(path)}, {"error", reason}}).toStdString());
}

class DesktopOpener : public FileOpener {
  public:
    void open(const QString& path) override
    {
        const config::Platform platform = config::current_platform();
        if (platform == config::Platform::Windows) {
            // The shell's default open action on the file; no command interpreter takes part.
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
                cannot_open(path, i18n::_("common_open_no_program"));
            // The Windows branch returns here, so it never reaches opener_command, which only
            // knows open and xdg-open.
            return;
        }
        const auto [program, arguments] = opener_command(platform, path);
        if (!QProcess::startDetached(program, arguments))
            cannot_open(path, i18n::_("common_program_not_started", {{"name", program}}));
    }
};

DesktopOpener& desktop_opener()
{
    static DesktopOpener opener;
    return opener;
}

FileOpener* g_replacement = nullptr;

} // namespace

std::pair<QString, QStringList> opener_command(config::Platform platform, const QString& path)
{
    // Both openers read an argument that begins with "-" as an option.
    const QString argument = path.startsWith(u'-') ? QFileInfo(path).absoluteFilePath() : path;
    // Any platform other than macOS gets xdg-open. For example, the path "-x.pdf" with working
    // directory /tmp is passed as the single argument /tmp/-x.pdf.
    const QString program = platform == config::Platform::MacOS ? QStringLiteral("open") : QStringLiteral("xdg-open");
    return {program, {argument}};
}

void _open_file(const QString& path)
{
    (g_replacement ? *g_replacement : static_cast<FileOpener&>(desktop_opener())).open(path);
}

void set_file_opener(FileOpener* replacement)
{
    g_replacement = replacement;
}

RecordingFileOpener::RecordingFileOpener()
{
    set_file_opener(this);
}

RecordingFileOpener::~RecordingFileOpener()
{
    // Clears the opener only while this one is still installed, so an opener installed later is
    // left in place.
    if (g_replacement == this)
        set_file_opener(nullptr);
}

void RecordingFileOpener::open(const QString& path)
{
    opened.push_back(path);
}

} // namespace ui
