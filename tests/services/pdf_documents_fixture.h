#pragma once

// Records for the document tests: a profile in a real database, snapshots built in memory, and
// the folder the PDFs go to (TARVELLO_KEEP_PDFS names one to keep them for a look).

#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "database/models.h"
#include "i18n.h"
#include "pdf_test_helpers.h"
#include "support/fixtures.h"

#include <QDir>
#include <QTemporaryDir>

namespace pdf_tests {

class DocumentTest : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        const QByteArray keep = qgetenv("TARVELLO_KEEP_PDFS");
        _folder = keep.isEmpty() ? _temp.path() : QString::fromLocal8Bit(keep);
        QDir().mkpath(_folder);
        i18n::save_lang(QStringLiteral("de"));
        // Run straight from the executable, the test cases share one database.
        for (const char* key : {"pdf_logo_show", "pdf_logo_path", "pdf_logo_size_mm", "pdf_logo_align"})
            set(key, {});
    }

    void TearDown() override
    {
        i18n::save_lang(QStringLiteral("de"));
        DatabaseTest::TearDown();
    }

    /// A file in the output folder, named after the test and `name`.
    QString out(const QString& name) const
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return QDir(_folder).filePath(QString::fromUtf8(info->name()) + u'_' + name + QStringLiteral(".pdf"));
    }

    static models::Profile full_profile()
    {
        models::Profile p;
        p.name = QStringLiteral("DJ Mira Sandvik");
        p.company = QStringLiteral("Sandvik Sound & Light");
        p.address = QStringLiteral("Lindenallee 12");
        p.postal_code = QStringLiteral("50667");
        p.city = QStringLiteral("Köln");
        p.email = QStringLiteral("mira@sandvik-sound.de");
        p.phone = QStringLiteral("+49 221 555 0101");
        p.tax_id = QStringLiteral("DE123456789");
        p.tax_number = QStringLiteral("215/5555/0101");
        p.bank_name = QStringLiteral("Sparkasse KölnBonn");
        p.bank_iban = QStringLiteral("DE02 3705 0198 0000 1234 56");
        p.bank_bic = QStringLiteral("COLSDE33XXX");
        return p;
    }

    static qint64 add_profile(models::Profile p)
    {
        return database::db_session([&](database::Session& s) {
            s.insert(p);
            return p.id;
        });
    }

    static void set(const char* key, const QString& value)
    {
        settings_controller::set_setting(QString::fromUtf8(key), value);
    }

private:
    QTemporaryDir _temp;
    QString _folder;
};

} // namespace pdf_tests
