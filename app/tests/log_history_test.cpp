// The log history without a display: the bounded store, level 0 on standard error, the
// attention flag, filters and pages, the UTF-8 cuts, shared entries outliving the store's
// removal while other threads log, and the export's bytes.
#include "app/list_pane.h"
#include "app/log_history.h"
#include "app/log_window.h"
#include "foundation/tests/scoped_env.h"
#include "testing/file_size_limit.h"
#include "testing/support/golden.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Builds an entry by hand for LogStore::append, so a test can fix its level and time. Entries made
// through the history get a time above 0, as all[5] shows further down.
std::unique_ptr<LogEntry> entry(int level, std::string text, int64_t time = 0) {
    auto e = std::make_unique<LogEntry>();
    e->level = level;
    e->text = std::move(text);
    e->time = time;
    return e;
}

// show is indexed by level: index 0 stays off and levels 1 to 4 are on. An empty text matches
// every entry, as the first row of LevelsTextAndPages shows.
LogFilter allLevels(std::string text = "") {
    LogFilter filter;
    filter.show = {false, true, true, true, true};
    filter.text = std::move(text);
    return filter;
}

std::vector<std::string> texts(const std::vector<LogEntryRef>& page) {
    std::vector<std::string> out;
    for (const LogEntryRef& e : page) out.push_back(e->text);
    return out;
}

// Binary mode keeps the CR LF line ends byte for byte.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LogStoreTest, TheEntryPastTheCapDropsTheOldest) {
    LogHistory history;
    LogStore& store = history.store();
    // Level-1 entries "0" to maxEntries-1 fill the store exactly to its cap.
    for (size_t i = 0; i < LogStore::maxEntries; ++i) store.append(entry(1, std::to_string(i)));
    EXPECT_EQ(store.size(), LogStore::maxEntries);
    std::vector<LogEntryRef> page;
    // Copying with this filter before the next append makes the store keep a match list for it,
    // which the later counts check.
    store.copyMatching(allLevels(), 0, 1, page);
    // This is one past the cap, so "0", the oldest, is dropped. copyAll lists newest first, so the
    // back is now "1".
    store.append(entry(3, "newest"));
    EXPECT_EQ(store.size(), LogStore::maxEntries);
    std::vector<LogEntryRef> all;
    store.copyAll(all);
    EXPECT_EQ(all.front()->text, "newest");
    EXPECT_EQ(all.back()->text, "1");
    // The match list kept for the filter drops the same entry.
    EXPECT_EQ(store.countMatching(allLevels()), LogStore::maxEntries);
    LogFilter infos = allLevels();
    infos.show = {false, true, false, false, false};
    // The remaining infos are "1" to maxEntries-1, one fewer than the cap, because "newest" is
    // level 3.
    EXPECT_EQ(store.countMatching(infos), LogStore::maxEntries - 1);
}

TEST(LogStoreTest, LevelZeroGoesToStandardErrorAndIsNotStored) {
    LogHistory history;
    int changed = 0;
    int attention = 0;
    history.store().changed.connect([&] { ++changed; });
    history.attention.connect([&] { ++attention; });
    // Each line on standard error is the text, "  ErrorValue: ", the error's message, "  ex: ",
    // and the exception's text, or "Unknown exception" when none is given.
    testing::internal::CaptureStderr();
    history.internal("plain %d", 1);
    history.internal(ErrorValue(7, "bad header"), "with error");
    history.internal(std::runtime_error("boom"), "with %s", "exception");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "plain 1  ErrorValue:   ex: Unknown exception\n"
              "with error  ErrorValue: bad header  ex: Unknown exception\n"
              "with exception  ErrorValue:   ex: boom\n");
    // Level 0 is never stored, yet changed fires once for each call. Attention stays armed because
    // nothing raised it.
    EXPECT_EQ(history.store().size(), 0u);
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(attention, 0);
    EXPECT_TRUE(history.store().attentionArmed());
}

TEST(LogStoreTest, AttentionOnceUntilTheWindowIsShownAndNeverAfterItIsHidden) {
    LogHistory history;
    int attention = 0;
    history.attention.connect([&] { ++attention; });
    // The first warning raises attention. The second does not, since attention stays disarmed
    // until the window is shown.
    history.warning("first");
    history.warning("second");
    EXPECT_EQ(attention, 1);
    history.showWindow();
    history.info("after show");
    EXPECT_EQ(attention, 2);
    history.showWindow();
    // After the window is hidden, no level raises attention again, and level 0 never does.
    history.hideWindow();
    history.error("after hide");
    history.log(2, "%s", "success");
    EXPECT_EQ(attention, 2);
    history.internal("internal");
    EXPECT_EQ(attention, 2);
}

TEST(LogStoreTest, EntryPointsKeepLevelErrorAndException) {
    LogHistory history;
    history.info("i");
    history.info(ErrorValue(3, "info error"), "ie");
    history.warning("w");
    history.error(ErrorValue(), "no error value");
    history.log(2, std::logic_error("logic"), "ex %d", 5);
    history.log(9, "out of range");
    std::vector<LogEntryRef> all;
    history.store().copyAll(all);
    ASSERT_EQ(all.size(), 6u);
    // copyAll lists newest first, so all[0] is the level-9 entry. Its level is kept as given and
    // named "Error".
    EXPECT_EQ(all[0]->level, 9);
    EXPECT_STREQ(logLevelName(all[0]->level), "Error");
    EXPECT_EQ(all[1]->text, "ex 5");
    EXPECT_TRUE(all[1]->hasException);
    // displayText adds the exception's text after a space. A default ErrorValue adds nothing. An
    // error adds its message after a space, as in "ie info error".
    EXPECT_EQ(all[1]->displayText(), "ex 5 logic");
    EXPECT_FALSE(all[2]->error.isError);
    EXPECT_EQ(all[2]->displayText(), "no error value");
    EXPECT_EQ(all[4]->error.code, 3);
    EXPECT_EQ(all[4]->displayText(), "ie info error");
    EXPECT_GT(all[5]->time, 0);
}

TEST(LogFilterTest, LevelsTextAndPages) {
    LogHistory history;
    LogStore& store = history.store();
    const char* messages[] = {"an error happened", "Info text", "success", "Warning: ERRor again", "error four"};
    // Levels match the messages by index: two errors, one info, one success and one warning.
    const int levels[] = {4, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) store.append(entry(levels[i], messages[i]));
    struct Row {
        std::array<bool, 5> show;
        std::string text;
        std::vector<std::string> expected;  // newest first
    };
    // The text filter is a substring match that ignores case: "ERR" finds both errors and the
    // warning. A text longer than every message finds nothing.
    const Row rows[] = {
        {{false, true, true, true, true}, "", {"error four", "Warning: ERRor again", "success", "Info text", "an error happened"}},
        {{false, true, false, false, false}, "", {"Info text"}},
        {{false, false, true, false, false}, "", {"success"}},
        {{false, false, false, true, false}, "", {"Warning: ERRor again"}},
        {{false, false, false, false, true}, "", {"error four", "an error happened"}},
        {{false, false, false, false, false}, "", {}},
        {{false, true, true, true, true}, "ERR", {"error four", "Warning: ERRor again", "an error happened"}},
        {{false, true, true, true, false}, "err", {"Warning: ERRor again"}},
        {{false, true, true, true, true}, "nothing like it", {}},
        {{false, true, true, true, true}, "error four and more", {}},
    };
    for (const Row& row : rows) {
        LogFilter filter;
        filter.show = row.show;
        filter.text = row.text;
        // The count and the page must agree for each filter.
        EXPECT_EQ(store.countMatching(filter), row.expected.size()) << row.text;
        std::vector<LogEntryRef> page;
        store.copyMatching(filter, 0, 100, page);
        EXPECT_EQ(texts(page), row.expected) << row.text;
        for (size_t i = 0; i < 5; ++i) {
            LogEntry e;
            e.level = levels[i];
            e.text = messages[i];
            const bool listed =
                std::find(row.expected.begin(), row.expected.end(), messages[i]) != row.expected.end();
            // filter.matches on a lone entry must agree with what the store lists for the same
            // filter.
            EXPECT_EQ(filter.matches(e), listed) << row.text << " / " << messages[i];
        }
    }
    const LogFilter all = allLevels();
    struct PageRow {
        size_t skip, max;
        std::vector<std::string> expected;
    };
    // skip counts matching entries from the newest. A skip at or past the five matches, or a max
    // of 0, gives an empty page.
    const PageRow pages[] = {
        {0, 2, {"error four", "Warning: ERRor again"}},
        {3, 10, {"Info text", "an error happened"}},
        {4, 1, {"an error happened"}},
        {5, 3, {}},
        {9, 3, {}},
        {1, 0, {}},
    };
    for (const PageRow& p : pages) {
        std::vector<LogEntryRef> page;
        store.copyMatching(all, p.skip, p.max, page);
        EXPECT_EQ(texts(page), p.expected) << p.skip << "/" << p.max;
    }
}

TEST(LogStoreTest, LongTextsAreCutAtAWholeSequence) {
    LogHistory history;
    // Texts are cut to 4095 bytes, so 5000 'x' keep 4095.
    history.info("%s", std::string(5000, 'x').c_str());
    // 'é' (two bytes) lies across byte 4095: the cut leaves it out whole.
    history.info("%s", (std::string(4094, 'a') + "\xC3\xA9" + "tail").c_str());
    // A three-byte sequence ending exactly at 4095 stays.
    history.info("%s", (std::string(4092, 'b') + "\xE2\x82\xAC" + "more").c_str());
    std::vector<LogEntryRef> all;
    history.store().copyAll(all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2]->text, std::string(4095, 'x'));
    EXPECT_EQ(all[1]->text, std::string(4094, 'a'));
    EXPECT_EQ(all[0]->text, std::string(4092, 'b') + "\xE2\x82\xAC");
    struct Cut {
        std::string text;
        size_t limit, expected;
    };
    // utf8CutLength gives the longest prefix within limit that ends at a sequence boundary. "a"
    // plus 'é' at limit 2 gives 1, and the four-byte sequence at limit 3 gives 0. Continuation
    // bytes with no lead byte leave the cut at the limit.
    const Cut cuts[] = {
        {"abc", 2, 2},          {"abc", 9, 3},   {"a\xC3\xA9", 2, 1}, {"a\xC3\xA9", 3, 3},
        {"\xF0\x9F\x98\x80z", 3, 0}, {"a\x80\x80\x80\x80", 3, 3}, {"", 5, 0},
    };
    for (const Cut& c : cuts) EXPECT_EQ(utf8CutLength(c.text, c.limit), c.expected) << c.text << " " << c.limit;
}

TEST(ListPaneTest, DetailsAreLinesOfEightyBytesAtWholeSequences) {
    EXPECT_EQ(ListPane::detailLines(""), "");
    const std::string two = std::string(200, 'm');
    // 200 bytes give lines of 80, 80 and 40, each ended by "\n". An empty text gives no lines.
    EXPECT_EQ(ListPane::detailLines(two), std::string(80, 'm') + "\n" + std::string(80, 'm') + "\n" + std::string(40, 'm') + "\n");
    // 'é' across byte 80 starts the second line.
    const std::string accented = std::string(79, 'a') + "\xC3\xA9" + "b";
    // 'é' would take bytes 80 and 81, so the first line stops at 79.
    EXPECT_EQ(ListPane::detailLines(accented), std::string(79, 'a') + "\n\xC3\xA9" + "b\n");
}

// A page taken before the store is cleared and refilled from four threads stays readable
// (the sanitizer build reports a read of a destroyed entry).
TEST(LogStoreTest, APageOutlivesClearAndRefillFromFourThreads) {
    LogHistory history;
    LogStore& store = history.store();
    for (int i = 0; i < 100; ++i) history.info("old entry %d with some words", i);
    std::vector<LogEntryRef> page;
    // These are the 25 newest, "old entry 99" down to "old entry 75", held as shared references.
    store.copyMatching(allLevels(), 0, 25, page);
    ASSERT_EQ(page.size(), 25u);
    std::atomic<bool> done{false};
    // The reader keeps walking the old page and taking fresh pages while the store is cleared and
    // refilled, until every writer has finished.
    std::thread reader([&] {
        size_t sum = 0;
        while (!done.load()) {
            for (const LogEntryRef& e : page) sum += e->text.size();
            std::vector<LogEntryRef> fresh;
            store.copyMatching(allLevels("entry"), 0, 25, fresh);
            for (const LogEntryRef& e : fresh) sum += e->text.size();
        }
        EXPECT_GT(sum, 0u);
    });
    // The clear drops the store's references, while the page's own references keep its 25 entries
    // alive.
    store.clear();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            // Four writers of 25000 entries each, with levels 1 to 4 in turn, make 100000 in all,
            // every one of which the store keeps.
            for (int i = 0; i < 25000; ++i) history.log(1 + (i % 4), "thread %d entry %d", t, i);
        });
    for (std::thread& w : writers) w.join();
    done.store(true);
    reader.join();
    EXPECT_EQ(store.size(), 100000u);
    EXPECT_EQ(page.front()->text, "old entry 99 with some words");
    // "THREAD 3" matches only the "thread 3 entry" texts of one writer, ignoring case, which gives
    // 25000.
    EXPECT_EQ(store.countMatching(allLevels("THREAD 3")), 25000u);
}

TEST(LogExportTest, NamesGetTheSuffixOnce) {
    const std::pair<std::string, std::string> rows[] = {
        {"log", "log.csv"},          {"LOG.CSV", "LOG.CSV"},     {"/tmp/a.Csv", "/tmp/a.Csv"},
        {"/tmp/a.csv.txt", "/tmp/a.csv.txt.csv"}, {"csv", "csv.csv"}, {".csv", ".csv"},
    };
    // ".csv" is added unless the name already ends in it, in any case. "csv" alone gets it; ".csv"
    // does not.
    for (const auto& [chosen, expected] : rows) EXPECT_EQ(Dialog::exportPath(chosen), expected) << chosen;
}

class LogExportFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // UTC and a UTF-8 C locale make the exported date and time the same on every machine.
        // tzset makes the C time functions read the new TZ.
        env.set("TZ", "UTC");
        env.set("LC_ALL", "C.UTF-8");
        ::tzset();
    }
    void TearDown() override { ::tzset(); }

    ScopedEnv env;
    fixtures::TempDir dir;
};

TEST_F(LogExportFileTest, EveryEntryNewestFirstWithCrLf) {
    LogHistory history;
    LogStore& store = history.store();
    // Entries go in oldest first with fixed times. The export lists them newest first, one line
    // each, with tab-separated fields and CR LF line ends.
    store.append(entry(1, "Extraction started", 1765690000));
    auto withError = entry(4, "Cannot read clip.mxf", 1765690061);
    withError->error = ErrorValue(5, "Input/output error");
    store.append(std::move(withError));
    auto withException = entry(3, "Look skipped\tfor A001", 1765693600);
    withException->hasException = true;
    withException->exceptionText = "bad cast";
    store.append(std::move(withException));
    store.append(entry(2, "Wrote A001.csv", 1765780000));
    auto emptyError = entry(1, "No error value set", 1765780001);
    emptyError->error.message = "kept out";
    store.append(std::move(emptyError));
    const std::string path = dir.file("log.csv");
    // A file that exists is overwritten.
    std::ofstream(path) << std::string(10000, 'z');
    // An empty string means success; a failure returns its reason.
    ASSERT_EQ(Dialog::writeCsv(store, path), "");
    fixtures::expectGolden(FERRULE_TEST_DATA_DIR "/log_export.csv", readAll(path));
    store.clear();
    ASSERT_EQ(Dialog::writeCsv(store, path), "");
    // An empty store still writes the header line.
    EXPECT_EQ(readAll(path), "Date/Time\tLevel\tMessage\r\n");
}

// A failed export names its reason and leaves the file that was there as it was.
TEST_F(LogExportFileTest, FailuresAreReportedNotSuccess) {
    LogHistory history;
    for (int i = 0; i < 200; ++i) history.info("message %d of a log that does not fit the limit", i);
    // The reason is the system's text for the failure: a missing folder gives "No such file or
    // directory".
    EXPECT_EQ(Dialog::writeCsv(history.store(), dir.file("missing/log.csv")), "No such file or directory");
    std::ofstream(dir.file("limited.csv")) << "an earlier export";
    {
        // The limit of 1024 bytes holds only inside this block. The 200 entries need more, so the
        // write fails with "File too large".
        fixtures::FileSizeLimit limit(1024);
        EXPECT_EQ(Dialog::writeCsv(history.store(), dir.file("limited.csv")), "File too large");
    }
    EXPECT_EQ(readAll(dir.file("limited.csv")), "an earlier export");
}

TEST(LogHistoryTest, OneObjectOnEveryThread) {
    LogHistory* seen = nullptr;
    // instance() taken on another thread must be the same object as on this one.
    std::thread other([&] { seen = &LogHistory::instance(); });
    other.join();
    EXPECT_EQ(seen, &LogHistory::instance());
}

}  // namespace
