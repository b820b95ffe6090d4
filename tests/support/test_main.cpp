// Every test process runs with its own HOME in a fresh temporary folder, so the data folder of
// the program under test is never the user's. Widget tests build it with
// TARVELLO_WIDGET_TESTS, which gives them a QApplication on the offscreen platform; service
// tests build it with TARVELLO_GUI_TESTS, which gives them a QGuiApplication there (fonts and
// PDF writing need one).

#include <gtest/gtest.h>

#ifdef TARVELLO_WIDGET_TESTS
#include <QApplication>
using TestApplication = QApplication;
#elif defined(TARVELLO_GUI_TESTS)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvello-test-XXXXXX").string();
    const char* home = mkdtemp(pattern.data());
    if (!home)
        return 2;
    setenv("HOME", home, 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "APPDATA"})
        unsetenv(name);
    // No test reaches the developer's own session bus (and so their keyring); tests that need a
    // bus start their own and point this variable at it.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvello-test-bus", 1);
#if defined(TARVELLO_WIDGET_TESTS) || defined(TARVELLO_GUI_TESTS)
    // Test discovery runs the executables without the tests' environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        TestApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
