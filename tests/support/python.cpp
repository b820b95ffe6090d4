/*
 * Runs an external program without a shell, feeds it optional standard input and collects its exit
 * code and output; run_python hands a script to python3 through -c.
 */
#include "support/python.h"

#include <QProcess>

namespace testing_support {

ProcessResult run_program(const QString& program, const QStringList& arguments, const QByteArray& input,
                          int timeout_ms)
{
    QProcess process;
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForStarted(10000)) {
        result.err = QStringLiteral("cannot start ") + program;
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    // Closing even without input sends end of file, so a program reading standard input does not
    // wait forever.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("timed out: ") + program;
        return result;
    }
    // A crashed program reports -1, so only a normal exit yields its real code.
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

ProcessResult run_python(const QString& script, const QStringList& arguments, const QByteArray& input)
{
    return run_program(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments,
                       input);
}

} // namespace testing_support
