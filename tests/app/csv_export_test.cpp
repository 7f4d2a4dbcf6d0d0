// The result lists saved as CSV from their context menu, through a save
// dialog answered by the fixture.
#include <QAction>
#include <QMenu>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/result_list.h"
#include "tests/app/failing_writer.h"
#include "tests/app/window_fixture.h"
#include "tests/tracking/store_fixture.h"
#include "ui/control_names.h"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using tracking::testing::FileBytes;
using tracking::testing::FolderEntries;

// Turns UTF-8 text into QString, so QCOMPARE shows both sides as readable text when they differ.
QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Reads a CSV file as a spreadsheet does: a UTF-8 byte order mark, fields
// split at commas outside quotes, "" inside quotes as one quote, records
// ending in CR LF (line breaks inside quotes belong to the field).
std::vector<std::vector<std::string>> ReadCsvAsASpreadsheet(std::string_view bytes) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // A file without the byte order mark reads as no records, so any compare against expected rows
    // fails.
    if (!bytes.starts_with(kBom)) {
        return {};
    }
    bytes.remove_prefix(kBom.size());
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quoted) {
            // Inside quotes, a doubled quote gives one quote, and the second one is skipped.
            if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
        } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            record.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(record));
            record.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // A last record with no CR LF after it is still kept; a file that ends in CR LF adds nothing
    // more here.
    if (!field.empty() || !record.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
    }
    return records;
}

// Probes by really creating a file, because an account that overrides permissions (such as root)
// is not stopped by the folder's mode bits. Only permission errors count as refusing, and the
// probe is removed once it was made.
bool RefusesNewFiles(const fs::path& folder) {
    const fs::path probe = folder / ".probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno == EACCES || errno == EROFS || errno == EPERM;
    }
    close(fd);
    unlink(probe.c_str());
    return false;
}

}  // namespace

class CsvExportTest : public QObject {
    Q_OBJECT

  private slots:
    // QtTest calls init and cleanup around every test function, so each test gets a fresh window
    // fixture.
    void init() { fixture_ = std::make_unique<test::WindowFixture>(); }
    void cleanup() { fixture_.reset(); }

    void hostileTitlesReadBackAsASpreadsheetWould() {
        // Each row's last string becomes the first CSV column (the page) and its flag the last
        // column (the ad mark).
        const std::vector<ui::ListRow> rows{
            {{"1", "Plain title", "https://item.example/1.html"}, false, "3"},
            {{"2", "He said \"best\", twice", "https://item.example/2.html?a=1,2"}, true, "3"},
            {{"3", "two\nlines\r\nand\ta tab", "https://item.example/3.html"}, false, "3"},
            {{"4", "=HYPERLINK(\"http://evil.example\")", "+1"}, false, "3"},
            {{"5", "手机 📱 -50% @home", "-x"}, true, "3"},
        };
        fixture_->controls->ReplaceRows(ui::control::kSearchList, rows);
        const fs::path target = fixture_->DocumentsFolder() / "rows.csv";
        // The save dialog takes its answer from this queue.
        fixture_->saveAnswers.push_back(target);
        Export(ui::control::kSearchList);

        const std::string bytes = FileBytes(target);
        QVERIFY(bytes.starts_with("\xEF\xBB\xBF"));
        const auto records = ReadCsvAsASpreadsheet(bytes);
        // A header row comes first. A field that begins with '=', '+' or '-' gets a leading quote
        // mark, but the '-' and '@' inside the fifth title are left alone because they do not
        // begin it.
        const std::vector<std::vector<std::string>> expected{
            {"页码", "页排名", "标题", "链接", "广告"},
            {"3", "1", "Plain title", "https://item.example/1.html", "否"},
            {"3", "2", "He said \"best\", twice", "https://item.example/2.html?a=1,2", "是"},
            {"3", "3", "two\nlines\r\nand\ta tab", "https://item.example/3.html", "否"},
            // A spreadsheet would run these as formulas without the quote mark.
            {"3", "4", "'=HYPERLINK(\"http://evil.example\")", "'+1", "否"},
            {"3", "5", "手机 📱 -50% @home", "'-x", "是"},
        };
        QCOMPARE(records.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(records[i], expected[i]);
        }
        // The status line counts the 5 data rows, not the header.
        QCOMPARE(Q(fixture_->controls->GetText(ui::control::kStatusLine)),
                 Q("已导出 5 行到 " + target.string()));
        QVERIFY(fixture_->messages.empty());
        // The file is the only thing in its folder besides the settings: no temporary left.
        QCOMPARE(FolderEntries(fixture_->DocumentsFolder()), std::vector<std::string>{"rows.csv"});
    }

    void anEmptyListOffersNoExport() {
        for (const std::string_view list : {ui::control::kSearchList, ui::control::kCategoryList}) {
            auto* widget = fixture_->Control<ResultList>(list);
            const std::unique_ptr<QMenu> empty(widget->MakeContextMenu());
            // The menu always has this one action; on an empty list it is disabled, and triggering
            // it asks for no file.
            QCOMPARE(empty->actions().size(), 1);
            QCOMPARE(empty->actions()[0]->text(), QStringLiteral("导出为CSV…"));
            QVERIFY(!empty->actions()[0]->isEnabled());
            empty->actions()[0]->trigger();
            QVERIFY(fixture_->saveRequests.empty());

            // One row is enough to enable the action.
            fixture_->controls->ReplaceRows(list, {{{"1", "t", "l"}, false, "1"}});
            const std::unique_ptr<QMenu> filled(widget->MakeContextMenu());
            QVERIFY(filled->actions()[0]->isEnabled());
        }
    }

    void theCategoryListIsExportedToo() {
        fixture_->controls->ReplaceRows(
            ui::control::kCategoryList,
            {{{"7", "类目标题", "https://item.example/7.html"}, false, "12"}});
        const fs::path target = fixture_->DocumentsFolder() / "category.csv";
        fixture_->saveAnswers.push_back(target);
        Export(ui::control::kCategoryList);
        QCOMPARE(
            ReadCsvAsASpreadsheet(FileBytes(target)).at(1),
            (std::vector<std::string>{"12", "7", "类目标题", "https://item.example/7.html", "否"}));
        QCOMPARE(fixture_->saveRequests.size(), size_t{1});
        // The category list suggests a name with its own prefix, different from the search list's.
        QVERIFY(fixture_->saveRequests[0].filename().string().starts_with("类目排名-"));
    }

    void theFolderOfTheLastExportIsOfferedNextTime() {
        Fill();
        // The first time: the Documents folder, with a suggested name.
        fixture_->saveAnswers.push_back(std::nullopt);  // cancelled
        Export(ui::control::kSearchList);
        QCOMPARE(fixture_->saveRequests.size(), size_t{1});
        QCOMPARE(fixture_->saveRequests[0].parent_path(), fixture_->DocumentsFolder());
        QVERIFY(fixture_->saveRequests[0].filename().string().starts_with("搜索排名-"));
        QVERIFY(fixture_->saveRequests[0].filename().string().ends_with(".csv"));
        QVERIFY(!fs::exists(fixture_->PreferencesFile()));  // a cancel remembers nothing

        // A folder name with a space and non-ASCII characters, to check the folder is remembered
        // exactly.
        const fs::path elsewhere = fs::path(fixture_->home.path().toStdString()) / "报表 2024";
        fs::create_directories(elsewhere);
        fixture_->saveAnswers.push_back(elsewhere / "a.csv");
        Export(ui::control::kSearchList);
        fixture_->saveAnswers.push_back(std::nullopt);
        // After a save to elsewhere, the next dialog opens there.
        Export(ui::control::kSearchList);
        QCOMPARE(fixture_->saveRequests.back().parent_path(), elsewhere);

        // At the next start too, from velmora.ini and never from the window's settings file.
        fixture_->window->Shutdown();
        // Reopens the window, so the folder must come from what was saved to disk.
        fixture_->Open();
        Fill();
        fixture_->saveAnswers.push_back(std::nullopt);
        Export(ui::control::kSearchList);
        QCOMPARE(fixture_->saveRequests.back().parent_path(), elsewhere);
        QVERIFY(FileBytes(fixture_->PreferencesFile()).find(elsewhere.string()) !=
                std::string::npos);
        // The window's own settings file must hold no lastFolder entry.
        QVERIFY(FileBytes(fixture_->DocumentsFolder() / "Tarnevo.ini").find("lastFolder") ==
                std::string::npos);

        // A remembered folder that has gone falls back to Documents.
        fs::remove_all(elsewhere);
        fixture_->saveAnswers.push_back(std::nullopt);
        Export(ui::control::kSearchList);
        // Falls back to Documents.
        QCOMPARE(fixture_->saveRequests.back().parent_path(), fixture_->DocumentsFolder());
    }

    void aFailedSaveIsToldAndLeavesNoFile_data() {
        QTest::addColumn<QString>("kind");
        // QtTest runs the test function below once for each row added here.
        QTest::newRow("read-only folder") << "read-only";
        QTest::newRow("folder is a file") << "not-a-folder";
        QTest::newRow("disk full") << "disk-full";
    }

    void aFailedSaveIsToldAndLeavesNoFile() {
        QFETCH(QString, kind);
        const fs::path folder = fs::path(fixture_->home.path().toStdString()) / "out";
        fs::create_directories(folder);
        fs::path target = folder / "rows.csv";
        // As root, only while the capability to override permissions is dropped.
        std::optional<tracking::testing::PermissionsObeyed> obeyed;
        if (kind == "read-only") {
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
            // Permission checks are brought into force before the probe; if the folder still takes
            // new files, both the check and the mode are undone before skipping.
            obeyed.emplace();
            if (!RefusesNewFiles(folder)) {
                obeyed.reset();
                fs::permissions(folder, fs::perms::owner_all);
                QSKIP("file permissions do not count for this account");
            }
        } else if (kind == "not-a-folder") {
            // A plain file stands where the folder would be, so the target's parent is not a
            // directory.
            std::ofstream(folder / "plain") << "x";
            target = folder / "plain" / "rows.csv";
        } else {
            // The failing writer stands in for a full disk, and the window is opened again once it
            // is set.
            fixture_->saveWriter =
                std::make_shared<test::FailingWriter>(test::FailingWriter::Step::Write);
            fixture_->Open();
        }
        // The folder's entries before the export, compared afterwards to show no temporary file is
        // left.
        const auto before = FolderEntries(folder);
        Fill();
        fixture_->saveAnswers.push_back(target);
        Export(ui::control::kSearchList);
        // Permissions are restored before any check, since a failing QVERIFY returns at once and
        // would leave a folder that cannot be deleted.
        obeyed.reset();
        fs::permissions(folder, fs::perms::owner_all);

        QVERIFY(!fs::exists(target));
        QCOMPARE(FolderEntries(folder), before);
        QCOMPARE(fixture_->messages.size(), size_t{1});
        const ui::MessageRequest& message = fixture_->messages[0];
        QVERIFY(message.icon == ui::MessageIcon::Error);
        QVERIFY2(message.text.find(target.string()) != std::string::npos, message.text.c_str());
        // The text after the reason marker must not be a bare line break, so an empty reason fails
        // the test.
        const size_t reason = message.text.find("原因：");
        QVERIFY2(reason != std::string::npos, message.text.c_str());
        QVERIFY2(message.text.at(reason + std::string_view("原因：").size()) != '\n',
                 message.text.c_str());
        QVERIFY(fixture_->controls->GetText(ui::control::kStatusLine).starts_with("未能导出到 "));
        // Nothing saved: the folder is not remembered.
        QVERIFY(!fs::exists(fixture_->PreferencesFile()));
    }

    // A pipe (or a device) chosen as the file is refused and stays what it
    // was; the seller is told why.
    void savingOverAPipeLeavesThePipe() {
        const fs::path folder = fs::path(fixture_->home.path().toStdString()) / "out";
        fs::create_directories(folder);
        const fs::path target = folder / "rows.csv";
        // mkfifo puts a named pipe at the target; opening it to write would block with no reader
        // on the other end.
        QCOMPARE(::mkfifo(target.c_str(), 0600), 0);
        Fill();
        fixture_->saveAnswers.push_back(target);
        Export(ui::control::kSearchList);
        // symlink_status checks the entry itself, which must still be a pipe.
        QVERIFY(fs::is_fifo(fs::symlink_status(target)));
        QCOMPARE(FolderEntries(folder), std::vector<std::string>{"rows.csv"});
        QCOMPARE(fixture_->messages.size(), size_t{1});
        QVERIFY2(fixture_->messages[0].text.find("it is a pipe") != std::string::npos,
                 fixture_->messages[0].text.c_str());
    }

  private:
    // Two rows on page 1, the second one marked as an ad.
    void Fill() {
        fixture_->controls->ReplaceRows(
            ui::control::kSearchList,
            {{{"1", "标题一", "https://item.example/1.html"}, false, "1"},
             {{"2", "标题二", "https://item.example/2.html"}, true, "1"}});
    }

    // What choosing the item of the list's right-click menu does.
    void Export(std::string_view list) {
        const std::unique_ptr<QMenu> menu(fixture_->Control<ResultList>(list)->MakeContextMenu());
        // Triggering the action runs what choosing the menu item does; a disabled action here
        // means the list was empty.
        QVERIFY(menu->actions()[0]->isEnabled());
        menu->actions()[0]->trigger();
    }

    std::unique_ptr<test::WindowFixture> fixture_;
};

}  // namespace velmora::app

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(velmora::app::CsvExportTest)
#include "csv_export_test.moc"
