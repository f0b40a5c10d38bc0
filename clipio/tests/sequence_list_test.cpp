/*
 * Checks getSequenceList, which walks a folder tree and turns the files of each folder into
 * frame-sequence descriptions, along with getImageBrowserOutput, which describes one group of
 * paths, and splitSequencePath. Each test makes real files and links in a temporary folder, runs
 * the walk with an extension filter, and compares the results as text with the folder written as
 * <d>, often together with the captured log. Several tests read the folder's own listing order,
 * because the order of the sequences follows the order in which the file system lists entries.
 * Other tests cover skipped entries, shared FolderListings, thread interruption and a walk run as
 * another user.
 */
#include "clipio/sequence_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>
#include <iostream>
#include <span>
#include <unistd.h>

#include "clipio/tests/log_capture.h"
#include "clipio/tests/file_tree.h"
#include "testing/other_user.h"

namespace fs = boost::filesystem;

namespace {

// One line per sequence: pattern with the marker "#", then base, digits, postfix and step,
// with the temporary directory written as <d>.
std::string describe(const std::vector<ImageBrowserOutput>& sequences, const fixtures::TempDir& dir) {
    std::string text;
    for (const ImageBrowserOutput& s : sequences) {
        text += s.pattern("#") + " base=" + s.baseName() + " digits=" + std::to_string(s.digits()) +
                " postfix=" + s.postfix() + " step=" + std::to_string(s.step()) + "\n";
    }
    // Replacing the temporary path keeps the expected text independent of where TempDir puts its
    // folder.
    return boost::replace_all_copy(text, dir.path(), "<d>");
}

struct Discovery {
    ErrorValue result;
    std::string sequences;
    std::string log;
};

Discovery discover(const fixtures::TempDir& dir, const std::string& start, const std::vector<std::string>& extensions) {
    Discovery d;
    std::vector<ImageBrowserOutput> sequences;
    // The walk runs inside capturedLog so that its MSG and ERR lines are kept, and the temporary
    // path is replaced in both the log and the sequences.
    d.log = boost::replace_all_copy(capturedLog([&] { d.result = getSequenceList(start, sequences, extensions); }),
                                    dir.path(), "<d>");
    d.sequences = describe(sequences, dir);
    return d;
}

// The names of a directory in the order in which the file system lists them.
std::vector<std::string> listing(const std::string& directory) {
    std::vector<std::string> names;
    // directory_iterator returns entries in the file system's own order, which tests use to build
    // the order they expect from the walk.
    for (fs::directory_iterator it(directory), end; it != end; ++it) names.push_back(it->path().filename().string());
    return names;
}

}  // namespace

TEST(SequenceList, FindsSequencesInOneDirectory) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> extensions;
        std::string sequences;
    };
    // Frame numbers lose their zero padding in the range but keep their width in digits, so A0001
    // to A0003 give A1-3#### with digits 4. A name with no digits gives the range 0-0 with digits
    // 0. An empty filter keeps every file, even one with no extension. A leading "._" stays part
    // of the base, so ._plate and plate form separate sequences.
    const std::vector<Case> cases = {
        {{"plate.0001.krf", "plate.0002.krf", "plate.0003.krf", "notes.txt"},
         {".krf"},
         "<d>/plate.1-3####.krf base=plate. digits=4 postfix=.krf step=1\n"},
        // Every spelling of the filter selects the lower-case extension only.
        {{"a1.krf", "a2.krf", "B.KRF"}, {"KRF"}, "<d>/a1-2#.krf base=a digits=1 postfix=.krf step=1\n"},
        {{"a1.krf", "a2.krf", "B.KRF"}, {" .Krf\t"}, "<d>/a1-2#.krf base=a digits=1 postfix=.krf step=1\n"},
        {{"a1.krf", "B.KRF"}, {".KRF", ".krf"}, "<d>/a1-1#.krf base=a digits=1 postfix=.krf step=1\n"},
        {{"A0001.krf", "A0002.krf", "A0003.krf"}, {".krf"}, "<d>/A1-3####.krf base=A digits=4 postfix=.krf step=1\n"},
        {{"plate.0007.krf"}, {".krf"}, "<d>/plate.7-7####.krf base=plate. digits=4 postfix=.krf step=1\n"},
        {{"clip.krf"}, {".krf"}, "<d>/clip0-0.krf base=clip digits=0 postfix=.krf step=1\n"},
        {{"a.txt", "b"}, {}, "<d>/a0-0.txt base=a digits=0 postfix=.txt step=1\n<d>/b0-0 base=b digits=0 postfix= step=1\n"},
        {{"._plate.0001.krf", "plate.0002.krf"},
         {".krf"},
         "<d>/._plate.1-1####.krf base=._plate. digits=4 postfix=.krf step=1\n"
         "<d>/plate.2-2####.krf base=plate. digits=4 postfix=.krf step=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.front());
        fixtures::TempDir dir;
        for (const std::string& file : c.files) makeFile(dir, file);
        const Discovery d = discover(dir, dir.path(), c.extensions);
        EXPECT_FALSE(d.result.isError) << d.result.message;
        EXPECT_EQ(d.sequences, c.sequences);
    }
}

// f4 is missing, so 1-3 and 5-6 become two sequences. Each group is logged with its first path,
// its last path and its image count.
TEST(SequenceList, GapsSplitSequencesAndEveryGroupIsLogged) {
    fixtures::TempDir dir;
    for (const char* file : {"f1.krf", "f2.krf", "f3.krf", "f5.krf", "f6.krf"}) makeFile(dir, file);
    const Discovery d = discover(dir, dir.path(), {".krf"});
    EXPECT_EQ(d.sequences,
              "<d>/f1-3#.krf base=f digits=1 postfix=.krf step=1\n"
              "<d>/f5-6#.krf base=f digits=1 postfix=.krf step=1\n");
    EXPECT_EQ(d.log,
              "MSG: Retrieved sequence 1/2\n[<d>/f1.krf --> <d>/f3.krf]\n(3 images)\n"
              "MSG: Retrieved sequence 2/2\n[<d>/f5.krf --> <d>/f6.krf]\n(2 images)\n");
}

// f9 and f10 are grouped, but their numbers differ in width, so the description is refused with an
// ERR line. No sequence is returned, yet the walk itself still succeeds.
TEST(SequenceList, RejectedGroupsAreLogged) {
    fixtures::TempDir dir;
    makeFile(dir, "f9.krf");
    makeFile(dir, "f10.krf");
    const Discovery d = discover(dir, dir.path(), {".krf"});
    EXPECT_FALSE(d.result.isError);
    EXPECT_EQ(d.sequences, "");
    EXPECT_EQ(d.log,
              "MSG: Retrieved sequence 1/1\n[<d>/f9.krf --> <d>/f10.krf]\n(2 images)\n"
              "ERR: getImageBrowserOutput(): different sizes for first number '9' and last number '10'\n");
}

TEST(SequenceList, LongFrameNumbersSortByValue) {
    fixtures::TempDir dir;
    for (const char* file : {"x123456789012.krf", "x99999999999.krf", "x9.krf"}) makeFile(dir, file);
    const Discovery d = discover(dir, dir.path(), {".krf"});
    EXPECT_FALSE(d.result.isError) << d.result.message;
    EXPECT_EQ(d.sequences, "<d>/x9-9#.krf base=x digits=1 postfix=.krf step=1\n");
    // Numbers beyond 32 bits cannot describe a sequence; they are sorted and then refused.
    EXPECT_EQ(d.log,
              "MSG: Retrieved sequence 1/3\n[<d>/x9.krf --> <d>/x9.krf]\n(1 images)\n"
              "MSG: Retrieved sequence 2/3\n[<d>/x99999999999.krf --> <d>/x99999999999.krf]\n(1 images)\n"
              "MSG: Retrieved sequence 3/3\n[<d>/x123456789012.krf --> <d>/x123456789012.krf]\n(1 images)\n"
              "ERR: getImageBrowserOutput(): frame number '99999999999' out of range\n"
              "ERR: getImageBrowserOutput(): frame number '123456789012' out of range\n");
}

// f01 and f1 are equivalent in natural order, so only one is kept. It is the one the file system
// lists first, which the test reads back through listing().
TEST(SequenceList, EquivalentNamesKeepOneFile) {
    fixtures::TempDir dir;
    makeFile(dir, "f01.krf");
    makeFile(dir, "f1.krf");
    const Discovery d = discover(dir, dir.path(), {".krf"});
    const std::string firstListed = listing(dir.path()).front();
    EXPECT_EQ(d.log, "MSG: Retrieved sequence 1/1\n[<d>/" + firstListed + " --> <d>/" + firstListed + "]\n(1 images)\n");
}

// A regular file and a missing path both fail with the same message and leave sequences empty.
TEST(SequenceList, RefusesWhatIsNotADirectory) {
    fixtures::TempDir dir;
    const std::string file = makeFile(dir, "plate.0001.krf");
    for (const std::string& path : {file, dir.file("missing")}) {
        std::vector<ImageBrowserOutput> sequences;
        const ErrorValue result = getSequenceList(path, sequences, ".krf");
        EXPECT_TRUE(result.isError);
        EXPECT_EQ(result.message, "getSequenceList(" + path + ") failed\n  - Not a directory or not found");
        EXPECT_TRUE(sequences.empty());
    }
    // The vector starts with one element, so success with an empty start path can be seen to leave
    // it untouched.
    std::vector<ImageBrowserOutput> sequences(1);
    const ErrorValue result = getSequenceList("", sequences, ".krf");
    EXPECT_FALSE(result.isError);
    EXPECT_EQ(sequences.size(), 1u);
}

// The folder .cache starts with '.', so hidden.0001.krf is never reported. The filter "krf" has no
// dot, yet it matches as ".krf" does.
TEST(SequenceList, WalksSubFoldersButNotDotFolders) {
    fixtures::TempDir dir;
    makeFile(dir, "top.0001.krf");
    makeFile(dir, "sub/s.01.krf");
    makeFile(dir, "sub/s.02.krf");
    makeFile(dir, ".cache/hidden.0001.krf");
    makeFile(dir, "take.krf/inner.1.krf");
    const Discovery d = discover(dir, dir.path(), {"krf"});
    EXPECT_FALSE(d.result.isError) << d.result.message;

    // A directory's own sequences come when its first regular file is listed: sub-folders
    // listed before that file contribute theirs first.
    const std::map<std::string, std::string> lines = {
        {"sub", "<d>/sub/s.1-2##.krf base=s. digits=2 postfix=.krf step=1\n"},
        {"take.krf", "<d>/take.krf/inner.1-1#.krf base=inner. digits=1 postfix=.krf step=1\n"},
        {"top.0001.krf",
         // The folder take.krf is listed as a frame file too.
         "<d>/take0-0.krf base=take digits=0 postfix=.krf step=1\n"
         "<d>/top.1-1####.krf base=top. digits=4 postfix=.krf step=1\n"},
    };
    std::string expected;
    for (const std::string& name : listing(dir.path()))
        if (lines.count(name)) expected += lines.at(name);
    EXPECT_EQ(d.sequences, expected);
}

// a/up leads back to the root and again leads to a, which forms a cycle. The walk must end and
// still report the plate only once.
TEST(SequenceList, LinkCyclesEnd) {
    fixtures::TempDir dir;
    makeFile(dir, "a/plate.0001.krf");
    fs::create_directory_symlink(dir.path(), dir.file("a/up"));
    fs::create_directory_symlink(dir.file("a"), dir.file("again"));
    const Discovery d = discover(dir, dir.path(), {".krf"});
    EXPECT_FALSE(d.result.isError) << d.result.message;
    // The folder is walked once, through whichever of its two names is listed first.
    const std::vector<std::string> names = listing(dir.path());
    // Both names exist in the listing, so neither find returns end, and the comparison picks
    // whichever name is listed first.
    const std::string folder = std::find(names.begin(), names.end(), "a") < std::find(names.begin(), names.end(), "again")
                                   ? "a"
                                   : "again";
    EXPECT_EQ(d.sequences, "<d>/" + folder + "/plate.1-1####.krf base=plate. digits=4 postfix=.krf step=1\n");
}

// In the folder in, plate.0002 is a link to a regular file and plate.0003 is a dangling link, and
// both count as frames, so the plates span 1 to 3. frames is a linked folder that is walked, while
// .hidden is a linked folder with a dot name and is not walked.
TEST(SequenceList, LinksCountAsWhatTheyPointAt) {
    fixtures::TempDir dir;
    makeFile(dir, "store/real.krf");
    makeFile(dir, "store/frames/s.1.krf");
    makeFile(dir, "store/hidden/h.1.krf");
    makeFile(dir, "in/plate.0001.krf");
    fs::create_symlink(dir.file("store/real.krf"), dir.file("in/plate.0002.krf"));
    fs::create_directory_symlink(dir.file("store/frames"), dir.file("in/frames"));
    fs::create_directory_symlink(dir.file("store/hidden"), dir.file("in/.hidden"));
    fs::create_symlink(dir.file("store/none.krf"), dir.file("in/plate.0003.krf"));  // dangling

    // A folder whose only file is a link to a file is collected like any other.
    fs::create_directory(dir.file("linked"));
    fs::create_symlink(dir.file("store/real.krf"), dir.file("linked/l.5.krf"));

    const Discovery in = discover(dir, dir.file("in"), {".krf"});
    EXPECT_FALSE(in.result.isError) << in.result.message;
    // The folder's own sequence comes at its first regular file, the file or the link; the
    // dangling link is neither file nor folder, but its name is listed as a frame.
    std::string expected;
    bool platesSeen = false;
    for (const std::string& name : listing(dir.file("in"))) {
        if (name == "frames") {
            expected += "<d>/in/frames/s.1-1#.krf base=s. digits=1 postfix=.krf step=1\n";
        } else if ((name == "plate.0001.krf" || name == "plate.0002.krf") && !platesSeen) {
            expected += "<d>/in/plate.1-3####.krf base=plate. digits=4 postfix=.krf step=1\n";
            platesSeen = true;
        }
    }
    EXPECT_EQ(in.sequences, expected);

    const Discovery linked = discover(dir, dir.file("linked"), {".krf"});
    // The linked folder holds nothing but a link to a file, yet it still yields its own sequence.
    EXPECT_EQ(linked.sequences, "<d>/linked/l.5-5#.krf base=l. digits=1 postfix=.krf step=1\n");
}

// An entry whose status cannot be read (a link loop) or a sub-folder that cannot be listed
// is skipped and reported; the walk goes on with every other entry. Folder permissions do
// not stop root: the walk runs as the ordinary user, in a folder of that user's.
TEST(SequenceList, UnreadableEntriesAreSkippedAndReported) {
    // The folder belongs to the ordinary user, so removing permissions from closed restricts the
    // walk in the child.
    fixtures::OrdinaryUserDir dir;
    const auto file = [&](const std::string& relative) {
        fs::create_directories(fs::path(dir.file(relative)).parent_path());
        fixtures::writeFile(dir.file(relative), std::span<const uint8_t>());
    };
    file("plate.0001.krf");
    fs::create_directory(dir.file("broken"));
    fs::create_symlink("self", dir.file("broken/self"));  // a link to itself has no status
    file("broken/b.0001.krf");
    fs::create_symlink("loop", dir.file("loop"));
    fs::create_symlink(dir.file("nowhere"), dir.file("plate.0002.krf"));  // dangling: a frame name
    file("closed/c.0001.krf");
    // The tree is handed to the ordinary user before closed loses its permissions.
    fixtures::handToOrdinaryUser(dir.path());
    // With no permissions, closed cannot be listed, so the walk must report it with "Permission
    // denied" and go on.
    fs::permissions(dir.file("closed"), fs::no_perms);

    // The child writes what the walk found, one line each: "found <pattern>" sorted, then
    // "skipped <path>: <reason>" sorted, then "error <message>" when the walk failed.
    const fixtures::ChildRun run = fixtures::runAsOrdinaryUser([&] {
        std::vector<ImageBrowserOutput> sequences;
        std::vector<SkippedEntry> skipped;
        ErrorValue result;
        // The walk's own log is captured and discarded so that it does not mix with the lines the
        // child prints.
        capturedLog([&] { result = getSequenceList(dir.path(), sequences, ".krf", &skipped); });
        std::vector<std::string> found;
        for (const ImageBrowserOutput& sequence : sequences) found.push_back("found " + sequence.pattern("#"));
        // Found patterns and reported entries are sorted because they come in listing order, which
        // the test does not fix.
        std::sort(found.begin(), found.end());
        std::vector<std::string> reported;
        for (const SkippedEntry& entry : skipped) reported.push_back("skipped " + entry.path + ": " + entry.reason);
        std::sort(reported.begin(), reported.end());
        for (const std::string& line : found) std::cout << line << "\n";
        for (const std::string& line : reported) std::cout << line << "\n";
        if (result.isError) std::cout << "error " << result.message << "\n";
        return 0;
    });
    // Permissions are restored once the child has finished, so closed is open again before the
    // checks run.
    fs::permissions(dir.file("closed"), fs::owner_all);
    EXPECT_EQ(run.exitCode, 0);
    // broken/self is skipped, but the regular file next to it is still found, so one unreadable
    // entry does not drop its folder. The dangling plate.0002 joins plate.0001 to make 1-2.
    EXPECT_EQ(run.out, "found " + dir.file("broken/b.1-1####.krf") + "\n" +
                           "found " + dir.file("plate.1-2####.krf") + "\n" +
                           "skipped " + dir.file("broken/self") + ": Too many levels of symbolic links\n" +
                           "skipped " + dir.file("closed") + ": Permission denied\n" +
                           "skipped " + dir.file("loop") + ": Too many levels of symbolic links\n");
}

// Walks that share their folder listings give what walks of their own give: sequences,
// logs, skipped entries and errors, for every filter, in any order of the filters.
TEST(SequenceList, SharedListingsGiveWhatSeparateWalksGive) {
    fixtures::TempDir dir;
    for (const char* file : {"a.0001.krf", "a.0002.krf", "a.0004.krf", "b.0001.dpx", "b.0002.dpx", "c.1.krx",
                             "notes.txt", "sub/s.01.krf", "sub/s.02.dpx", "sub/deeper/d.7.krf", ".dot/h.1.krf"})
        makeFile(dir, file);
    fs::create_directory_symlink(dir.path(), dir.file("sub/up"));
    fs::create_directory_symlink(dir.file("sub"), dir.file("again"));
    fs::create_symlink("loop", dir.file("loop"));
    fs::create_symlink(dir.file("nowhere"), dir.file("a.0003.krf"));

    struct Walk {
        std::string start;
        std::vector<std::string> extensions;
    };
    // The walks repeat the root with the same filter, and they also use other filters, a list of
    // two and an empty list. They start in a sub-folder, at a missing path and at a file, so the
    // shared listings face both success and failure.
    const std::vector<Walk> walks = {
        {dir.path(), {".krf"}}, {dir.path(), {".dpx"}},     {dir.path(), {".krx", ".krf"}},
        {dir.path(), {}},       {dir.file("sub"), {".krf"}}, {dir.file("missing"), {".krf"}},
        {dir.file("notes.txt"), {".krf"}}, {dir.path(), {".krf"}},
    };
    // A single string holds the log, sequences, error message and skipped entries, so one
    // comparison checks them all.
    auto run = [&](const Walk& walk, FolderListings* listings) {
        std::vector<ImageBrowserOutput> sequences;
        std::vector<SkippedEntry> skipped;
        ErrorValue result;
        std::string text = capturedLog(
            [&] { result = getSequenceList(walk.start, sequences, walk.extensions, &skipped, listings); });
        text += describe(sequences, dir) + result.message + "\n";
        for (const SkippedEntry& entry : skipped) text += entry.path + ": " + entry.reason + "\n";
        return boost::replace_all_copy(text, dir.path(), "<d>");
    };
    // Each direction gets a fresh FolderListings, so whichever walk fills a listing first, every
    // later walk must still match an unshared one.
    for (const bool reversed : {false, true}) {
        FolderListings shared;
        for (std::size_t i = 0; i < walks.size(); ++i) {
            const Walk& walk = walks[reversed ? walks.size() - 1 - i : i];
            SCOPED_TRACE(walk.start + (walk.extensions.empty() ? "" : " " + walk.extensions.front()));
            // The run with nullptr reads every folder itself and is the baseline that each shared
            // run must equal.
            EXPECT_EQ(run(walk, &shared), run(walk, nullptr));
        }
    }

    // A shared listing is not read again: a file added after the first walk is not seen.
    FolderListings shared;
    const std::string before = run({dir.path(), {".krf"}}, &shared);
    makeFile(dir, "a.0005.krf");
    EXPECT_EQ(run({dir.path(), {".krf"}}, &shared), before);
    // The unshared walk reads the folder again and sees a.0005.krf, so its text differs, which
    // shows that the added file does change the result.
    EXPECT_NE(run({dir.path(), {".krf"}}, nullptr), before);
}

// interrupt() is requested before the worker can start the walk, so the interruption is already
// pending when getSequenceList runs. The walk must throw boost::thread_interrupted and leave
// sequences empty.
TEST(SequenceList, InterruptionLeavesTheWalk) {
    fixtures::TempDir dir;
    makeFile(dir, "plate.0001.krf");
    std::atomic<bool> go{false};
    bool interrupted = false;
    std::vector<ImageBrowserOutput> sequences;
    boost::thread worker([&] {
        while (!go) boost::this_thread::yield();
        try {
            getSequenceList(dir.path(), sequences, ".krf");
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
    });
    worker.interrupt();
    go = true;
    worker.join();
    EXPECT_TRUE(interrupted);
    // sequences is read only after join, so the worker has finished with it.
    EXPECT_TRUE(sequences.empty());
}

// getImageBrowserOutput needs paths that share parent, stem and extension, with the last frame not
// before the first. Each mismatch is logged and gives an invalid output with an empty pattern.
// Frames missing between the first and last do not stop a description, so 1, 2 and 250 give 1-250.
// Two identical paths with no digits give 0-0, while an empty list is refused.
TEST(SequenceList, DescribesGroups) {
    struct Case {
        std::vector<std::string> files;
        std::string pattern;
        std::string log;
    };
    const std::vector<Case> cases = {
        {{}, "", "ERR: Neeed at least 2 files in a sequence, got 0\n"},
        {{"/a/p.0001.krf", "/a/p.0002.krf", "/a/p.0250.krf"}, "/a/p.1-250####.krf", ""},
        {{"/a/p.01.krf", "/b/p.02.krf"},
         "",
         "ERR: getImageBrowserOutput(): inconsistent input vector: first parent path '/a' != last parent path '/b'\n"},
        {{"/a/p.01.krf", "/a/q.02.krf"}, "", "ERR: getImageBrowserOutput(): inconsistent input vector: stem 'p.' != 'q.'\n"},
        {{"/a/p.01.krf", "/a/p.02.dpx"},
         "",
         "ERR: getImageBrowserOutput(): inconsistent input vector: extension '.krf' != '.dpx'\n"},
        {{"/a/p.05.krf", "/a/p.02.krf"}, "", "ERR: getImageBrowserOutput(): last frame 2 before first frame 5\n"},
        {{"/a/p.krf", "/a/p.krf"}, "/a/p0-0.krf", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        ImageBrowserOutput output;
        EXPECT_EQ(capturedLog([&] { output = getImageBrowserOutput(c.files); }), c.log);
        EXPECT_EQ(output.isValid(), !c.pattern.empty());
        EXPECT_EQ(output.pattern("#"), c.pattern);
    }
}

// splitSequencePath cuts a path into directory, base, trailing digits and extension. The digits
// are the run just before the extension, so noext12 gives noext and 12. A name starting with '.'
// is all extension, and a trailing '/' leaves '.' as the base. A root path or //net stays whole in
// the base, with an empty directory.
TEST(SequenceList, SplitsPaths) {
    struct Case {
        std::string path;
        std::string parts;
    };
    const std::vector<Case> cases = {
        {"D:/shots/a/plate.0001.krf", "D:/shots/a|plate.|0001|.krf"},
        {"/x/._plate.0001.krf", "/x|._plate.|0001|.krf"},
        {"/x/0042.dpx", "/x||0042|.dpx"},
        {"/x/clip.krf", "/x|clip||.krf"},
        {"/x/noext12", "/x|noext|12|"},
        {"/x/.krf", "/x|||.krf"},
        {"x.", "|x||."},
        {"a//b7", "a|b|7|"},
        {"/a/b/", "/a/b|.||"},
        {"/x/..", "/x|..||"},
        {"//net", "|//net||"},
        {"/", "|/||"},
        {"", "|||"},
    };
    for (const auto& c : cases) {
        const SequencePathParts p = splitSequencePath(c.path);
        EXPECT_EQ(p.directory + "|" + p.base + "|" + p.number + "|" + p.extension, c.parts) << c.path;
    }
}
