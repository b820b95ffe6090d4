#include "ui/widgets/background_work.h"

#include "i18n.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>

namespace ui {

void run_in_background(QWidget* parent, const QString& label, const std::function<void()>& work)
{
    std::atomic<bool> done = false;
    std::exception_ptr error;
    QAbstractEventDispatcher* const window_thread = QAbstractEventDispatcher::instance();
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        // Ends the wait below at once (a wake-up before the wait ends it as well).
        window_thread->wakeUp();
    }));

    QProgressDialog progress(label, QString(), 0, 0, parent);
    progress.setCancelButton(nullptr); // the work runs to its end; a document half written is of no use
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(WORK_PROGRESS_AFTER_MS);
    progress.setValue(0);
    worker->start();
    while (!done) {
        const QEventLoop::ProcessEventsFlags flags =
            progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
    }
    worker->wait();
    progress.reset();
    if (error)
        std::rethrow_exception(error);
}

QString write_in_background(QWidget* parent, const QString& path, const std::function<QString()>& write)
{
    QString written;
    run_in_background(parent, i18n::_("common_writing_file", {{"name", QFileInfo(path).fileName()}}),
                      [&] { written = write(); });
    return written;
}

} // namespace ui
