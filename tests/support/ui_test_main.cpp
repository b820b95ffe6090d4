// The main of the widget tests: like the other tests' main (a private HOME per process), with a
// QApplication on the offscreen platform unless another one is asked for.

#include <gtest/gtest.h>

#include <QApplication>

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
    // Test discovery runs the executables without the tests' environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
