#include "support/fixtures.h"

#include "config.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>

namespace testing_support {

QString test_data(const QString& name) { return QDir(QStringLiteral(TARVELLO_TEST_DATA)).filePath(name); }

void DatabaseTest::SetUp()
{
    config::init();
    database::init_db();
}

void DatabaseTest::TearDown() { platform::clock::set_fixed_now(std::nullopt); }

QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace testing_support
