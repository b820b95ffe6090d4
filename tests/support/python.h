#pragma once

#include <QString>
#include <QStringList>

namespace testing_support {

struct ProcessResult {
    int exit_code = -1;
    QString out;
    QString err;
};

/// Runs a program with arguments (no shell) and waits for it.
ProcessResult run_program(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                          int timeout_ms = 60000);

/// Runs Debian's Python (/usr/bin/python3, which has the test peers' modules) on a script text.
ProcessResult run_python(const QString& script, const QStringList& arguments = {}, const QByteArray& input = {});

} // namespace testing_support
