#include "dnd/video_names.h"

#include <QTest>

class TestVideoNames : public QObject
{
    Q_OBJECT
private slots:
    void video_names_data();
    void video_names();
    void chooser_filter_lists_the_same_endings();
};

void TestVideoNames::video_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("is_video");
    QTest::newRow("mp4") << "a.mp4" << true;
    QTest::newRow("upper case") << "CLIP.MOV" << true;
    QTest::newRow("mixed case wmv") << "x.WmV" << true;
    QTest::newRow("every ending") << "a.avi" << true;
    QTest::newRow("mkv") << "a.mkv" << true;
    QTest::newRow("mpg is not one") << "clip.mpg" << false;
    QTest::newRow("ending alone") << ".mp4" << true;
    QTest::newRow("ending inside the name") << "a.mp4.txt" << false;
    QTest::newRow("no dot") << "amp4" << false;
    QTest::newRow("hebrew") << "סרט.MKV" << true;
}

void TestVideoNames::video_names()
{
    QFETCH(QString, name);
    QFETCH(bool, is_video);
    QCOMPARE(is_video_name(name), is_video);
}

void TestVideoNames::chooser_filter_lists_the_same_endings()
{
    QCOMPARE(video_files_filter(), QString("Video Files (*.mp4 *.avi *.mkv *.mov *.wmv)"));
}

QTEST_GUILESS_MAIN(TestVideoNames)
#include "test_video_names.moc"
