// Every test case runs with its own HOME in a fresh temporary folder, so the data folder of the
// program under test is never the user's and never a sibling case's: a test executable run
// directly, all its cases in one process, behaves as under ctest, one case per process. Widget
// tests build it with TARVELLO_WIDGET_TESTS, which gives them a QApplication on the offscreen
// platform; service tests build it with TARVELLO_GUI_TESTS, which gives them a QGuiApplication
// there (fonts and PDF writing need one).

#include "database/engine.h"
#include "i18n.h"
#include "platform/clock.h"
#include "support/fixtures.h"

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

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/// Gives each test case a HOME of its own below the process's one and the state of a fresh
/// start: the environment as it was before the case (a case may change PATH and the like), no
/// engine (the next unit of work opens the database of the new data folder), German, the system
/// clock.
class FreshStartPerCase : public testing::EmptyTestEventListener {
  public:
    explicit FreshStartPerCase(std::filesystem::path root) : _root(std::move(root)) {}

    void OnTestStart(const testing::TestInfo&) override
    {
        // What a suite set up for its cases (a private bus, say) stays; what a case changes goes.
        _environment.clear();
        for (char** entry = environ; *entry; ++entry)
            _environment.emplace_back(*entry);
        _home = _root / ("case-" + std::to_string(++_cases));
        std::error_code ignored;
        std::filesystem::create_directories(_home, ignored);
        setenv("HOME", _home.c_str(), 1);
        reset_process_state();
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        reset_process_state();
        restore_environment();
        std::error_code ignored;
        std::filesystem::remove_all(_home, ignored);
    }

  private:
    static void reset_process_state()
    {
        try {
            database::dispose_engine();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "a unit of work outlived its test case: %s\n", e.what());
        }
        i18n::reset();
        platform::clock::set_fixed_now(std::nullopt);
    }

    void restore_environment() const
    {
        clearenv();
        for (const std::string& entry : _environment) {
            const auto equals = entry.find('=');
            if (equals != std::string::npos)
                setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
        }
    }

    std::vector<std::string> _environment;
    std::filesystem::path _root;
    std::filesystem::path _home;
    unsigned _cases = 0;
};

} // namespace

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
#ifdef TARVELLO_WIDGET_TESTS
    // The offscreen platform's own screen (800 x 800) is smaller than the program's window, which
    // keeps itself and its dialogs inside their screen: the cases run on a desktop's screen, unless
    // they ask for one of their own (passes_on_screen).
    if (std::string(getenv("QT_QPA_PLATFORM")) == "offscreen") {
        const QString platform = testing_support::offscreen_platform(QSize(1920, 1200), QString::fromLocal8Bit(home));
        if (!platform.isEmpty())
            setenv("QT_QPA_PLATFORM", platform.toLocal8Bit().constData(), 1);
    }
#endif
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshStartPerCase(home));
    int result = 0;
    {
        TestApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
