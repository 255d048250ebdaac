// The error box: the text rule, what the box looks like, and that handlers never leak exceptions.
#include <stdexcept>

#include <QtTest>

#include "app/Application.h"
#include "app/ErrorDialog.h"
#include "support/ErrorBoxWatcher.h"

namespace {

std::exception_ptr nested(const std::string& outer, const std::string& inner) {
    try {
        try {
            throw std::runtime_error(inner);
        } catch (...) {
            std::throw_with_nested(std::runtime_error(outer));
        }
    } catch (...) {
        return std::current_exception();
    }
}

QString textOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return app::errorText(e);
    }
}

} // namespace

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
};

void TestErrorDialog::errorText_data() {
    QTest::addColumn<QString>("outer");
    QTest::addColumn<QString>("inner"); // empty column: no nested exception
    QTest::addColumn<bool>("isNested");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << ""
                           << "" << false << "";
    QTest::newRow("ends in period") << "Disk full."
                                    << "" << false << "Disk full.";
    QTest::newRow("ends in n") << u"KAHIRA リソースが見つかりません"_qs << "" << false
                               << u"KAHIRA リソースが見つかりません."_qs;
    QTest::newRow("ends in maru") << u"作成できません。"_qs << "" << false << u"作成できません。."_qs;
    QTest::newRow("ends below period") << "Stop!"
                                       << "" << false << "Stop!";
    QTest::newRow("ends in hyphen") << "a-"
                                    << "" << false << "a-";
    QTest::newRow("ends in slash") << "/tmp/"
                                   << "" << false << "/tmp/.";
    QTest::newRow("nested uses inner") << "outer"
                                       << "inner" << true << "inner.";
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
    QCOMPARE(box.text, u"ストリームへの書き込みエラー."_qs);
    QCOMPARE(box.caption, u"Kanatrace50h"_qs);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.modality, Qt::ApplicationModal);
}

void TestErrorDialog::abort_isDroppedSilently() {
    ErrorBoxWatcher watcher;
    app::runHandler([] { throw app::Abort(); });
    app::runHandler([] { throw std::runtime_error("shown"); });
    QCOMPARE(watcher.shown().size(), 1);
    QCOMPARE(watcher.shown().front().text, u"shown."_qs);
}

void TestErrorDialog::unknownException_showsGenericText() {
    ErrorBoxWatcher watcher;
    app::runHandler([] { throw 42; });
    QCOMPARE(watcher.shown().size(), 1);
    QCOMPARE(watcher.shown().front().text, u"原因不明のエラー."_qs);
}

QTEST_MAIN(TestErrorDialog)
#include "tst_errordialog.moc"
