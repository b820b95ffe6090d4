#include "ui/widgets/background_work.h"

#include "i18n.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>

namespace ui {
namespace {

std::function<void()> g_work_hook;

/// What the user does to the program: it is dropped while the work runs.
bool user_action(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::Close: // the window's close button, Alt+F4
        return true;
    default:
        return false;
    }
}

/// Drops, for its lifetime, every action that comes from the user (the window system's events);
/// what the program itself sends passes. Events held back until the work ends would replay
/// then: a page switch, a theme flip, a close typed meanwhile that quits right after.
class DropUserInput : public QObject {
  public:
    DropUserInput() { QCoreApplication::instance()->installEventFilter(this); }
    ~DropUserInput() override { QCoreApplication::instance()->removeEventFilter(this); }
    DropUserInput(const DropUserInput&) = delete;
    DropUserInput& operator=(const DropUserInput&) = delete;

  protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!event->spontaneous() || !user_action(*event))
            return false;
        event->ignore(); // a close request refused
        return true;
    }
};

/// The progress of work that runs to its end: neither Escape nor a close takes it away.
class WorkProgress : public QProgressDialog {
  public:
    WorkProgress(const QString& label, QWidget* parent) : QProgressDialog(label, QString(), 0, 0, parent)
    {
        setCancelButton(nullptr); // a document half written is of no use
        setWindowModality(Qt::WindowModal);
        setMinimumDuration(WORK_PROGRESS_AFTER_MS);
    }
    void reject() override {}
};

} // namespace

void run_in_background(QWidget* parent, const QString& label, const std::function<void()>& work)
{
    std::atomic<bool> done = false;
    std::exception_ptr error;
    QAbstractEventDispatcher* const window_thread = QAbstractEventDispatcher::instance();
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            if (g_work_hook)
                g_work_hook();
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        // Ends the wait below at once (a wake-up before the wait ends it as well).
        window_thread->wakeUp();
    }));

    WorkProgress progress(label, parent);
    progress.setValue(0);
    {
        const DropUserInput dropped;
        worker->start();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        worker->wait();
    }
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

void set_work_hook_for_tests(std::function<void()> hook) { g_work_hook = std::move(hook); }

} // namespace ui
