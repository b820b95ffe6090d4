#pragma once

#include "database/engine.h"

#include <QProcessEnvironment>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

/// Readable failure output for texts (found by GoogleTest through QString's namespace).
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace testing_support {

/// The path of a file in tests/data.
QString test_data(const QString& name);

/// A fresh data folder in the HOME of this test case (see test_main.cpp) with the tables created.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

/// Drops every trigger (those a case made to provoke a failure among them) and empties the
/// program's tables; the search tables and their triggers are then made anew, empty.
void empty_tables();

/// Empties every table and the attachment and backup folders, for cases of one executable that
/// share a HOME when it is run directly (under ctest each case has its own).
void empty_data();

/// Reads a whole file; empty when it cannot be read.
QByteArray read_file(const QString& path);

/// Runs the test case `test` ("Suite.Case") of this executable in a child process with
/// `environment`; true when it ran and passed. The child's output joins ours.
bool passes_in_child(const QString& test, const QProcessEnvironment& environment);

/// The value of QT_QPA_PLATFORM for the offscreen platform with one screen of `size`, described
/// in a file written into `folder`; empty when the file cannot be written.
QString offscreen_platform(const QSize& size, const QString& folder);

/// Runs the test case `test` ("Suite.Case") of this executable once more, in a child process
/// whose offscreen screen is `size` (what a window sees of a small or a large monitor); true
/// when it passed. The child's output joins ours.
bool passes_on_screen(const QSize& size, const QString& test);

/// The screen size a child of passes_on_screen runs on; empty in any other process (its case
/// is then skipped).
QSize own_screen();

/// The program in `lang` ("de" or "en") for the life of the object, with the default locale a
/// start in that language sets (date formats, the order of a date's parts); German again after.
class InLanguage {
public:
    explicit InLanguage(const QString& lang);
    ~InLanguage();
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;
};

} // namespace testing_support
