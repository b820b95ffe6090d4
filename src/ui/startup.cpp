#include "ui/startup.h"

#include "config.h"
#include "database/engine.h"
#include "platform/errors.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

#include <cstdio>
#include <memory>

namespace ui {

void report_startup_error(const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(config::APP_NAME), qUtf8Printable(text));
    std::unique_ptr<QApplication> own_app;
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "tarvello";
        static char* argv[] = {name, nullptr};
        own_app = std::make_unique<QApplication>(argc, argv);
    }
    QMessageBox box(QMessageBox::Critical, config::APP_NAME, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

int run_application(int argc, char** argv)
{
    try {
        config::init();
    } catch (const std::exception& e) {
        report_startup_error(platform::error_text(e));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(config::APP_NAME);
    QApplication::setApplicationVersion(config::APP_VERSION);
    QApplication::setOrganizationName(config::ORGANIZATION_NAME);

    try {
        database::init_db();
    } catch (const std::exception& e) {
        report_startup_error(QStringLiteral("Die Datenbank %1 kann nicht geöffnet werden: %2")
                                 .arg(config::DB_PATH(), platform::error_text(e)));
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(config::APP_NAME + QLatin1Char(' ') + config::APP_VERSION);
    window.setMinimumSize(config::WINDOW_MIN_WIDTH, config::WINDOW_MIN_HEIGHT);
    window.resize(config::WINDOW_DEFAULT_WIDTH, config::WINDOW_DEFAULT_HEIGHT);
    window.show();
    return app.exec();
}

} // namespace ui
