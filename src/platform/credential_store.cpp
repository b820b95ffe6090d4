#include "platform/credential_store.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace platform::credential_store {
namespace {

struct Outcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString error_text;
    QString text; ///< the secret of a successful read
};

/// Starts `job` and waits for it at most `timeout_ms`. A job that finishes is deleted here. A
/// job that does not is left to delete itself when it ends: the store's callback still points
/// at it, so deleting it now would leave that callback a dangling pointer.
Outcome run(QKeychain::Job* job, int timeout_ms)
{
    if (!QCoreApplication::instance()) {
        delete job;
        throw std::logic_error("the credential store needs a QCoreApplication");
    }
    // Never fall back to the plain-text settings file that qtkeychain keeps otherwise.
    job->setInsecureFallback(false);
    job->setAutoDelete(false);

    Outcome outcome;
    QEventLoop loop;
    // The loop is the context object: once it is gone, a late answer reaches nothing here.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&outcome, &loop](QKeychain::Job* done) {
        outcome.finished = true;
        outcome.error = done->error();
        outcome.error_text = done->errorString();
        if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(done);
            reader && done->error() == QKeychain::NoError)
            outcome.text = reader->textData();
        loop.quit();
    });
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome.finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (outcome.finished)
        delete job;
    else
        job->setAutoDelete(true);
    return outcome;
}

[[noreturn]] void unavailable(const Outcome& outcome, int timeout_ms)
{
    if (!outcome.finished)
        throw Unavailable(
            QStringLiteral("the credential store did not answer within %1 s").arg(timeout_ms / 1000.0).toStdString());
    const QString detail =
        outcome.error_text.isEmpty() ? QStringLiteral("error %1").arg(int(outcome.error)) : outcome.error_text;
    throw Unavailable(detail.toStdString());
}

} // namespace

std::optional<QString> read(const QString& service, const QString& key, int timeout_ms)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    const Outcome outcome = run(job, timeout_ms);
    if (outcome.finished && outcome.error == QKeychain::NoError)
        return outcome.text;
    if (outcome.finished && outcome.error == QKeychain::EntryNotFound)
        return std::nullopt;
    unavailable(outcome, timeout_ms);
}

void write(const QString& service, const QString& key, const QString& secret, int timeout_ms)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setTextData(secret);
    const Outcome outcome = run(job, timeout_ms);
    if (outcome.finished && outcome.error == QKeychain::NoError)
        return;
    unavailable(outcome, timeout_ms);
}

void remove(const QString& service, const QString& key, int timeout_ms)
{
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(key);
    const Outcome outcome = run(job, timeout_ms);
    if (outcome.finished && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound))
        return;
    unavailable(outcome, timeout_ms);
}

} // namespace platform::credential_store
