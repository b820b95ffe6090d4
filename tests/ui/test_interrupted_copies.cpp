// A contact attachment or a gig media file whose copy is killed at any moment of its naming,
// then the next start: the attachment store holds no copy without a record, and every record's
// copy is there. The killed process is a forked child that the copy's step hook kills at the
// step under test; the next start is the program's own start-up.

#include "config.h"
#include "controllers/attachment_store.h"
#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "database/engine.h"
#include "support/fixtures.h"
#include "ui/gigs/gig_checklists.h"
#include "ui/prompter.h"
#include "ui/startup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

const QString PENDING_MARK = QStringLiteral(".tarvello-pending-");

void write_file(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

/// Every file below the attachment store, by absolute path.
QStringList store_files()
{
    QStringList files;
    QDirIterator walk(config::ATTACHMENTS_DIR(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        files << QFileInfo(walk.next()).absoluteFilePath();
    files.sort();
    return files;
}

/// Every path a media or attachment record names.
QStringList recorded_files()
{
    QStringList files;
    database::db_session([&](database::Session& s) {
        for (const QVariantList& row :
             s.rows(QStringLiteral("SELECT filepath FROM gig_files UNION ALL SELECT filepath FROM contact_files")))
            files << row.value(0).toString();
    });
    files.sort();
    return files;
}

class InterruptedCopy : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        // The child must share this process's data folder: fork, not a fresh start.
        GTEST_FLAG_SET(death_test_style, "fast");
        DatabaseTest::SetUp();
        testing_support::empty_data();
        const qint64 profile = contact_controller::get_default_profile_id();
        contact = contact_controller::create_contact(profile, {{QStringLiteral("name"), QStringLiteral("Club")}}).id;
        gig = gig_controller::create_gig(profile, {{QStringLiteral("title"), QStringLiteral("Sommerfest")},
                                                   {QStringLiteral("date"), QDate(2027, 6, 1)}})
                  .gig.id;
        source = QDir::home().filePath(QStringLiteral("Bühnenplan.pdf"));
        write_file(source, QByteArray(300000, 'p'));
    }
    void TearDown() override
    {
        attachment_store::set_step_hook_for_tests({});
        DatabaseTest::TearDown();
    }

    /// Runs `copy` in a child process that kills itself at `step`.
    static void killed_at(const QString& step, const std::function<void()>& copy)
    {
        database::close_all_connections(); // no connection is carried across the fork
        EXPECT_EXIT(
            {
                attachment_store::set_step_hook_for_tests([step](const QString& reached) {
                    if (reached == step)
                        std::raise(SIGKILL);
                });
                copy();
                std::_Exit(0); // the step never came
            },
            testing::KilledBySignal(SIGKILL), "")
            << step.toStdString();
    }

    /// The program's start-up, as after the killed process.
    static void start_again()
    {
        database::close_all_connections();
        ASSERT_TRUE(ui::init_data_folder());
        std::unique_ptr<ui::Shell> shell = ui::start_shell();
        ASSERT_NE(shell, nullptr);
    }

    qint64 contact = 0;
    qint64 gig = 0;
    QString source;
    ui::ScriptedPrompter prompter;
};

TEST_F(InterruptedCopy, AfterAKillAtAnyMomentOfTheNamingTheNextStartLeavesNoCopyWithoutARecord)
{
    // A media file whose own name carries the mark is a record's file like any other, and so
    // is a marked file elsewhere in the data folder or outside it: the start leaves them alone.
    ui::gigs::MediaTab tab;
    tab.set_gig(gig);
    const QString marked_source = QDir::home().filePath(PENDING_MARK + QStringLiteral("setlist.txt"));
    write_file(marked_source, "vom Nutzer so benannt");
    prompter.open_files.push_back({marked_source});
    QTest::mouseClick(tab.add_button(), Qt::LeftButton);
    ASSERT_EQ(recorded_files().size(), 1);
    const QString outside_store = QDir(config::PDF_DIR()).filePath(PENDING_MARK + QStringLiteral("Rechnung.pdf"));
    write_file(outside_store, "kein Anhang");
    // What a copy killed half-way through its bytes leaves: the temporary file beside the
    // pending name, which carries the mark as well.
    write_file(QDir(ui::gigs::gig_files_dir(gig)).filePath(PENDING_MARK + QStringLiteral("Mix.wav.Xy12Ab")), "halb");

    struct Copy {
        const char* kind;
        int files;
        std::function<void()> run;
    };
    const Copy copies[] = {
        {"contact attachment", 1, [&] { contact_controller::attach_file(contact, source); }},
        {"gig media batch", 2,
         [&] {
             prompter.open_files.push_back({source, marked_source});
             QTest::mouseClick(tab.add_button(), Qt::LeftButton);
         }},
    };
    for (const Copy& copy : copies) {
        // Copied but not yet recorded; recorded but not yet named; named (the first of a batch).
        for (const QString& step : {QStringLiteral("copied"), QStringLiteral("recorded"), QStringLiteral("named")}) {
            SCOPED_TRACE(std::string(copy.kind) + " killed at " + step.toStdString());
            const qsizetype records_before = recorded_files().size();
            killed_at(step, copy.run);
            start_again();

            const QStringList recorded = recorded_files();
            EXPECT_EQ(store_files(), recorded) << "a copy without a record, or a record without its copy";
            // A kill before the records are stored loses the copies; one after it loses nothing.
            EXPECT_EQ(recorded.size(), records_before + (step == QLatin1String("copied") ? 0 : copy.files));
            for (const QString& path : recorded)
                if (path.endsWith(QStringLiteral("Bühnenplan.pdf")))
                    EXPECT_EQ(testing_support::read_file(path), QByteArray(300000, 'p')) << path.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo::exists(outside_store));
    EXPECT_TRUE(QFileInfo::exists(marked_source));
    EXPECT_TRUE(QFileInfo::exists(source));
}

} // namespace
