// The catalogue's order, labels and keys, and the start-entry draw.
#include <limits>
#include <set>

#include <QtTest>

#include "catalogue/Catalogue.h"
#include "catalogue/StartEntry.h"

using namespace catalogue;

namespace {

// A generator that hands out a fixed cycle of raw values, so a test can steer the draw to any outcome,
// including the extremes of the generator's range.
class CyclingGenerator {
public:
    using result_type = std::uint32_t;
    // min(), max() and the call operator are what the standard library requires of a random
    // generator. The bounds declare the full 32-bit range.
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    // Steps first and then returns, so the first value is the step itself and not 0. The unsigned
    // sum wraps round at 2^32.
    result_type operator()() { return m_next += m_step; }

private:
    result_type m_next = 0;
    result_type m_step = 0x9E3779B9u; // odd step: visits the whole 32-bit range before repeating
};

} // namespace

// Chosen rows pin down exact labels and keys, loops over the whole table check what must hold for
// every entry, and the draw tests check range and spread without expecting particular values.
class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void entries_data();
    void entries();
    void keys_areUniqueIgnoringCase();
    void outOfRange_throws();
    void characterUtf8_encodesEveryEntry();
    void startDraw_reachesEveryPositionAndNoOther_data();
    void startDraw_reachesEveryPositionAndNoOther();
    void clockSeed_variesTheStartEntry();
};

// The rows sit at the edges of the groups, where a missing or extra entry would shift what
// follows: kana 0 to 45, digits 46 to 55, voiced 56 to 75, semi-voiced 76 to 80. Others fix
// spellings such as SI, TI, TU and HU.
void TestCatalogue::entries_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("key");
    QTest::newRow("first") << 0 << u"　　あ"_qs << "Ahira";
    QTest::newRow("ka") << 5 << u"　　か"_qs << "KAhira";
    QTest::newRow("si") << 11 << u"　　し"_qs << "SIhira";
    QTest::newRow("ti") << 16 << u"　　ち"_qs << "TIhira";
    QTest::newRow("tu") << 17 << u"　　つ"_qs << "TUhira";
    QTest::newRow("hu") << 27 << u"　　ふ"_qs << "HUhira";
    QTest::newRow("wo") << 44 << u"　　を"_qs << "WOhira";
    QTest::newRow("last kana") << 45 << u"　　ん"_qs << "Nhira";
    // The label shows the full-width digit, while the key has the plain ASCII one.
    QTest::newRow("first digit") << 46 << u"　　０"_qs << "0hira";
    QTest::newRow("last digit") << 55 << u"　　９"_qs << "9hira";
    QTest::newRow("first voiced") << 56 << u"　　が"_qs << "GAhira";
    QTest::newRow("zi") << 62 << u"　　じ"_qs << "ZIhira";
    QTest::newRow("di") << 67 << u"　　ぢ"_qs << "DIhira";
    QTest::newRow("du") << 68 << u"　　づ"_qs << "DUhira";
    QTest::newRow("first semi-voiced") << 76 << u"　　ぱ"_qs << "PAhira";
    QTest::newRow("last") << 80 << u"　　ぽ"_qs << "POhira";
}

void TestCatalogue::entries() {
    QFETCH(int, position);
    QFETCH(QString, label);
    QFETCH(QString, key);

    QCOMPARE(QString::fromStdU16String(listLabel(position)), label);
    // Two full-width spaces and the character, each a single UTF-16 unit.
    QCOMPARE(QString::fromStdU16String(listLabel(position)).size(), 3);
    QCOMPARE(QString::fromUtf8(entryAt(position).key), key);
    // Clip indices start at 1 and positions at 0, so position 80 has index 81. Both routes must
    // lead to the same key.
    QCOMPARE(QString::fromUtf8(clipKey(clipIndexOf(position))), key);
    QCOMPARE(clipIndexOf(position), position + 1);
}

void TestCatalogue::keys_areUniqueIgnoringCase() {
    // A set drops repeats, so any duplicate leaves it smaller than RSMaxNum.
    std::set<QString> keys;
    std::set<char16_t> characters;
    for (const Entry& e : catalogue::entries()) {
        keys.insert(QString::fromUtf8(e.key).toUpper());
        characters.insert(e.character);
        QVERIFY2(QString::fromUtf8(e.key).endsWith(u"hira"), e.key.data());
    }
    QCOMPARE(int(keys.size()), RSMaxNum);
    QCOMPARE(int(characters.size()), RSMaxNum);
}

void TestCatalogue::outOfRange_throws() {
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, entryAt(-1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, entryAt(RSMaxNum));
    // 0 is a valid position but not a valid clip index. Each pair of checks tries the values just
    // outside its own range.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, clipKey(0));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, clipKey(RSMaxNum + 1));
}

void TestCatalogue::characterUtf8_encodesEveryEntry() {
    for (const Entry& e : catalogue::entries()) {
        const QString decoded = QString::fromStdString(characterUtf8(e));
        // A voiced kana such as が must be one code unit, not a base letter followed by a combining
        // mark.
        QCOMPARE(decoded.size(), 1);
        QCOMPARE(decoded.at(0).unicode(), e.character);
    }
}

void TestCatalogue::startDraw_reachesEveryPositionAndNoOther_data() {
    QTest::addColumn<bool>("clockSeeded");
    QTest::newRow("injected generator") << false;
    QTest::newRow("program's generator") << true;
}

void TestCatalogue::startDraw_reachesEveryPositionAndNoOther() {
    QFETCH(bool, clockSeeded);
    CyclingGenerator injected;
    StartEntryPicker picker;
    picker.seedFromClock();

    std::set<int> seen;
    // With 81 positions, 20000 draws give each about 247 on average, so an even draw has
    // practically no chance of missing one.
    for (int i = 0; i < 20000; ++i) {
        const int p = clockSeeded ? picker.draw() : drawStartPosition(injected);
        QVERIFY2(p >= 0 && p < RSMaxNum, qPrintable(QString::number(p)));
        seen.insert(p);
    }
    QCOMPARE(int(seen.size()), RSMaxNum);
}

void TestCatalogue::clockSeed_variesTheStartEntry() {
    // Separate starts seed separately; across many starts the first draw must not be stuck on one value.
    std::set<int> firstDraws;
    for (int start = 0; start < 200; ++start) {
        StartEntryPicker picker;
        picker.seedFromClock();
        firstDraws.insert(picker.draw());
    }
    // 200 even draws from 81 positions would give about 74 different values, so the limit of 20
    // leaves wide room for chance.
    QVERIFY2(firstDraws.size() > 20, qPrintable(QString::number(firstDraws.size())));
}

// Nothing here needs an event loop or a window, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
