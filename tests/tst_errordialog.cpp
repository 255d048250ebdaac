// The error box: the text rule, what the box looks like, and that handlers never leak exceptions.
#include <stdexcept>

#include <QLabel>
#include <QtTest>

#include "app/Application.h"
#include "app/ErrorDialog.h"
#include "support/ErrorBoxWatcher.h"

namespace {

// The inner error is thrown first and the outer one while it is being handled, which is how real
// code produces a nested exception. The returned pointer keeps the pair alive after both handlers
// have ended.
std::exception_ptr nested(const std::string& outer, const std::string& inner) {
    try {
        try {
            throw std::runtime_error(inner);
        } catch (...) {
            // This must run inside the catch block: std::throw_with_nested stores whatever
            // exception is being handled at that moment.
            std::throw_with_nested(std::runtime_error(outer));
        }
    } catch (...) {
        return std::current_exception();
    }
}

// Rethrows so that errorText gets the live exception with its dynamic type, which a nested reason
// needs to be found. Only errors derived from std::exception may be passed; others would escape.
QString textOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return app::errorText(e);
    }
}

} // namespace

// The table-driven tests call plain functions; the others throw inside app::runHandler and look at
// the box that results.
class TestErrorDialog : public QObject {
    Q_OBJECT
private slots:
    void errorText_data();
    void errorText();
    void applicationTitle_data();
    void applicationTitle();
    void handlerError_showsCriticalBoxAndGoesOn();
    void abort_isDroppedSilently();
    void unknownException_showsGenericText();
    void longPath_wrapsInsideTheScreen();
};

void TestErrorDialog::errorText_data() {
    QTest::addColumn<QString>("outer");
    QTest::addColumn<QString>("inner"); // empty column: no nested exception
    // Needed beside the inner column because an empty inner text is itself a case: the last row
    // nests an exception with no text.
    QTest::addColumn<bool>("isNested");
    QTest::addColumn<QString>("shown");
    // No text gets no period, so the result is not a lone ".".
    QTest::newRow("empty") << ""
                           << "" << false << "";
    QTest::newRow("ends in period") << "Disk full."
                                    << "" << false << "Disk full.";
    // A Japanese sentence ends in a Japanese full stop, never in "." or "。.".
    QTest::newRow("ends in n") << u"KAHIRA リソースが見つかりません"_qs << "" << false
                               << u"KAHIRA リソースが見つかりません。"_qs;
    QTest::newRow("ends in maru") << u"作成できません。"_qs << "" << false << u"作成できません。"_qs;
    // A closing bracket does not end a sentence, so the stop is added after it, whereas the
    // question mark in the next row does.
    QTest::newRow("ends in a full-width bracket")
        << u"空きがありません（ディスク）"_qs << "" << false << u"空きがありません（ディスク）。"_qs;
    QTest::newRow("ends in a full-width question mark")
        << u"よろしいですか？"_qs << "" << false << u"よろしいですか？"_qs;
    // The end of the line picks the stop: "d" takes "." although Japanese comes before it.
    QTest::newRow("English reason after Japanese")
        << u"作成できません。Permission denied"_qs << "" << false << u"作成できません。Permission denied."_qs;
    // The first line gains "。", the second ".", and the third already has its stop. The final
    // newline stays and nothing is added after it.
    QTest::newRow("one stop per line") << u"作成できません\nDisk full\n書き込めません。\n"_qs << "" << false
                                       << u"作成できません。\nDisk full.\n書き込めません。\n"_qs;
    // In ASCII "!" (0x21) and "-" (0x2D) come before "." (0x2E) and get no period, while "/"
    // (0x2F) comes after it and does.
    QTest::newRow("ends below period") << "Stop!"
                                       << "" << false << "Stop!";
    QTest::newRow("ends in hyphen") << "a-"
                                    << "" << false << "a-";
    QTest::newRow("ends in slash") << "/tmp/"
                                   << "" << false << "/tmp/.";
    QTest::newRow("nested uses inner") << "outer"
                                       << "inner" << true << "inner.";
    // With nothing in the inner text to show, the outer text is used and still gets its period.
    QTest::newRow("nested empty inner") << "outer"
                                        << "" << true << "outer.";
}

void TestErrorDialog::errorText() {
    QFETCH(QString, outer);
    QFETCH(QString, inner);
    QFETCH(bool, isNested);
    QFETCH(QString, shown);

    const std::exception_ptr error = isNested
                                         ? nested(outer.toStdString(), inner.toStdString())
                                         : std::make_exception_ptr(std::runtime_error(outer.toStdString()));

    QCOMPARE(textOf(error), shown);
}

void TestErrorDialog::applicationTitle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // The title is the file name without folder or extension, its first letter kept and the rest
    // in lower case: "Kanatrace50H" gives "Kanatrace50h".
    QTest::newRow("installed") << "/usr/bin/Kanatrace50H"
                               << "Kanatrace50h";
    QTest::newRow("with extension") << "/opt/x/Kanatrace50H.exe"
                                    << "Kanatrace50h";
    QTest::newRow("lower first letter") << "build/kanaTRACE"
                                        << "kanatrace";
}

void TestErrorDialog::applicationTitle() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(app::applicationTitle(path), title);
}

void TestErrorDialog::handlerError_showsCriticalBoxAndGoesOn() {
    QCoreApplication::setApplicationName("Kanatrace50h");
    ErrorBoxWatcher watcher;
    bool after = false;

    app::runHandler([] { throw std::runtime_error("ストリームへの書き込みエラー"); });
    after = true;

    QVERIFY(after);
    QCOMPARE(watcher.shown().size(), 1);
    const ShownErrorBox& box = watcher.shown().front();
    QCOMPARE(box.text, u"ストリームへの書き込みエラー。"_qs);
    QCOMPARE(box.caption, u"Kanatrace50h"_qs);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.modality, Qt::ApplicationModal);
}

void TestErrorDialog::abort_isDroppedSilently() {
    ErrorBoxWatcher watcher;
    app::runHandler([] { throw app::Abort(); });
    // An ordinary error follows so that the count of one proves two things: the watcher does
    // record boxes, and the abort added none.
    app::runHandler([] { throw std::runtime_error("shown"); });
    QCOMPARE(watcher.shown().size(), 1);
    QCOMPARE(watcher.shown().front().text, u"shown."_qs);
}

void TestErrorDialog::unknownException_showsGenericText() {
    ErrorBoxWatcher watcher;
    // An int is not a std::exception, so there is no message to read from it.
    app::runHandler([] { throw 42; });
    QCOMPARE(watcher.shown().size(), 1);
    QCOMPARE(watcher.shown().front().text, u"原因不明のエラー。"_qs);
}

void TestErrorDialog::longPath_wrapsInsideTheScreen() {
    // A path of 4,437 characters, as deep folders with long names give (up to 255 letters each), without
    // a space or a hyphen to break at.
    QString path;
    // Each round adds 201 characters: 22 rounds give 4422, so a 23rd makes 4623, cut to 4427
    // below. The ten of "/temp2.wmv" bring it to 4437.
    while (path.size() < 4427)
        path += u'/' + QString(200, u'x');
    path = path.left(4427) + u"/temp2.wmv"_qs;
    QCOMPARE(path.size(), 4437);
    const QString text = u"ファイル \""_qs + path + u"\" を作成できません。ディスクがいっぱいです"_qs;
    QRect box;
    QRect screen;
    QRect label; // in the box's coordinates
    QRect boxInside;
    QRect textNeeds;
    QString shownText;
    // Queued before runHandler is called, because that call blocks while the modal box is up; the
    // timer fires in the box's own event loop. The measurements go to locals that outlive it.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(shown);
        QTRY_VERIFY(shown->isVisible());
        box = shown->frameGeometry();
        screen = shown->screen()->availableGeometry();
        auto* textLabel = shown->findChild<QLabel*>(u"qt_msgbox_label"_qs);
        QVERIFY(textLabel);
        // contentsRect is in the label's own coordinates, so it is shifted to the box's for the
        // containment check.
        label = textLabel->contentsRect().translated(textLabel->mapTo(shown, QPoint(0, 0)));
        boxInside = shown->rect();
        // The height of 1 << 20 leaves room for any number of lines, so only the label's width
        // limits the layout. A piece that cannot be broken makes the result wider than the label.
        textNeeds = textLabel->fontMetrics().boundingRect(QRect(0, 0, label.width(), 1 << 20),
                                                          Qt::TextWordWrap, textLabel->text());
        // Zero-width spaces are invisible places to break a line; they are taken out so the rest
        // can be compared with the thrown text.
        shownText = textLabel->text().remove(QChar(0x200B));
        // Closes the box, which lets runHandler return.
        shown->button(QMessageBox::Ok)->click();
    });

    app::runHandler([&] { throw std::runtime_error(text.toStdString()); });

    QCOMPARE(shownText, text + u"。"_qs);
    QVERIFY2(box.width() <= screen.width(), qPrintable(QString::number(box.width())));
    QVERIFY(boxInside.contains(label));
    // Every line fits in the label: nothing runs off to the right or below.
    QVERIFY2(textNeeds.width() <= label.width(),
             qPrintable(QStringLiteral("%1 > %2").arg(textNeeds.width()).arg(label.width())));
    QVERIFY2(textNeeds.height() <= label.height(),
             qPrintable(QStringLiteral("%1 > %2").arg(textNeeds.height()).arg(label.height())));
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestErrorDialog)
#include "tst_errordialog.moc"
