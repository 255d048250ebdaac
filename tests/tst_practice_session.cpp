// A round of tracing: strokes in order, help that grows with the misses on one stroke (try again, a hint,
// drawn for the child), a fresh count for each stroke, and the end of the round.

#include <vector>

#include <QTest>

#include "practice/Session.h"

using Outcome = practice::Session::Outcome;

Q_DECLARE_METATYPE(Outcome)

namespace {

std::vector<QPointF> line(QPointF from, QPointF to) {
    std::vector<QPointF> out;
    for (int i = 0; i <= 20; ++i)
        out.push_back(from + (to - from) * (i / 20.0));
    return out;
}

// Two strokes like こ: a short bar above, a longer one below.
practice::Session twoBars() {
    return practice::Session({line({0.3, 0.3}, {0.7, 0.3}), line({0.2, 0.7}, {0.8, 0.7})});
}

std::vector<QPointF> reversed(std::vector<QPointF> path) {
    return {path.rbegin(), path.rend()};
}

} // namespace

class TestPracticeSession : public QObject {
    Q_OBJECT

private slots:
    // r: the current stroke right, w: the current stroke backwards. Expected: outcomes, then the stroke
    // asked for next and whether the round is over.
    void attempts_bringOutcomesInTurn_data() {
        QTest::addColumn<QString>("attempts");
        QTest::addColumn<QList<Outcome>>("outcomes");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("finished");
        QTest::newRow("all right") << "rr" << QList{Outcome::Accepted, Outcome::Accepted} << 2 << true;
        QTest::newRow("one miss, then right")
            << "wr" << QList{Outcome::Missed, Outcome::Accepted} << 1 << false;
        QTest::newRow("second miss brings the hint")
            << "ww" << QList{Outcome::Missed, Outcome::MissedHint} << 0 << false;
        QTest::newRow("third miss: drawn for the child, the round goes on")
            << "www" << QList{Outcome::Missed, Outcome::MissedHint, Outcome::DrawnForChild} << 1 << false;
        QTest::newRow("each stroke counts its own misses")
            << "wrww" << QList{Outcome::Missed, Outcome::Accepted, Outcome::Missed, Outcome::MissedHint} << 1
            << false;
        QTest::newRow("the last stroke drawn for the child ends the round")
            << "rwww"
            << QList{Outcome::Accepted, Outcome::Missed, Outcome::MissedHint, Outcome::DrawnForChild} << 2
            << true;
    }
    void attempts_bringOutcomesInTurn() {
        QFETCH(QString, attempts);
        QFETCH(QList<Outcome>, outcomes);
        QFETCH(int, current);
        QFETCH(bool, finished);
        practice::Session session = twoBars();

        QList<Outcome> seen;
        for (const QChar a : attempts) {
            const int k = session.currentStroke();
            const auto turn = session.submit(a == 'r' ? session.stroke(k) : reversed(session.stroke(k)));
            QCOMPARE(turn.stroke, k);
            seen << turn.outcome;
        }

        QCOMPARE(seen, outcomes);
        QCOMPARE(session.currentStroke(), current);
        QCOMPARE(session.finished(), finished);
    }

    void strokesInOrder_theNextStrokeFirst_isAMiss() {
        practice::Session session = twoBars();

        const auto turn = session.submit(session.stroke(1));

        QCOMPARE(turn.outcome, Outcome::Missed);
        QCOMPARE(turn.check.miss, practice::Miss::Start);
        QCOMPARE(session.currentStroke(), 0);
    }

    void restart_beginsAgainWithNoMisses() {
        practice::Session session = twoBars();
        session.submit(session.stroke(0));
        session.submit(reversed(session.stroke(1)));

        session.restart();

        QCOMPARE(session.currentStroke(), 0);
        QCOMPARE(session.missesOnCurrent(), 0);
        QVERIFY(!session.finished());
    }
};

QTEST_GUILESS_MAIN(TestPracticeSession)
#include "tst_practice_session.moc"
