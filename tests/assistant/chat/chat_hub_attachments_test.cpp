/*
 * Tests how the chat hub takes files chosen in the open dialogs into its images and its draft. The
 * pickers are replaced by functions that either answer at once or keep the answer callback, so
 * that a test can change the draft or the account between opening a dialog and answering it.
 * Results are read from the hub's images, draft, status and changed signal.
 */
#include "support/test_registry.h"

#include "hub_fixture.h"
#include "support/special_files.h"
#include "ui/dialogs/save_path.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

// The tests need no replies from the service: the files are real ones on disk, and the account is
// switched directly with setMember().
class ChatHubAttachmentsTest : public QObject {
    Q_OBJECT

    HubFixture f;
    // Lives as long as the test object, so files made by earlier tests stay until the end and a
    // repeated name is overwritten.
    QTemporaryDir dir;

    // Writes a small one-colour PNG and returns its path, or an empty string if it could not be
    // saved.
    QString picture(const QString& name)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = dir.filePath(name);
        return image.save(path, "PNG") ? path : QString();
    }

private slots:
    void init() { QVERIFY(f.start()); }

    // The pickers capture local variables of the test by reference. Left in place after the test
    // returned, they would refer to variables that no longer exist.
    void cleanup()
    {
        setOpenPathPicker({});
        setOpenPathsPicker({});
    }

    void atMostThreeImages()
    {
        QFile unreadable(dir.filePath(QStringLiteral("broken.png")));
        QVERIFY(unreadable.open(QIODevice::WriteOnly) && unreadable.write("not a picture") > 0);
        unreadable.close();
        // Six choices for three places: 1, 2 and 3 are taken, the broken file between them is
        // refused without using up a place, and 4 and 5 no longer fit.
        QStringList chosen{picture("1.png"), unreadable.fileName(), picture("2.png"), picture("3.png"),
                           picture("4.png"), picture("5.png")};
        QString title;
        // The list is captured by reference, so changing it later changes what the next dialog
        // answers.
        setOpenPathsPicker([&](QWidget*, const QString& asked, const QString&, OpenPathsAnswer answer) {
            title = asked;
            answer(chosen);
        });
        f.hub->setLanguage(QStringLiteral("en"));
        QSignalSpy changed(f.hub.data(), &TovraChatHub::changed);
        f.hub->attachImage();
        QCOMPARE(title, QStringLiteral("Attach images"));
        // One signal for the whole choice, not one for each picture.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.hub->images.size(), 3);
        QCOMPARE(f.hub->images.at(2).toObject().value("name").toString(), QStringLiteral("3.png"));
        QCOMPARE(f.hub->status, QStringLiteral("这张图片过大或无法读取。"));

        // Full: a further choice adds nothing; a cancelled dialog still reports a change.
        chosen = QStringList{picture("6.png")};
        f.hub->attachImage();
        chosen.clear();
        f.hub->attachImage();
        QCOMPARE(f.hub->images.size(), 3);
        // One signal for each of the three calls, including the one with no room left and the
        // cancelled one.
        QCOMPARE(changed.count(), 3);
    }

    // The answer is kept back while the draft changes from "old" to "typed meanwhile". The file
    // has to join the draft as it is when the answer comes, not as it was when the dialog opened.
    void textJoinsTheDraftAsItIsWhenChosen()
    {
        QFile file(dir.filePath(QStringLiteral("notes.md")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("要点") > 0);
        file.close();
        SavePathAnswer later;
        setOpenPathPicker([&](QWidget*, const QString&, const QString& filter, SavePathAnswer answer) {
            QCOMPARE(filter, QStringLiteral("Text (*.txt *.md *.csv *.tsv *.json)"));
            later = std::move(answer);
        });
        f.hub->draft = QStringLiteral("old");
        f.hub->attachText();
        f.hub->draft = QStringLiteral("typed meanwhile");
        later(file.fileName());
        // The draft, an empty line, the file name and then the content on its own line.
        QCOMPARE(f.hub->draft, QStringLiteral("typed meanwhile\n\nnotes.md\n要点"));

        QFile latin(dir.filePath(QStringLiteral("latin.txt")));
        // The byte E9 is é in Latin-1. In UTF-8 it starts a three-byte sequence, which here ends
        // with the file, so the text is not valid.
        QVERIFY(latin.open(QIODevice::WriteOnly) && latin.write("caf\xe9") > 0);
        latin.close();
        f.hub->attachText();
        later(latin.fileName());
        QCOMPARE(f.hub->status, QStringLiteral("文本文件不是 UTF-8 编码，未附加。"));
        QCOMPARE(f.hub->draft, QStringLiteral("typed meanwhile\n\nnotes.md\n要点"));
    }

    // A FIFO, a terminal or a folder chosen in either dialog is refused at once with the
    // reader's own text; nothing joins the draft or the images.
    void filesThatAreNotRegularAreRefusedAtOnce_data()
    {
        QTest::addColumn<bool>("images");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        const QString text = QStringLiteral("文本文件过大，未附加。");
        const QString picture = QStringLiteral("这张图片过大或无法读取。");
        // Each kind of special file gives two rows, one for either dialog, which differ in the
        // expected message.
        for (const SpecialFiles::Kind& special : SpecialFiles::notRegular()) {
            QTest::addRow("text, %s", special.row) << false << special.kind << text;
            QTest::addRow("images, %s", special.row) << true << special.kind << picture;
        }
    }

    // The picker only stores the answer, so that the reading it sets off can be run and timed on
    // its own.
    void filesThatAreNotRegularAreRefusedAtOnce()
    {
        QFETCH(bool, images);
        QFETCH(QString, kind);
        QFETCH(QString, status);
        SpecialFiles files;
        const QString path = files.make(kind);
        // An empty path means that the system could not provide this kind of file, which says
        // nothing about the hub, so the row is skipped.
        if (path.isEmpty())
            QSKIP("no pseudo-terminal can be opened here");
        std::function<void()> answer;
        setOpenPathPicker([&](QWidget*, const QString&, const QString&, SavePathAnswer later) {
            answer = [later, path] { later(path); };
        });
        setOpenPathsPicker([&](QWidget*, const QString&, const QString&, OpenPathsAnswer later) {
            answer = [later, path] { later(QStringList{path}); };
        });
        f.hub->draft = QStringLiteral("draft");
        images ? f.hub->attachImage() : f.hub->attachText();
        QVERIFY(answer);
        // Opening a FIFO for reading normally blocks until something opens it for writing, so a
        // reader that does not check the kind of file first would hang here.
        QVERIFY2(files.returnsPromptly(answer), "the reader waited on the file");
        QCOMPARE(f.hub->status, status);
        QCOMPARE(f.hub->draft, QStringLiteral("draft"));
        QVERIFY(f.hub->images.isEmpty());
    }

    // A file chosen after the account changed joins no draft, and the status line says why.
    void anAnswerAfterTheAccountChangedIsDroppedAndSaysSo_data()
    {
        // signOut gives the direction of the change while the dialog is open: from a member to
        // nobody, or from nobody to a member.
        QTest::addColumn<bool>("images");
        QTest::addColumn<bool>("signOut");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("status");
        const QString cn = QStringLiteral("账户已变更，文件未附加。");
        QTest::newRow("text, sign-in") << false << false << "cn" << cn;
        QTest::newRow("text, sign-out") << false << true << "cn" << cn;
        QTest::newRow("images, sign-in") << true << false << "cn" << cn;
        QTest::newRow("images, sign-out") << true << true << "cn" << cn;
        QTest::newRow("text, English") << false << true << "en" << "The account changed; the file was not attached.";
        QTest::newRow("images, Traditional") << true << true << "tw" << "帳戶已變更，檔案未附加。";
    }

    // Opens a dialog under one account and answers it under another, and then does the same with a
    // cancelled dialog.
    void anAnswerAfterTheAccountChangedIsDroppedAndSaysSo()
    {
        QFETCH(bool, images);
        QFETCH(bool, signOut);
        QFETCH(QString, language);
        QFETCH(QString, status);
        QFile file(dir.filePath(QStringLiteral("notes.md")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("要点") > 0);
        file.close();
        const QString path = images ? picture("late.png") : file.fileName();
        SavePathAnswer textLater;
        OpenPathsAnswer imagesLater;
        setOpenPathPicker([&](QWidget*, const QString&, const QString&, SavePathAnswer later) { textLater = later; });
        setOpenPathsPicker([&](QWidget*, const QString&, const QString&, OpenPathsAnswer later) { imagesLater = later; });
        f.hub->setLanguage(language);
        // A row that signs out has to start with a member; the others start without one.
        if (signOut)
            f.hub->setMember(HubFixture::member);
        images ? f.hub->attachImage() : f.hub->attachText();
        f.hub->setMember(signOut ? QString() : HubFixture::member);
        // Taken after the account change, so that the comparison shows only what the late answer
        // does to the draft.
        const QString draft = f.hub->draft;
        // Created after the account change as well, so the one signal counted belongs to the
        // dropped answer.
        QSignalSpy changed(f.hub.data(), &TovraChatHub::changed);
        images ? imagesLater(QStringList{path}) : textLater(path);
        QCOMPARE(f.hub->status, status);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.hub->draft, draft);
        QVERIFY(f.hub->images.isEmpty());

        // Cancelling such a dialog says nothing.
        images ? f.hub->attachImage() : f.hub->attachText();
        // The account is now the one the first half switched to, so this switches it back while
        // the second dialog is open.
        f.hub->setMember(signOut ? HubFixture::member : QString());
        const QString before = f.hub->status;
        // An empty list or path is how a picker reports that nothing was chosen.
        images ? imagesLater({}) : textLater(QString());
        QCOMPARE(f.hub->status, before);
    }
};

TOVRA_TEST(ChatHubAttachmentsTest)
#include "chat_hub_attachments_test.moc"
