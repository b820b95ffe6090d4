#pragma once

#include "database/engine.h"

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

/// Empties every table and the attachment and backup folders, for cases of one executable that
/// share a HOME when it is run directly (under ctest each case has its own).
void empty_data();

/// Reads a whole file; empty when it cannot be read.
QByteArray read_file(const QString& path);

} // namespace testing_support
