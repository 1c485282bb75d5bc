/*
 * Checks the way from a drop to a list of videos: splitting dropped text, reading paths from mime
 * data, and walking folders with find_videos(). The walk takes the function that lists one folder
 * as an argument, so cases can run it with the real scans, with a tree held in memory, or with
 * wrappers that change the disk or count open folders between two listings. Those replacements get
 * no more than a folder path and the contents to fill, so they share state with the cases through
 * globals, which a case sets before its walk. Most disk cases build a temporary folder of their
 * own; a few read one fixture tree.
 */
#include "conversion/output_naming.h"
#include "dnd/drop_paths.h"
#include "dnd/find_videos.h"
#include "dnd/video_names.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <utility>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/fsuid.h>
#endif

namespace {

// Creates an empty file; the folder must exist already. A failed QVERIFY2 marks the running test
// as failed but returns only from this helper, so the caller goes on.
void make_file(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// The target is stored as written and need not exist. A relative one is resolved from the folder
// that holds the link, so "a.mp4" in top/to_file.avi means top/a.mp4.
void make_link(const QString &target, const QString &path)
{
    QVERIFY2(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData())
                 == 0,
             qPrintable(path));
}

// The named entries of `folder` as paths, in the order the system lists them.
QStringList in_listing_order(const QString &folder, const QStringList &names)
{
    // The scans report entries unsorted, so an expectation has to take its order from the system
    // too. Hidden is needed for names such as ".mp4". A name that the folder does not hold is left
    // out of the result.
    QStringList ordered;
    const QStringList listing = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                           | QDir::Hidden | QDir::System,
                                                       QDir::Unsorted);
    for (const QString &name : listing) {
        if (names.contains(name))
            ordered << folder + '/' + name;
    }
    return ordered;
}

// Joins only: the order of the names stays, and nothing is looked up on disk.
QStringList under(const QString &folder, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths << folder + '/' + name;
    return paths;
}

// Folder contents for the walk, fixed by the test instead of read from a disk.
struct ScriptedFolder
{
    // Both lists hold full paths, not bare names, as the real scans deliver them.
    QStringList videos;
    QStringList subfolders;
};
// Keyed by the full folder path without a slash at the end. It outlives a test row, so whoever
// fills it must clear or replace it first.
QHash<QString, ScriptedFolder> scripted_tree;

// Appends to the contents, as the walk expects of a scan. A folder that the tree does not know
// yields an empty entry, which looks like an empty folder.
void scripted_scan(const QString &folder, FolderContents &contents)
{
    const ScriptedFolder listed = scripted_tree.value(folder);
    contents.videos << listed.videos;
    contents.subfolders << listed.subfolders;
}

// Rows carry a scan by name so that it shows in the test's data; this turns the name back into the
// function. The posix name is known only in builds that have that scan, matching the rows of
// add_scan_rows().
FolderScan scan_named(const QString &name)
{
#ifdef TAVRIN_POSIX_FOLDER_WALK
    if (name == "posix")
        return scan_folder_posix;
#endif
    Q_ASSERT(name == "portable");
    return scan_folder_portable;
}

// The system's listing, and besides: once `swap_after` is listed, its subfolder `swapped` is moved
// aside and a link to `link_target` put in its place; unless `keep_open`, no folder is kept open
// for its subfolders, so that each is opened by its full path.
struct ScanTwists
{
    QString swap_after;
    QString swapped;
    QString link_target;
    bool keep_open = true;
};
// Read by twisting_scan(). In its default state swap_after is empty and equals no folder path, so
// nothing is swapped.
ScanTwists twists;

void twisting_scan(const QString &folder, FolderContents &contents)
{
    // The listing must come before the swap: the walk has to be told of a real subfolder first and
    // meet the link only when it goes there.
    scan_folder_posix(folder, contents);
    // Dropping the handle takes away the way in through the parent, which leaves the walk with the
    // full path.
    if (!twists.keep_open)
        contents.opened.reset();
    if (folder == twists.swap_after) {
        QVERIFY(QDir().rename(twists.swapped, twists.swapped + " moved"));
        make_link(twists.link_target, twists.swapped);
    }
}

// Of the folders a walk listed, those with subfolders and those kept open for them.
struct KeptOpenTally
{
    int with_subfolders = 0;
    int kept_open = 0;
};
// Counts for the walk now running; a case sets it to zero before each walk that it measures.
KeptOpenTally tally;
// When the folder `nested_walk_at` is listed, a second walk goes over `nested_walk_of`.
QString nested_walk_at;
// Its folders must not include nested_walk_at, or the second walk would start another one in turn.
QString nested_walk_of;
KeptOpenTally nested_tally;

// Lists the folder as usual and counts what the listing left in the contents. Each comparison adds
// 0 or 1, so a folder with subfolders that was not kept open raises only the first number.
void tallying_scan(const QString &folder, FolderContents &contents)
{
    scan_folder_posix(folder, contents);
    tally.with_subfolders += !contents.subfolders.isEmpty();
    tally.kept_open += contents.opened != nullptr;
    if (folder == nested_walk_at) {
        // The second walk counts into the same tally. The outer counts are therefore set aside and
        // the tally starts from zero; afterwards the second walk's numbers go to nested_tally and
        // the outer ones return, as if nothing had come between.
        const KeptOpenTally outer = std::exchange(tally, {});
        find_videos({nested_walk_of}, tallying_scan);
        nested_tally = std::exchange(tally, outer);
    }
}

// Shared by the cases that must hold for both ways of listing a folder. Where the posix scan is
// not built, the portable row alone remains.
void add_scan_rows()
{
    QTest::addColumn<QString>("scan");
#ifdef TAVRIN_POSIX_FOLDER_WALK
    QTest::newRow("posix") << "posix";
#endif
    QTest::newRow("portable") << "portable";
}

} // namespace

class TestDropPaths : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void split_text_data();
    void split_text();
    void paths_of_a_drop_data();
    void paths_of_a_drop();

    void walk_order_data();
    void walk_order();
    void walk_ends_when_told();
    void scan_lists_videos_and_real_folders_data();
    void scan_lists_videos_and_real_folders();
    void scan_lists_a_folder_longer_than_one_read_data();
    void scan_lists_a_folder_longer_than_one_read();
    void deep_tree_is_walked_whole_with_few_descriptors_data();
    void deep_tree_is_walked_whole_with_few_descriptors();
    void folder_swapped_for_a_link_is_not_followed_data();
    void folder_swapped_for_a_link_is_not_followed();
    void folders_kept_open_are_bounded_per_walk();
    void videos_among_dropped_paths_data();
    void videos_among_dropped_paths();
    void unreadable_folder_is_passed_over_data();
    void unreadable_folder_is_passed_over();
    void every_ending_in_any_letter_case_data();
    void every_ending_in_any_letter_case();
    void ts_files_count_only_as_transport_streams_data();
    void ts_files_count_only_as_transport_streams();
    void earlier_results_inside_folders_are_passed_over_data();
    void earlier_results_inside_folders_are_passed_over();

private:
    // Built once in initTestCase() and only read after that, so the cases do not depend on their
    // order. The walks over scripted trees use its path merely as a prefix.
    QTemporaryDir fixture_;
    QString top_;
};

// top/
//   a.mp4  B.MKV  .mp4  "סרט חדש.Mov"  "x {y} \"z\".wmv"  notes.txt  clip.mp3  CLIP.MOV.txt
//   "kelvin.m\u212Av" (the Kelvin sign lower-cases to k)  "odd.mp\x14" (a control byte, not a 4)
//   to_file.avi -> a.mp4      dangling.mp4 -> missing     self.mp4 -> self.mp4
//   back.mkv -> . (a folder under a video's name)
//   sub/    c.avi  deeper/d.WMV  up -> ..
//   sub2/   e.mp4  inner/f.mp4  empty/  to_inner -> inner
void TestDropPaths::initTestCase()
{
    QVERIFY(fixture_.isValid());
    top_ = fixture_.filePath("top");
    QDir dir(fixture_.path());
    for (const char *folder :
         {"top", "top/sub", "top/sub/deeper", "top/sub2", "top/sub2/inner", "top/sub2/empty"})
        QVERIFY(dir.mkpath(folder));
    // The byte 0x14 differs from '4' (0x34) only in bit 0x20, the bit that separates capitals from
    // small letters in ASCII. An ending check that sets this bit in each byte without looking
    // would take "odd.mp\x14" for an .mp4 file.
    for (const char *file : {"a.mp4",
                             "B.MKV",
                             ".mp4",
                             "סרט חדש.Mov",
                             "x {y} \"z\".wmv",
                             "notes.txt",
                             "clip.mp3",
                             "CLIP.MOV.txt",
                             "kelvin.m\u212Av",
                             "odd.mp\x14",
                             "sub/c.avi",
                             "sub/deeper/d.WMV",
                             "sub2/e.mp4",
                             "sub2/inner/f.mp4"})
        make_file(top_ + '/' + QString::fromUtf8(file));
    make_link("a.mp4", top_ + "/to_file.avi");
    // This link leads nowhere and the next one to itself, so neither can be resolved to a file in
    // spite of the video ending.
    make_link("missing.mp4", top_ + "/dangling.mp4");
    make_link("self.mp4", top_ + "/self.mp4");
    // Following this link, or sub/up below, would lead back into top again and again. The walk
    // ends because it does not enter links that it finds inside folders.
    make_link(".", top_ + "/back.mkv");
    make_link("..", top_ + "/sub/up");
    make_link("inner", top_ + "/sub2/to_inner");
}

void TestDropPaths::split_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("one bare path") << "C:/v/a.mp4" << QStringList{"C:/v/a.mp4"};
    QTest::newRow("two bare paths")
        << "C:/v/a.mp4 C:/v/b.avi" << QStringList{"C:/v/a.mp4", "C:/v/b.avi"};
    QTest::newRow("braced and bare")
        << "{C:/my videos/a.mp4} C:/v/b.mkv" << QStringList{"C:/my videos/a.mp4", "C:/v/b.mkv"};
    QTest::newRow("two braced") << "{C:/my videos/a.mp4} {C:/my videos/b.mp4}"
                                << QStringList{"C:/my videos/a.mp4", "C:/my videos/b.mp4"};
    QTest::newRow("quoted and bare")
        << "\"/my videos/a.mp4\" /v/b.mkv" << QStringList{"/my videos/a.mp4", "/v/b.mkv"};
    // Without a closing brace there is no telling where the path ends, so the rest of the text,
    // spaces included, is a single path.
    QTest::newRow("unterminated brace runs to the end")
        << "/v/a.mp4 {/my videos/b.mp4 /v/c.mp4"
        << QStringList{"/v/a.mp4", "/my videos/b.mp4 /v/c.mp4"};
    QTest::newRow("unterminated quote runs to the end")
        << "\"/my videos/b.mp4 {/v/c.mp4}" << QStringList{"/my videos/b.mp4 {/v/c.mp4}"};
    // Trimming has to come first: the open brace takes everything up to the end, and the spaces
    // and line break would otherwise become part of the path.
    QTest::newRow("text is trimmed before an unterminated brace")
        << "  {/my videos/b.mp4   \n"
        << QStringList{"/my videos/b.mp4"};
    QTest::newRow("runs of spaces") << "   /v/a.mp4     /v/b.mp4  {/v/c d.mp4}    "
                                    << QStringList{"/v/a.mp4", "/v/b.mp4", "/v/c d.mp4"};
    QTest::newRow("quotes inside braces and braces inside quotes")
        << "{/v/say \"hi\".mp4} \"/v/{x}.mp4\"" << QStringList{"/v/say \"hi\".mp4", "/v/{x}.mp4"};
    // A closing brace ends an item by itself, with no need for a space after it.
    QTest::newRow("an item right after a closing brace")
        << "{/v/a b.mp4}/v/c.mp4" << QStringList{"/v/a b.mp4", "/v/c.mp4"};
    // The empty path is kept here and dropped later: find_videos() finds nothing for it.
    QTest::newRow("empty braces give an empty path")
        << "{} /v/a.mp4" << QStringList{"", "/v/a.mp4"};
    QTest::newRow("hebrew names") << "{/סרטים/חופשה בים.mp4} /סרטים/קליפ.MKV"
                                  << QStringList{"/סרטים/חופשה בים.mp4", "/סרטים/קליפ.MKV"};
    // A tab is trimmed at the ends of the text, but between two paths it counts as part of a name.
    QTest::newRow("only a space separates, not a tab")
        << "/v/a.mp4\t/v/b.mp4" << QStringList{"/v/a.mp4\t/v/b.mp4"};
    QTest::newRow("nothing") << "" << QStringList{};
    QTest::newRow("white space alone") << " \t\r\n " << QStringList{};
}

void TestDropPaths::split_text()
{
    QFETCH(QString, text);
    QFETCH(QStringList, paths);
    QCOMPARE(split_drop_text(text), paths);
}

void TestDropPaths::paths_of_a_drop_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("file urls in the order delivered")
        << QList<QUrl>{QUrl("file:///v/z%20z.mp4"), QUrl("file:///a/")} << QString()
        << QStringList{"/v/z z.mp4", "/a/"};
    QTest::newRow("hebrew in a url") << QList<QUrl>{QUrl::fromLocalFile("/סרטים/קליפ.mp4")}
                                     << QString() << QStringList{"/סרטים/קליפ.mp4"};
    // A web address has no local path, even when it ends like a video.
    QTest::newRow("urls that are not local files are left out")
        << QList<QUrl>{QUrl("https://example.org/a.mp4"), QUrl("file:///v/b.mp4")} << QString()
        << QStringList{"/v/b.mp4"};
    QTest::newRow("plain text is split") << QList<QUrl>{} << "{/my videos/a.mp4} /v/b.avi"
                                         << QStringList{"/my videos/a.mp4", "/v/b.avi"};
    QTest::newRow("urls win over text")
        << QList<QUrl>{QUrl("file:///v/url.mp4")} << "/v/text.mp4" << QStringList{"/v/url.mp4"};
    QTest::newRow("nothing") << QList<QUrl>{} << QString() << QStringList{};
}

void TestDropPaths::paths_of_a_drop()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(QStringList, paths);
    QMimeData data;
    // Each format is set only if the row has it, so that a text row reaches dropped_paths() with
    // no urls at all rather than with an empty list of them.
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isNull())
        data.setText(text);
    QCOMPARE(dropped_paths(data), paths);
}

// Rows: "folder: entries as listed" lines; an entry ending in "/" is a subfolder. The walk of
// "top" must give `expected`, paths below "top".
void TestDropPaths::walk_order_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("numbers by their value")
        << QStringList{"top: lesson 10.mp4|lesson 2.mp4|lesson 1.mp4|9.mp4|10.mp4|1.mp4"}
        << QStringList{"1.mp4", "9.mp4", "10.mp4", "lesson 1.mp4", "lesson 2.mp4", "lesson 10.mp4"};
    // Letter case decides only between names that are otherwise equal: "A.mp4" comes before
    // "a.mp4", yet "a.mp4" before "B.mkv". The fixed order keeps the result independent of the
    // listing.
    QTest::newRow("letter case ignored, equal names in a fixed order")
        << QStringList{"top: b.mp4|Lesson 2.mp4|a.mp4|B.mkv|lesson 1.mp4|A.mp4"}
        << QStringList{"A.mp4", "a.mp4", "B.mkv", "b.mp4", "lesson 1.mp4", "Lesson 2.mp4"};
    // Past a handful of names a folder is sorted by sort keys rather than comparisons: same order.
    QTest::newRow("many names in one folder")
        << QStringList{"top: lesson 10.mp4|b.mp4|Lesson 2.mp4|a.mp4|lesson 1.mp4|B.mkv|A.mp4|9.mp4|"
                       "10.mp4|1.mp4"}
        << QStringList{"1.mp4",
                       "9.mp4",
                       "10.mp4",
                       "A.mp4",
                       "a.mp4",
                       "B.mkv",
                       "b.mp4",
                       "lesson 1.mp4",
                       "Lesson 2.mp4",
                       "lesson 10.mp4"};
    QTest::newRow("hebrew names") << QStringList{"top: שיעור 10.mp4|תרגיל.mp4|אבג.mp4|שיעור 9.mp4"}
                                  << QStringList{"אבג.mp4",
                                                 "שיעור 9.mp4",
                                                 "שיעור 10.mp4",
                                                 "תרגיל.mp4"};
    // "Part 2" comes before "part 10" because case is ignored and 2 is less than 10. All of "Part
    // 2", its deep folder included, is done before "part 10" begins.
    QTest::newRow("nested folders: own videos first, subfolders in name order")
        << QStringList{"top: part 10/|z.mp4|Part 2/|a.mp4",
                       "top/Part 2: x.mp4|deep/",
                       "top/Part 2/deep: y.mp4",
                       "top/part 10: w.mp4|empty/",
                       "top/part 10/empty:"}
        << QStringList{"a.mp4", "z.mp4", "Part 2/x.mp4", "Part 2/deep/y.mp4", "part 10/w.mp4"};
}

void TestDropPaths::walk_order()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, expected);
    const QString root = fixture_.path();
    scripted_tree.clear();
    // Turns each line into one scripted folder. "top/Part 2: x.mp4|deep/" becomes the key
    // root/top/Part 2 with the video root/top/Part 2/x.mp4 and the subfolder root/top/Part 2/deep.
    // The first colon ends the folder's name, so that name must not contain one.
    for (const QString &line : std::as_const(tree)) {
        const qsizetype colon = line.indexOf(':');
        const QString folder = root + '/' + line.first(colon);
        ScriptedFolder &contents = scripted_tree[folder];
        for (const QString &entry :
             line.sliced(colon + 1).trimmed().split('|', Qt::SkipEmptyParts)) {
            if (entry.endsWith('/'))
                contents.subfolders << folder + '/' + entry.chopped(1);
            else
                contents.videos << folder + '/' + entry;
        }
    }
    const QStringList found = under(root + "/top", expected);
    QCOMPARE(find_videos({root + "/top"}, scripted_scan), found);
    // The same folder dropped twice is walked twice, and its videos come twice: results of
    // separate drops are joined, not merged or sorted together.
    QCOMPARE(find_videos({root + "/top", root + "/top"}, scripted_scan), found + found);
}

// A walk stops where its listener says so, with what it found until then.
void TestDropPaths::walk_ends_when_told()
{
    const QString root = fixture_.path();
    // One video in the root, two in s1 and one in s2, so the running totals 1, 3 and 4 tell which
    // folder the walk has reached.
    scripted_tree = {
        {root, {{root + "/a.mp4"}, {root + "/s1", root + "/s2"}}},
        {root + "/s1", {{root + "/s1/b.mp4", root + "/s1/c.mp4"}, {}}},
        {root + "/s2", {{root + "/s2/d.mp4"}, {}}},
    };
    QList<qsizetype> heard;
    // The listener gets the number found so far and answers whether to go on. It agrees at 1 and
    // refuses at 3, so s2 is never listed, but both videos of s1 stay in the result.
    const QStringList found = find_videos({root}, scripted_scan, nullptr, [&](qsizetype count) {
        heard << count;
        return heard.size() < 2;
    });
    QCOMPARE(heard, (QList<qsizetype>{1, 3}));
    QCOMPARE(found, under(root, {"a.mp4", "s1/b.mp4", "s1/c.mp4"}));

    heard.clear();
    const QStringList whole = find_videos({root}, scripted_scan, nullptr, [&](qsizetype count) {
        heard << count;
        return true;
    });
    // Three folders bring four calls: the total of 4 is heard twice. A listener must not take a
    // call to mean that something new was found.
    QCOMPARE(heard, (QList<qsizetype>{1, 3, 4, 4}));
    QCOMPARE(whole, found + under(root, {"s2/d.mp4"}));
}

void TestDropPaths::scan_lists_videos_and_real_folders_data()
{
    add_scan_rows();
}

void TestDropPaths::scan_lists_videos_and_real_folders()
{
    QFETCH(QString, scan);
    // The link to a file counts as a video. The dangling link, the link to itself and back.mkv,
    // which leads to a folder, do not, although their endings fit.
    const QStringList videos = in_listing_order(top_,
                                                {"a.mp4",
                                                 "B.MKV",
                                                 ".mp4",
                                                 "סרט חדש.Mov",
                                                 "x {y} \"z\".wmv",
                                                 "kelvin.m\u212Av",
                                                 "to_file.avi"});
    const QStringList subfolders = in_listing_order(top_, {"sub", "sub2"});

    // With or without the slash at the end the paths must come out the same, so the scan may not
    // join with a second slash.
    for (const QString &folder : {top_, top_ + '/'}) {
        FolderContents contents;
        scan_named(scan)(folder, contents);
        QCOMPARE(contents.videos, videos);
        QCOMPARE(contents.subfolders, subfolders);
    }

    // One object serves both calls: a missing folder and a file given as a folder must each add
    // nothing to it, and neither is an error to the caller.
    FolderContents nothing;
    scan_named(scan)(top_ + "/missing", nothing);
    scan_named(scan)(top_ + "/a.mp4", nothing);
    QVERIFY(nothing.videos.isEmpty() && nothing.subfolders.isEmpty());
}

void TestDropPaths::scan_lists_a_folder_longer_than_one_read_data()
{
    add_scan_rows();
}

// Far more entries than one read of the system's listing holds.
void TestDropPaths::scan_lists_a_folder_longer_than_one_read()
{
    QFETCH(QString, scan);
    QTemporaryDir crowded;
    QStringList names;
    // Makes 8000 entries, half of them videos with names of over 50 characters. The text files in
    // between check that the filter still works across the border between two reads.
    for (int i = 0; i < 4000; ++i) {
        names << QString("a rather long name for one clip of many, number %1.mp4").arg(i);
        make_file(crowded.filePath(names.last()));
        make_file(crowded.filePath(QString("notes %1.txt").arg(i)));
    }
    FolderContents contents;
    scan_named(scan)(crowded.path(), contents);
    // Sorted on both sides, since the order in which the system lists the files is not what this
    // case is about.
    contents.videos.sort();
    QStringList expected = under(crowded.path(), names);
    expected.sort();
    QCOMPARE(contents.videos, expected);
}

void TestDropPaths::deep_tree_is_walked_whole_with_few_descriptors_data()
{
    add_scan_rows();
}

// Folders nested far deeper than a program has descriptors to spare, each with a sibling walked
// after it: every video is found, in order, and the walk leaves nothing open behind it.
void TestDropPaths::deep_tree_is_walked_whole_with_few_descriptors()
{
    QFETCH(QString, scan);
    QTemporaryDir base;
    QString folder = base.path();
    QStringList expected;
    // Each level gets two folders, and the sibling's name sorts after the one that leads down:
    // "zz" after "level", "תת" after "רמה". So at each of the 150 levels a folder is still waiting
    // while the walk goes deeper. Every tenth level has a video, fifteen in all, and they are
    // expected from the top down.
    for (int depth = 1; depth <= 150; ++depth) {
        const bool hebrew = depth % 2;
        QVERIFY(QDir().mkdir(folder + (hebrew ? "/תת" : "/zz")));
        folder += hebrew ? QString("/רמה %1").arg(depth) : QString("/level %1").arg(depth);
        QVERIFY(QDir().mkdir(folder));
        if (depth % 10 == 0) {
            expected << folder + "/clip.mp4";
            make_file(expected.last());
        }
    }

#ifdef Q_OS_LINUX
    // Counting opens a descriptor of its own, but it does so both before and after the walk, so
    // the two numbers can be compared.
    const auto open_descriptors = [] {
        return QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size();
    };
    const qsizetype open_before = open_descriptors();
    rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit own_limit = limit;
    // Leaves room for about 80 more descriptors, while the tree is 150 levels deep. A walk that
    // kept one open at each level would run out before the bottom and miss videos.
    limit.rlim_cur = rlim_t(open_before + 80);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    // Runs on each way out of the function, also when a comparison fails, so that later cases do
    // not inherit the low limit.
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &own_limit); });
#endif
    const QStringList found = find_videos({base.path()}, scan_named(scan));
#ifdef Q_OS_LINUX
    // The limit is still lowered here; an equal count means that the walk closed whatever it
    // opened.
    QCOMPARE(open_descriptors(), open_before);
#endif
    QCOMPARE(found, expected);
}

void TestDropPaths::folder_swapped_for_a_link_is_not_followed_data()
{
    QTest::addColumn<bool>("keep_open");
    QTest::newRow("opened within its parent") << true;
    QTest::newRow("opened by its full path") << false;
}

// A folder found in its parent and replaced by a link before the walk reaches it: the walk must not
// wander to where the link points, however it opens the folder.
void TestDropPaths::folder_swapped_for_a_link_is_not_followed()
{
    QFETCH(bool, keep_open);
    QTemporaryDir base;
    const QString top = base.filePath("top");
    QVERIFY(QDir().mkpath(top + "/sub"));
    QVERIFY(QDir().mkpath(base.filePath("elsewhere")));
    make_file(top + "/sub/own.mp4");
    make_file(base.filePath("elsewhere/other.mp4"));
    // In the order of the fields: once top is listed, top/sub is moved aside and a link to
    // "elsewhere" takes its name.
    twists = {top, top + "/sub", base.filePath("elsewhere"), keep_open};
    const auto reset = qScopeGuard([] { twists = {}; });

    // Neither video may turn up. other.mp4 lies behind the link, and own.mp4 now lies in "sub
    // moved", a name that did not exist when top was listed.
    QCOMPARE(find_videos({top}, twisting_scan), QStringList());
}

// A walk keeps open each folder whose subfolders wait, as far as its bound: a folder that closes
// gives its place back, and another walk meanwhile has a bound of its own.
void TestDropPaths::folders_kept_open_are_bounded_per_walk()
{
    QTemporaryDir base;
    // Side by side, far more folders with a subfolder than the bound, each closed before the next.
    const QString wide = base.filePath("wide");
    // Each of the 100 folders holds one called "inner", so each has a subfolder to wait for and is
    // a candidate for being kept open.
    for (int i = 0; i < 100; ++i)
        QVERIFY(QDir().mkpath(QString("%1/folder %2/inner").arg(wide).arg(i)));
    tally = {};
    find_videos({wide}, tallying_scan);
    // The 100 folders and "wide" itself have subfolders; the "inner" ones have none.
    QCOMPARE(tally.with_subfolders, 101);
    // 101 is more than the 64 that a walk may hold at a time. The number can be reached only if
    // each folder gives back its place when it is done.
    QCOMPARE(tally.kept_open, 101);

    // Deeper than the bound, each folder with a sibling waiting; at the bottom, a second walk.
    const QString deep = base.filePath("deep");
    QString bottom = deep;
    // "level" sorts before "zz", so the walk goes down while "zz" still waits, and the parent
    // cannot be closed yet. After the loop 70 folders, "deep" among them, have subfolders, and the
    // bottom has none.
    for (int depth = 1; depth <= 70; ++depth) {
        QVERIFY(QDir().mkpath(bottom + "/zz"));
        bottom += "/level";
    }
    QVERIFY(QDir().mkpath(bottom));
    const QString small = base.filePath("small");
    QVERIFY(QDir().mkpath(small + "/a/x"));
    QVERIFY(QDir().mkpath(small + "/b"));
    tally = {};
    nested_tally = {};
    // Must equal the path that the walk builds, character for character, or the second walk never
    // starts. At the bottom the outer walk holds as many folders as it may.
    nested_walk_at = bottom;
    nested_walk_of = small;
    const auto reset = qScopeGuard([] { nested_walk_at.clear(); });
    find_videos({deep}, tallying_scan);
    QCOMPARE(tally.with_subfolders, 70);
    // The first 64 of the 70 nested folders are kept open. The 6 below them find no place free,
    // but they are still listed, as the count above shows.
    QCOMPARE(tally.kept_open, 64);
    QCOMPARE(nested_tally.with_subfolders, 2);
    // "small" and "small/a" are the two with subfolders. Both are kept open although the outer
    // walk has used up its own places, so the bound is not shared.
    QCOMPARE(nested_tally.kept_open, 2);
}

void TestDropPaths::videos_among_dropped_paths_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("found");

    const QString top = fixture_.filePath("top");
    // The path comes back just as it was dropped, without resolving the "..".
    QTest::newRow("a video file as given")
        << QStringList{top + "/sub/../a.mp4"} << QStringList{top + "/sub/../a.mp4"};
    QTest::newRow("case of the ending is ignored, other endings are not")
        << under(top, {"B.MKV", "clip.mp3", "CLIP.MOV.txt", "notes.txt", "x {y} \"z\".wmv"})
        << under(top, {"B.MKV", "x {y} \"z\".wmv"});
    QTest::newRow("a file named by the ending alone")
        << under(top, {".mp4"}) << under(top, {".mp4"});
    QTest::newRow("a folder's own files before its subfolder's")
        << QStringList{top + "/sub"} << under(top, {"sub/c.avi", "sub/deeper/d.WMV"});
    QTest::newRow("folder given with a separator at the end")
        << QStringList{top + "/sub/"} << under(top, {"sub/c.avi", "sub/deeper/d.WMV"});
    // The drops are worked through one after another, so d.WMV and c.avi each appear twice: once
    // through "sub" and once through a drop of their own.
    QTest::newRow("overlapping drops keep duplicates")
        << under(top, {"sub/deeper", "sub", "sub/c.avi"})
        << under(top, {"sub/deeper/d.WMV", "sub/c.avi", "sub/deeper/d.WMV", "sub/c.avi"});
    QTest::newRow("a link to a file dropped by itself")
        << under(top, {"to_file.avi"}) << under(top, {"to_file.avi"});
    QTest::newRow("links to folders are not walked into")
        << QStringList{top + "/sub2"} << under(top, {"sub2/e.mp4", "sub2/inner/f.mp4"});
    // Dropping a link is an explicit choice, unlike meeting one on the way, so it is walked. The
    // result keeps the link's name in the path instead of the folder it points to.
    QTest::newRow("a link to a folder dropped by itself is walked")
        << under(top, {"sub2/to_inner"}) << under(top, {"sub2/to_inner/f.mp4"});
    // Paths that give nothing are passed over in silence; the row after this one checks that they
    // do not stop the walk before a good one.
    QTest::newRow("missing, dangling, looping and empty paths")
        << QStringList{top + "/gone.mp4",
                       top + "/dangling.mp4",
                       top + "/self.mp4",
                       "",
                       top + "/sub2/empty"}
        << QStringList{};
    QTest::newRow("bad entries around a video")
        << QStringList{top + "/gone", top + "/self.mp4", top + "/sub2/inner", top + "/notes.txt"}
        << under(top, {"sub2/inner/f.mp4"});
}

void TestDropPaths::videos_among_dropped_paths()
{
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, found);
    QCOMPARE(find_videos(dropped), found);
}

void TestDropPaths::unreadable_folder_is_passed_over_data()
{
    add_scan_rows();
}

void TestDropPaths::unreadable_folder_is_passed_over()
{
    QFETCH(QString, scan);
    // Under /tmp, whatever TMPDIR says: the unprivileged identity below must be able to reach it.
    QTemporaryDir base("/tmp/unreadable-folder-XXXXXX");
    QVERIFY(base.isValid());
    const QString top = base.filePath("top");
    QVERIFY(QDir().mkpath(top + "/locked"));
    QVERIFY(QDir().mkpath(top + "/open"));
    make_file(top + "/a.mp4");
    make_file(top + "/locked/b.mp4");
    make_file(top + "/open/c.mp4");
    // The permissions have to return before the temporary folder is removed, because a locked
    // folder cannot be emptied. Declared after base, the guard runs before base is destroyed.
    const auto restore = qScopeGuard(
        [&] { ::chmod(QFile::encodeName(top + "/locked").constData(), 0755); });
    QCOMPARE(::chmod(QFile::encodeName(top + "/locked").constData(), 0), 0);

#ifdef Q_OS_LINUX
    // Permission bits don't stop root; an unprivileged file system identity makes them count
    // for this thread without giving up root for good.
    if (::geteuid() == 0) {
        // A temporary folder is open to its owner alone, so the other identity could not even
        // reach top without this. It has to happen before the switch, while the files are still
        // the thread's own.
        for (const QString &path : {base.path(), top, top + "/open"})
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        ::setfsuid(65534);
    }
    // Declared after restore and thus run first: the thread has its own identity back when the
    // permissions are changed and the folder is deleted. Without root the call changes nothing.
    const auto back_to_own_identity = qScopeGuard([] { ::setfsuid(::geteuid()); });
#endif
    // Tries it out instead of trusting the setup: where the lock has no effect, the comparisons
    // below would fail without saying anything about the walk.
    if (!QDir(top + "/locked").entryList(QDir::Files).isEmpty())
        QSKIP("The locked folder can still be read under this identity");

    QCOMPARE(find_videos({top}, scan_named(scan)), under(top, {"a.mp4", "open/c.mp4"}));
    // A locked folder dropped by itself gives an empty list too, not just one met on the way.
    QCOMPARE(find_videos({top + "/locked"}, scan_named(scan)), QStringList{});
}

void TestDropPaths::every_ending_in_any_letter_case_data()
{
    add_scan_rows();
}

// Each ending as users' devices write it, beside names that share all but a letter of one.
void TestDropPaths::every_ending_in_any_letter_case()
{
    QFETCH(QString, scan);
    QTemporaryDir folder;
    // Two transport stream packets of 188 bytes, each starting with the sync byte 0x47. All files
    // get these bytes, so a .ts file passes the look at its contents, and the names listed further
    // down can be refused for their ending alone.
    QByteArray packets(2 * 188, '\0');
    packets[0] = packets[188] = 0x47;
    QStringList videos;
    for (const QString &ending : VIDEO_EXTENSIONS()) {
        // Two files for each ending: ".mp4" gives "clip.mp4" and "CLIP.MP4".
        for (const QString &name : {"clip" + ending, "CLIP" + ending.toUpper()}) {
            QVERIFY(write_file(folder.filePath(name), packets));
            videos << folder.filePath(name);
        }
    }
    for (const char *other : {"a.mp",
                              "a.rmv",
                              "a.tsx",
                              "a.m2t",
                              "a.webmx",
                              "a.3g",
                              "a.mpe",
                              "a.v",
                              "a.s",
                              "a.dvd",
                              "amp4",
                              "a.m4",
                              "a.mxf.part",
                              "a.ts~",
                              ".t"})
        QVERIFY(write_file(folder.filePath(other), packets));
    QStringList found = find_videos({folder.path()}, scan_named(scan));
    found.sort();
    videos.sort();
    QCOMPARE(found, videos);
}

void TestDropPaths::ts_files_count_only_as_transport_streams_data()
{
    add_scan_rows();
}

// The ending ".ts" is shared by TV recordings and program sources: the first bytes tell them apart,
// in a dropped folder as for a file dropped by itself.
void TestDropPaths::ts_files_count_only_as_transport_streams()
{
    QFETCH(QString, scan);
    QTemporaryDir base("/tmp/ts-files-XXXXXX");
    QVERIFY(base.isValid());
    const QString top = base.filePath("top");
    QVERIFY(QDir().mkpath(top));
    // Three packets of 188 bytes put the sync byte at 0, 188 and 376. The filling is not zero, so
    // the sync bytes are the only thing that marks the file.
    QByteArray packets(3 * 188, '\xff');
    packets[0] = packets[188] = packets[376] = 0x47;
    // Here each packet has 4 bytes in front and takes up 192, so the sync bytes stand at 4, 196
    // and 388. A check at multiples of 188 alone would miss this kind.
    QByteArray timed_packets(3 * 192, '\0');
    timed_packets[4] = timed_packets[196] = timed_packets[388] = 0x47;
    // The two text files have the right ending but no sync bytes, and the empty one has nothing to
    // look at. locked.ts has the right bytes, but they cannot be read, so it is not expected among
    // the streams.
    const QList<std::pair<QString, QByteArray>> files{
        {"broadcast.ts", packets},
        {"CAMERA.TS", timed_packets},
        {"app.ts", "export const greeting = 'shalom';\n"},
        {"tavrin_he.ts", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"},
        {"empty.ts", {}},
        {"locked.ts", packets},
    };
    for (const auto &[name, bytes] : files) {
        QFile file(top + '/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    // The link has to be judged by the bytes of the file it points to.
    make_link("broadcast.ts", top + "/recording link.ts");
    QCOMPARE(::chmod(QFile::encodeName(top + "/locked.ts").constData(), 0), 0);
#ifdef Q_OS_LINUX
    if (::geteuid() == 0) {
        for (const QString &path : {base.path(), top})
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        ::setfsuid(65534);
    }
    // Returns to the own identity before base is destroyed. locked.ts may stay locked, as deleting
    // a file takes rights on its folder, not on the file.
    const auto back_to_own_identity = qScopeGuard([] { ::setfsuid(::geteuid()); });
#endif
    if (QFile(top + "/locked.ts").open(QIODevice::ReadOnly))
        QSKIP("A file without permissions can still be read under this identity");

    const QStringList streams = under(top, {"broadcast.ts", "CAMERA.TS", "recording link.ts"});
    QCOMPARE(find_videos({top}, scan_named(scan)), streams);
    QStringList each_dropped;
    for (const QString &name : QDir(top).entryList(QDir::Files | QDir::System, QDir::Name))
        each_dropped << top + '/' + name;
    // The six files and the link: makes sure that none was lost from the listing, as a missing one
    // would also be missing from the result unnoticed.
    QCOMPARE(each_dropped.size(), files.size() + 1);
    // Files dropped one by one come back in the order of the drop, here that of QDir::Name, which
    // need not be the walk's order. Both lists are sorted before they are compared.
    QStringList found = find_videos(each_dropped, scan_named(scan));
    found.sort();
    QStringList expected = streams;
    expected.sort();
    QCOMPARE(found, expected);
}

void TestDropPaths::earlier_results_inside_folders_are_passed_over_data()
{
    // Files made in a fresh folder, the paths dropped ("" is that folder), and what is found.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("results beside their videos")
        << QStringList{"a.mp4", "a_nokia.mp4", "b.avi", "b_nokia.mp4"} << QStringList{""}
        << QStringList{"a.mp4", "b.avi"};
    // The name alone decides: x_10_nokia.mp4 is passed over although no x video lies beside it.
    QTest::newRow("numbered results and results of results")
        << QStringList{"a.mp4",
                       "a_2_nokia.mp4",
                       "a_nokia_nokia.mp4",
                       "a_nokia_2_nokia.mp4",
                       "x_10_nokia.mp4"}
        << QStringList{""} << QStringList{"a.mp4"};
    QTest::newRow("any letter case")
        << QStringList{"c.MOV", "A_NOKIA.MP4", "b_Nokia.Mp4", "c_3_nokIA.mP4"} << QStringList{""}
        << QStringList{"c.MOV"};
    // What stands before "_nokia" may be as little as an underscore or a whole ".mp4", and the
    // name still counts as a result.
    QTest::newRow("results of names that are all ending or underscore")
        << QStringList{".mp4", ".mp4_nokia.mp4", "_.mp4", "__nokia.mp4"} << QStringList{""}
        << QStringList{".mp4", "_.mp4"};
    QTest::newRow("results at every depth") << QStringList{"a_nokia.mp4",
                                                           "sub/b_nokia.mp4",
                                                           "sub/deeper/c.mkv",
                                                           "sub/deeper/C_2_NOKIA.MP4",
                                                           "sub/deeper/deepest/d_nokia.mp4"}
                                            << QStringList{""} << QStringList{"sub/deeper/c.mkv"};
    QTest::newRow("a dropped subfolder is walked the same way")
        << QStringList{"sub/b.wmv", "sub/b_nokia.mp4"} << QStringList{"sub"}
        << QStringList{"sub/b.wmv"};
    // Each name misses the pattern by a little: no underscore in front, something between "nokia"
    // and the ending, another ending, or one wrong letter. Passing over one of these would hide a
    // user's own video.
    QTest::newRow("look-alikes are videos of their own") << QStringList{"nokia.mp4",
                                                                        "a_nokia.mkv",
                                                                        "a_nokia.mp4.avi",
                                                                        "a-nokia.mp4",
                                                                        "anokia.mp4",
                                                                        "a_nokia2.mp4",
                                                                        "a_nokia_.mp4",
                                                                        "a_nokia.mp4 .mov",
                                                                        "a_nokla.mp4"}
                                                         << QStringList{""}
                                                         << QStringList{"nokia.mp4",
                                                                        "a_nokia.mkv",
                                                                        "a_nokia.mp4.avi",
                                                                        "a-nokia.mp4",
                                                                        "anokia.mp4",
                                                                        "a_nokia2.mp4",
                                                                        "a_nokia_.mp4",
                                                                        "a_nokia.mp4 .mov",
                                                                        "a_nokla.mp4"};
    // The check is for files only: the folder is entered, and inside it the usual rule applies
    // again.
    QTest::newRow("a folder named like a result is walked into")
        << QStringList{"x_nokia.mp4/e.mp4", "x_nokia.mp4/e_nokia.mp4"} << QStringList{""}
        << QStringList{"x_nokia.mp4/e.mp4"};
    // The rule is for files met inside folders. A result that was dropped by itself was chosen on
    // purpose and is kept.
    QTest::newRow("results dropped by themselves are taken")
        << QStringList{"a_nokia.mp4", "sub/B_2_NOKIA.MP4"}
        << QStringList{"a_nokia.mp4", "sub/B_2_NOKIA.MP4"}
        << QStringList{"a_nokia.mp4", "sub/B_2_NOKIA.MP4"};
    // The walk of the folder leaves a_nokia.mp4 out and its own drop adds it, so it appears once.
    QTest::newRow("a result dropped beside its folder is taken once")
        << QStringList{"a.mp4", "a_nokia.mp4"} << QStringList{"", "a_nokia.mp4"}
        << QStringList{"a.mp4", "a_nokia.mp4"};
    QTest::newRow("a folder of nothing but results")
        << QStringList{"a_nokia.mp4", "sub/b_2_nokia.mp4"} << QStringList{""} << QStringList{};
}

void TestDropPaths::earlier_results_inside_folders_are_passed_over()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, found);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // The empty name needs its own branch to give the folder's bare path.
    const auto path_of = [&](const QString &relative) {
        return relative.isEmpty() ? base.path() : base.filePath(relative);
    };
    for (const QString &file : files) {
        // Rows name files in folders that do not exist yet, so the parent is made first; for one
        // that is already there mkpath() simply succeeds.
        QVERIFY(QDir().mkpath(QFileInfo(path_of(file)).path()));
        make_file(path_of(file));
    }
    QStringList dropped_paths;
    for (const QString &relative : dropped)
        dropped_paths << path_of(relative);
    QStringList expected;
    for (const QString &relative : found)
        expected << path_of(relative);

    // Files of one folder come in listing order, which the system chooses.
    QStringList videos = find_videos(dropped_paths, is_output_name);
    videos.sort();
    expected.sort();
    QCOMPARE(videos, expected);
}

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestDropPaths)
#include "test_drop_paths.moc"
