// The owners every module shares: the deleter template over a C library's free functions, called directly
// or through a table loaded at run time, and the descriptor owner.
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QTest>

#include "base/FreeWith.h"
#include "base/UniqueFd.h"

namespace {

struct Thing {
    int id = 0;
};

// What the fake free functions were handed: the object, and whether they got its address.
struct FreeCall {
    const void* object = nullptr;
    bool byAddress = false;
};
std::vector<FreeCall> g_calls;

// As av_frame_free: takes the address and nulls the pointer.
void freeByAddress(Thing** thing) {
    g_calls.push_back({*thing, true});
    *thing = nullptr;
}
// As sws_freeContext and av_free: takes the pointer; av_free's void* would also accept a void**.
void freeThing(Thing* thing) {
    g_calls.push_back({thing, false});
}
void freeAnything(void* anything) {
    g_calls.push_back({anything, false});
}

// As the program's table of FFmpeg functions loaded at run time.
struct Table {
    void (*byAddress)(Thing**) = nullptr;
    void (*anything)(void*) = nullptr;
};
int g_tableLookups = 0;
const Table& table() {
    static const Table loaded{&freeByAddress, &freeAnything};
    ++g_tableLookups;
    return loaded;
}

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

} // namespace

class TestBase : public QObject {
    Q_OBJECT
private slots:
    void init() {
        g_calls.clear();
        g_tableLookups = 0;
    }

    void freeWith_handsEachFreeFunctionWhatItTakes() {
        Thing a, b, c;
        {
            std::unique_ptr<Thing, base::FreeWith<&freeByAddress>> byAddress(&a);
            std::unique_ptr<Thing, base::FreeWith<&freeThing>> byPointer(&b);
            std::unique_ptr<void, base::FreeWith<&freeAnything>> untyped(&c);
        }

        // Destroyed in reverse order.
        QCOMPARE(g_calls.size(), std::size_t(3));
        QCOMPARE(g_calls[0].object, static_cast<const void*>(&c));
        QVERIFY(!g_calls[0].byAddress); // &pointer would have converted to void* too
        QCOMPARE(g_calls[1].object, static_cast<const void*>(&b));
        QVERIFY(!g_calls[1].byAddress);
        QCOMPARE(g_calls[2].object, static_cast<const void*>(&a));
        QVERIFY(g_calls[2].byAddress);
    }

    void freeThrough_callsTheLoadedFunctionAndLooksUpOnlyForAnObject() {
        Thing a, b;
        {
            std::unique_ptr<Thing, base::FreeThrough<&table, &Table::byAddress>> empty;
            std::unique_ptr<Thing, base::FreeThrough<&table, &Table::byAddress>> byAddress(&a);
            std::unique_ptr<void, base::FreeThrough<&table, &Table::anything>> untyped(&b);
        }

        QCOMPARE(g_tableLookups, 2); // never for the empty owner: the table may not be loaded then
        QCOMPARE(g_calls.size(), std::size_t(2));
        QCOMPARE(g_calls[0].object, static_cast<const void*>(&b));
        QVERIFY(!g_calls[0].byAddress);
        QCOMPARE(g_calls[1].object, static_cast<const void*>(&a));
        QVERIFY(g_calls[1].byAddress);
    }

    void freeWith_releasedOrEmptyOwner_freesNothing() {
        Thing a;
        {
            std::unique_ptr<Thing, base::FreeWith<&freeByAddress>> empty;
            std::unique_ptr<Thing, base::FreeWith<&freeByAddress>> released(&a);
            QCOMPARE(released.release(), &a);
            std::unique_ptr<Thing, base::FreeWith<&freeThing>> reset(&a);
            reset.reset();
            QCOMPARE(g_calls.size(), std::size_t(1));
        }
        QCOMPARE(g_calls.size(), std::size_t(1));
    }

    void uniqueFd_closesExactlyWhatItStillOwns_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("firstOpen");  // after the action and the owners' end
        QTest::addColumn<bool>("secondOpen"); // likewise
        QTest::newRow("end of scope") << "none" << false << false;
        QTest::newRow("release") << "release" << true << false;
        QTest::newRow("reset to the second") << "reset" << false << false;
        QTest::newRow("move-assign the second over") << "move" << false << false;
        QTest::newRow("self-move") << "self-move" << false << false;
    }
    void uniqueFd_closesExactlyWhatItStillOwns() {
        QFETCH(QString, action);
        QFETCH(bool, firstOpen);
        QFETCH(bool, secondOpen);
        int ends[2];
        QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
        int released = -1;
        {
            base::UniqueFd first(ends[0]);
            base::UniqueFd second(ends[1]);
            if (action == "release") {
                released = first.release();
                QVERIFY(!first);
            } else if (action == "reset") {
                first.reset(second.release());
                QVERIFY(!isOpen(ends[0])); // the old one closes at once
                QCOMPARE(first.get(), ends[1]);
            } else if (action == "move") {
                first = std::move(second);
                QVERIFY(!isOpen(ends[0]));
                QCOMPARE(first.get(), ends[1]);
                QVERIFY(!second); // NOLINT(bugprone-use-after-move): a moved-from owner is empty
            } else if (action == "self-move") {
                base::UniqueFd& alias = first;
                first = std::move(alias);
                QCOMPARE(first.get(), ends[0]);
                QVERIFY(isOpen(ends[0]));
            }
        }
        QCOMPARE(isOpen(ends[0]), firstOpen);
        QCOMPARE(isOpen(ends[1]), secondOpen);
        const base::UniqueFd adopted(released); // the caller's to close after a release
    }
};

QTEST_GUILESS_MAIN(TestBase)
#include "tst_base.moc"
