// Times the program's start-up from the application object to the first paint of the main
// window, on the data folder of the HOME it runs in (seed it with tarvello-seed first), and
// prints the peak memory of the process at that moment. With --empty it does the same for an
// empty QMainWindow of the same size, the floor of any window on this machine; with --visit it
// then opens every section and every tab of it, as a user looking around would, and prints the
// peak memory after that.
//   bench_startup [--empty | --visit]
// Each run ends the process right after printing, so that a whole-process timer measures the
// start-up alone; scripts/bench runs it several times beside --empty.

#include "config.h"
#include "ui/main_window.h"
#include "ui/startup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

double peak_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/// Notes the first paint of a main window and hands it to `then`.
class FirstPaint : public QObject {
public:
    FirstPaint(std::function<void()> then) : _then(std::move(then)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!_done && event->type() == QEvent::Paint && watched->isWidgetType() &&
            qobject_cast<QMainWindow*>(static_cast<QWidget*>(watched)->window())) {
            _done = true;
            _then();
        }
        return false;
    }

private:
    bool _done = false;
    std::function<void()> _then;
};

/// Closes whatever modal dialog is open (the start-up reminders), so the window can be used.
void close_modals()
{
    while (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}

/// Turns the event loop for a moment, as it turns while a person looks at a view: the work the
/// views leave for such moments runs.
void look_a_moment()
{
    QElapsedTimer moment;
    moment.start();
    while (moment.elapsed() < 500)
        QCoreApplication::processEvents();
}

/// Opens every section by its sidebar entry and every tab of every tab widget in it, each for a
/// moment.
void visit_every_section(ui::MainWindow& window)
{
    for (const ui::Section& section : ui::sections()) {
        if (QAbstractButton* entry = window.sidebar()->button(section.key))
            entry->click();
        look_a_moment();
        QWidget* page = window.findChild<QWidget*>(QStringLiteral("PageStack"));
        for (QTabWidget* tabs : page ? page->findChildren<QTabWidget*>() : QList<QTabWidget*>{}) {
            if (!tabs->isVisible())
                continue;
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                look_a_moment();
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool empty = argc > 1 && std::strcmp(argv[1], "--empty") == 0;
    const bool visit = argc > 1 && std::strcmp(argv[1], "--visit") == 0;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!empty && !ui::init_data_folder())
        return 1;

    QElapsedTimer wall;
    wall.start();
    const double cpu_start = thread_cpu_ms();
    QApplication app(argc, argv);
    std::unique_ptr<ui::Shell> shell;
    FirstPaint first_paint([&] {
        std::printf("first paint: %.1f ms wall, %.1f ms GUI-thread CPU, peak memory %.1f MB\n",
                    double(wall.nsecsElapsed()) / 1e6, thread_cpu_ms() - cpu_start, peak_mb());
        std::fflush(stdout);
        if (!visit)
            _exit(0);
    });
    // The start-up may wait in its reminder dialog: closed, it goes on.
    QTimer closer;
    if (visit) {
        QObject::connect(&closer, &QTimer::timeout, &close_modals);
        closer.start(20);
    }
    app.installEventFilter(&first_paint);

    if (empty) {
        QMainWindow window;
        window.resize(config::WINDOW_DEFAULT_WIDTH, config::WINDOW_DEFAULT_HEIGHT);
        window.show();
        return app.exec();
    }
    ui::set_application_identity();
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    shell = ui::start_shell();
    if (!shell)
        return 1;
    if (visit) {
        close_modals();
        visit_every_section(*shell->window);
        std::printf("after visiting every section: peak memory %.1f MB\n", peak_mb());
        std::fflush(stdout);
        _exit(0);
    }
    return app.exec();
}
