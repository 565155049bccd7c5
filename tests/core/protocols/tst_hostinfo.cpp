/*
 * Exercises the name cache of Vesk::HostInfo and its asynchronous and blocking lookups, checking
 * the answers as well as the number of resolutions started for them. Cache tests put made-up
 * answers in with cacheLookup() and read them back, while lookup tests resolve "localhost" or the
 * empty name and collect asynchronous replies in a Receiver. The cache, its size, its time to live
 * and the agent's counters outlive a single test, so init() resets the first three and cleanup()
 * waits until no query is open. The count of started resolutions keeps rising, which is why tests
 * compare it with a value taken beforehand.
 */
#include "hostinfo.h"
#include "hostinfo_p.h"

#include "vesktest.h"

#include <QFile>
#include <QSemaphore>
#include <QHostAddress>
#include <QHostInfo>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

// Nothing here may reach a name server: the only names resolved are
// "localhost" (from the hosts file), the loopback address and the empty
// name, which Qt refuses without asking anyone. Other names only ever go
// through the cache functions.

namespace
{
// Collects what asynchronous lookups deliver. The members have no lock: a test reads them either
// from the thread the receiver lives in or after waiting for that thread to end.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<QHostInfo> answers;
    // Whether the cache already held a fresh answer when this one arrived.
    QList<bool> cachedOnArrival;
    // The thread that ran the slot last; null until an answer has arrived.
    QThread *deliveryThread = nullptr;
    // Lets the answer itself end the event loop of the receiver's thread, so that a test can wait
    // for the thread and needs no polling.
    bool quitThreadOnAnswer = false;

public Q_SLOTS:
    void slotHostInfo(const QHostInfo &info)
    {
        answers.append(info);
        // Asked inside the slot, because a check made later by the test could not tell whether the
        // answer was stored before or after it was delivered.
        cachedOnArrival.append(Vesk::HostInfo::lookupCachedHostInfoFor(info.hostName()).error() == QHostInfo::NoError);
        deliveryThread = QThread::currentThread();
        if (quitThreadOnAnswer) {
            deliveryThread->quit();
        }
    }
};

// Holds the event loop of the lookup thread, so that a blocking lookup
// cannot be answered before the test lets it.
class LookupThreadGate
{
public:
    // A failed check returns from the test function early; without this the lookup thread would
    // stay blocked for the tests that follow.
    ~LookupThreadGate()
    {
        open();
    }

    // Queues a call to the lookup thread that blocks there, and returns once that call is running.
    // From then on the thread's event loop handles nothing else until open(). The caller must be
    // on another thread, or it would wait for itself, and a closed gate has to be opened before it
    // is closed again.
    void close()
    {
        // Shared with the held call, which may still be returning from its
        // wait when the gate is gone.
        auto entered = std::make_shared<QSemaphore>();
        m_release = std::make_shared<QSemaphore>();
        QObject *worker = Vesk::HostInfo::lookupThread()->worker();
        QMetaObject::invokeMethod(
            worker,
            [entered, release = m_release] {
                entered->release();
                release->acquire();
            },
            Qt::QueuedConnection);
        // Makes sure the thread is already held when close() returns, so that a lookup started
        // afterwards cannot slip in first.
        entered->acquire();
    }

    // Resetting the pointer makes a further call do nothing, as when the destructor runs after an
    // explicit open(). The held call keeps the semaphore alive through its own copy of the
    // pointer.
    void open()
    {
        if (m_release) {
            m_release->release();
            m_release.reset();
        }
    }

private:
    // Null while the gate is open, so it also tells the state of the gate.
    std::shared_ptr<QSemaphore> m_release;
};

// A new QHostInfo carries NoError, so the result counts as a successful answer unless the caller
// sets an error afterwards.
QHostInfo fakeAnswer(const QString &hostName, const QString &address)
{
    QHostInfo info;
    info.setHostName(hostName);
    info.setAddresses({QHostAddress(address)});
    return info;
}

// Goes by the error of a cached lookup, so an entry that has outlived the time to live counts as
// not cached even while it is still stored. Asking is also a use of the entry and changes which
// one is dropped next when the cache is full.
bool isCached(const QString &hostName)
{
    return Vesk::HostInfo::lookupCachedHostInfoFor(hostName).error() == QHostInfo::NoError;
}

// Gives a null address when nothing fresh is cached, so that a comparison fails cleanly where
// first() on an empty list would not.
QHostAddress cachedAddress(const QString &hostName)
{
    const QList<QHostAddress> addresses = Vesk::HostInfo::lookupCachedHostInfoFor(hostName).addresses();
    return addresses.isEmpty() ? QHostAddress() : addresses.first();
}

// The IPv4 address only. Real answers are tested with contains(), since a hosts file may give
// "localhost" an IPv6 address as well.
const QHostAddress s_loopback(QHostAddress::LocalHost);
}

class tst_HostInfo : public QObject
{
    Q_OBJECT

private:
    Vesk::HostInfoAgentPrivate *agent() const
    {
        return Vesk::HostInfo::agent();
    }

    // Shrinking to zero drops the entries; the size of 100 set afterwards is far more than the
    // single-threaded tests fill.
    void clearCache()
    {
        Vesk::HostInfo::setCacheSize(0);
        Vesk::HostInfo::setCacheSize(100);
    }

    // Moves the noted time by the given seconds and gives it to the file, so that the tests do not
    // depend on the clock or on the resolution of file times. Zero sets the last time once more,
    // which makes a rewritten file look unchanged. A failed check in here leaves only this helper,
    // and the calling test goes on.
    void touchResolverFile(int seconds)
    {
        QFile file(m_resolverFile);
        // setFileTime() needs an open file, and ReadWrite leaves the contents as they are.
        QVERIFY(file.open(QIODevice::ReadWrite));
        m_resolverTime = m_resolverTime.addSecs(seconds);
        QVERIFY(file.setFileTime(m_resolverTime, QFileDevice::FileModificationTime));
    }

    QString m_resolverFile;
    // The modification time last given to the file, kept here because rewriting the file changes
    // the real one.
    QDateTime m_resolverTime;

private Q_SLOTS:
    void initTestCase()
    {
        m_resolverFile = VeskTest::testHome() + QStringLiteral("/resolv.conf");
        QVERIFY(VeskTest::writeFile(m_resolverFile, "nameserver 192.0.2.1\n"));
        // A day back, so that it differs from the time that writing the file gives it, and the few
        // seconds added later stay in the past.
        m_resolverTime = QDateTime::currentDateTimeUtc().addDays(-1);
        touchResolverFile(0);
        agent()->setResolverFilePath(m_resolverFile);
        // The first lookup takes note of the file's time.
        Vesk::HostInfo::prefetchHost(QStringLiteral("localhost"));
        // A prefetch has no receiver to wait for; the number of open queries shows when it is
        // done.
        QTRY_COMPARE(agent()->openQueryCount(), 0);
    }

    // Some tests leave a size of 0 or 1 or another time to live behind, so all of it is set anew
    // and not just the entries.
    void init()
    {
        clearCache();
        Vesk::HostInfo::setTTL(300);
    }

    // An answer still under way could otherwise enter the cache after the next init() has emptied
    // it, and its query would count in the next test.
    void cleanup()
    {
        QTRY_COMPARE(agent()->openQueryCount(), 0);
    }

    // A miss must carry an error of its own: a plain QHostInfo reports NoError and would look like
    // a hit to isCached().
    void neverLookedUpIsNotFound()
    {
        const QHostInfo info = Vesk::HostInfo::lookupCachedHostInfoFor(QStringLiteral("never.example"));
        QCOMPARE(info.error(), QHostInfo::HostNotFound);
        QVERIFY(info.addresses().isEmpty());
        QVERIFY(info.hostName().isEmpty());
    }

    void cacheLookupStoresOnlySuccesses_data()
    {
        QTest::addColumn<QHostInfo>("info");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("stored");

        QTest::newRow("answer") << fakeAnswer(QStringLiteral("alpha.example"), QStringLiteral("192.0.2.10")) << QStringLiteral("alpha.example") << true;

        // Keeps an address next to the error, so that the error alone can be the reason for not
        // storing it.
        QHostInfo failed = fakeAnswer(QStringLiteral("beta.example"), QStringLiteral("192.0.2.11"));
        failed.setError(QHostInfo::HostNotFound);
        QTest::newRow("error") << failed << QStringLiteral("beta.example") << false;

        // The answer reports no error, but without a name there is no key to store it under.
        QTest::newRow("no host name") << fakeAnswer(QString(), QStringLiteral("192.0.2.12")) << QString() << false;
    }

    void cacheLookupStoresOnlySuccesses()
    {
        QFETCH(QHostInfo, info);
        QFETCH(QString, key);
        QFETCH(bool, stored);

        Vesk::HostInfo::cacheLookup(info);
        QCOMPARE(isCached(key), stored);
        if (stored) {
            QCOMPARE(Vesk::HostInfo::lookupCachedHostInfoFor(key).addresses(), info.addresses());
        }
    }

    // Both answers share the name and differ in the address, so the address read back tells which
    // of them was kept.
    void cacheLookupReplacesOlderAnswer()
    {
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("alpha.example"), QStringLiteral("192.0.2.1")));
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("alpha.example"), QStringLiteral("192.0.2.2")));
        QCOMPARE(cachedAddress(QStringLiteral("alpha.example")), QHostAddress(QStringLiteral("192.0.2.2")));
    }

    // With room for two, reading a.example makes b.example the one unused for longest, so storing
    // c.example pushes b.example out. The later checks are uses too: c.example is asked for last,
    // so shrinking to one entry drops a.example. Swapping those checks would change which one
    // stays.
    void sizeLimitDropsLeastRecentlyUsed()
    {
        Vesk::HostInfo::setCacheSize(2);
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("a.example"), QStringLiteral("192.0.2.1")));
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("b.example"), QStringLiteral("192.0.2.2")));
        QVERIFY(isCached(QStringLiteral("a.example"))); // now the most recently used
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("c.example"), QStringLiteral("192.0.2.3")));
        QVERIFY(isCached(QStringLiteral("a.example")));
        QVERIFY(!isCached(QStringLiteral("b.example")));
        QVERIFY(isCached(QStringLiteral("c.example")));

        Vesk::HostInfo::setCacheSize(1);
        QVERIFY(!isCached(QStringLiteral("a.example")));
        QVERIFY(isCached(QStringLiteral("c.example")));
    }

    // A size of zero has to empty the cache at once and turn away later answers, whether stored
    // directly or found by a real lookup. The receiver must get its answer all the same.
    void sizeZeroKeepsNothing()
    {
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("a.example"), QStringLiteral("192.0.2.1")));
        Vesk::HostInfo::setCacheSize(0);
        QVERIFY(!isCached(QStringLiteral("a.example")));
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("b.example"), QStringLiteral("192.0.2.2")));
        QVERIFY(!isCached(QStringLiteral("b.example")));

        Receiver receiver;
        Vesk::HostInfo::lookupHost(QStringLiteral("localhost"), &receiver, SLOT(slotHostInfo(QHostInfo)));
        QTRY_COMPARE(receiver.answers.size(), 1);
        QCOMPARE(receiver.answers.first().error(), QHostInfo::NoError);
        QVERIFY(!isCached(QStringLiteral("localhost")));
    }

    void freshAnswerArrivesInsideCall()
    {
        // A cached name is answered from the cache and never resolved.
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("alpha.example"), QStringLiteral("192.0.2.7")));
        const int started = agent()->startedResolutions();

        Receiver receiver;
        Vesk::HostInfo::lookupHost(QStringLiteral("alpha.example"), &receiver, SLOT(slotHostInfo(QHostInfo)));
        // No event loop has run since the call, so a count of one means that the slot ran within
        // lookupHost(), in the caller's own thread.
        QCOMPARE(receiver.answers.size(), 1);
        QCOMPARE(receiver.answers.first().addresses(), QList<QHostAddress>{QHostAddress(QStringLiteral("192.0.2.7"))});
        QCOMPARE(agent()->startedResolutions(), started);
        QCOMPARE(agent()->openQueryCount(), 0);
    }

    // The receiver lives in another thread, so even a cached answer has to go through that
    // thread's event loop. Once wait() has returned, the receiver's members can be read here
    // without a race.
    void freshAnswerQueuedToOtherThread()
    {
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("alpha.example"), QStringLiteral("192.0.2.7")));
        QThread thread;
        Receiver receiver;
        receiver.quitThreadOnAnswer = true;
        receiver.moveToThread(&thread);
        thread.start();

        Vesk::HostInfo::lookupHost(QStringLiteral("alpha.example"), &receiver, SLOT(slotHostInfo(QHostInfo)));
        QVERIFY(thread.wait(10000));
        QCOMPARE(receiver.answers.size(), 1);
        QCOMPARE(receiver.deliveryThread, &thread);
    }

    void staleAnswerIsResolvedAgain()
    {
        // A made-up answer for "localhost" tells the cached one from a real one.
        const QHostAddress fake(QStringLiteral("192.0.2.99"));
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("localhost"), fake.toString()));
        Vesk::HostInfo::setTTL(0);
        // With a time to live of 0 the entry may need a moment to become stale, hence the polling;
        // freshnessFollowsTimeToLive() uses -1 and need not wait.
        QTRY_VERIFY(!isCached(QStringLiteral("localhost")));
        const int started = agent()->startedResolutions();

        Receiver receiver;
        Vesk::HostInfo::lookupHost(QStringLiteral("localhost"), &receiver, SLOT(slotHostInfo(QHostInfo)));
        // Unlike a fresh entry, the stale one must not be handed out inside the call while the new
        // resolution runs.
        QVERIFY(receiver.answers.isEmpty());
        QCOMPARE(agent()->startedResolutions(), started + 1);
        QTRY_COMPARE(receiver.answers.size(), 1);
        QVERIFY(receiver.answers.first().addresses().contains(s_loopback));
        QVERIFY(!receiver.answers.first().addresses().contains(fake));

        // Raised again before reading, as under a limit of 0 the new answer could already count as
        // stale.
        Vesk::HostInfo::setTTL(300);
        QVERIFY(Vesk::HostInfo::lookupCachedHostInfoFor(QStringLiteral("localhost")).addresses().contains(s_loopback));
    }

    // The same entry is refused under -1 and accepted again under 300, so its age is judged on
    // reading and not settled on storing.
    void freshnessFollowsTimeToLive()
    {
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("alpha.example"), QStringLiteral("192.0.2.1")));
        Vesk::HostInfo::setTTL(-1);
        QVERIFY(!isCached(QStringLiteral("alpha.example")));
        // The cached lookup leaves stale entries in place.
        Vesk::HostInfo::setTTL(300);
        QVERIFY(isCached(QStringLiteral("alpha.example")));
    }

    // Three requests are made before the event loop gets to run, and the prefetch counts among
    // them although nobody waits for it. They have to join one query, so the number of started
    // resolutions rises by one and not by three.
    void concurrentLookupsShareOneResolution()
    {
        const int started = agent()->startedResolutions();
        Receiver first;
        Receiver second;
        Vesk::HostInfo::lookupHost(QStringLiteral("localhost"), &first, SLOT(slotHostInfo(QHostInfo)));
        Vesk::HostInfo::prefetchHost(QStringLiteral("localhost"));
        Vesk::HostInfo::lookupHost(QStringLiteral("localhost"), &second, SLOT(slotHostInfo(QHostInfo)));
        QCOMPARE(agent()->openQueryCount(), 1);
        QCOMPARE(agent()->startedResolutions(), started + 1);

        QTRY_COMPARE(first.answers.size(), 1);
        QTRY_COMPARE(second.answers.size(), 1);
        for (const Receiver *receiver : {&first, &second}) {
            QCOMPARE(receiver->answers.first().hostName(), QStringLiteral("localhost"));
            QVERIFY(receiver->answers.first().addresses().contains(s_loopback));
            // Exactly one answer each, and the cache was filled before either receiver heard of
            // it.
            QCOMPARE(receiver->cachedOnArrival, QList<bool>{true});
        }
        // Compared without waiting: the query must be closed by the time both receivers have their
        // answers.
        QCOMPARE(agent()->openQueryCount(), 0);

        // The next lookup is served from the cache.
        Receiver third;
        Vesk::HostInfo::lookupHost(QStringLiteral("localhost"), &third, SLOT(slotHostInfo(QHostInfo)));
        QCOMPARE(third.answers.size(), 1);
        QCOMPARE(agent()->startedResolutions(), started + 1);
    }

    // Nothing is kept of a failure, so asking again has to start another resolution, two in all. A
    // remembered failure would leave the count at one.
    void failedAnswerIsDeliveredNotCached()
    {
        const int started = agent()->startedResolutions();
        Receiver receiver;
        Vesk::HostInfo::lookupHost(QString(), &receiver, SLOT(slotHostInfo(QHostInfo)));
        QTRY_COMPARE(receiver.answers.size(), 1);
        QCOMPARE(receiver.answers.first().error(), QHostInfo::HostNotFound);
        QCOMPARE(receiver.cachedOnArrival, QList<bool>{false});

        Vesk::HostInfo::lookupHost(QString(), &receiver, SLOT(slotHostInfo(QHostInfo)));
        QCOMPARE(agent()->startedResolutions(), started + 2);
        QTRY_COMPARE(receiver.answers.size(), 2);
    }

    void resolverFileChangeFlushesCache()
    {
        const QHostAddress fake(QStringLiteral("192.0.2.99"));
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("localhost"), fake.toString()));

        Receiver receiver;
        Vesk::HostInfo::lookupHost(QStringLiteral("localhost"), &receiver, SLOT(slotHostInfo(QHostInfo)));
        QCOMPARE(receiver.answers.size(), 1);
        QCOMPARE(receiver.answers.first().addresses(), QList<QHostAddress>{fake});

        touchResolverFile(10);
        // Only asynchronous lookups look at the file.
        QCOMPARE(cachedAddress(QStringLiteral("localhost")), fake);
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("alpha.example"), QStringLiteral("192.0.2.1")));

        Vesk::HostInfo::lookupHost(QStringLiteral("localhost"), &receiver, SLOT(slotHostInfo(QHostInfo)));
        // Still one answer: the newer file time made this lookup empty the cache first, so
        // "localhost" was not answered inside the call. The unrelated alpha.example, stored after
        // the file was touched, must be gone with it.
        QCOMPARE(receiver.answers.size(), 1);
        QVERIFY(!isCached(QStringLiteral("alpha.example")));
        QTRY_COMPARE(receiver.answers.size(), 2);
        QVERIFY(receiver.answers.last().addresses().contains(s_loopback));
        QVERIFY(!receiver.answers.last().addresses().contains(fake));

        // An unchanged time keeps the cache.
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("alpha.example"), QStringLiteral("192.0.2.1")));
        Vesk::HostInfo::prefetchHost(QStringLiteral("localhost"));
        QVERIFY(isCached(QStringLiteral("alpha.example")));
    }

    void missingResolverFileKeepsCache()
    {
        QVERIFY(QFile::remove(m_resolverFile));
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("alpha.example"), QStringLiteral("192.0.2.1")));
        Vesk::HostInfo::prefetchHost(QStringLiteral("localhost"));
        QVERIFY(isCached(QStringLiteral("alpha.example")));

        // Coming back with its old time is no change either.
        QVERIFY(VeskTest::writeFile(m_resolverFile, "nameserver 192.0.2.1\n"));
        // Writing gave the file the present time; the noted one is put back before a prefetch can
        // see the difference.
        touchResolverFile(0);
        Vesk::HostInfo::prefetchHost(QStringLiteral("localhost"));
        QVERIFY(isCached(QStringLiteral("alpha.example")));
    }

    void blockingNumericAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("v4") << QStringLiteral("192.0.2.44");
        QTest::newRow("v4 loopback") << QStringLiteral("127.0.0.1");
        QTest::newRow("v6") << QStringLiteral("2001:db8::5");
    }

    // A time limit of zero leaves no time for the lookup thread, so a numeric address has to be
    // answered on the spot. The answer has no host name, and nothing is stored under the address.
    void blockingNumericAddress()
    {
        QFETCH(QString, address);
        const QHostInfo info = Vesk::HostInfo::lookupHost(address, 0ul);
        QCOMPARE(info.error(), QHostInfo::NoError);
        QCOMPARE(info.addresses(), QList<QHostAddress>{QHostAddress(address)});
        QVERIFY(info.hostName().isEmpty());
        QVERIFY(!isCached(address));
    }

    // No event loop runs here between the call and the checks, so the answer must be in the cache
    // when the blocking call returns.
    void blockingLookupCachesAnswer()
    {
        const QHostInfo info = Vesk::HostInfo::lookupHost(QStringLiteral("localhost"), 10000ul);
        QCOMPARE(info.error(), QHostInfo::NoError);
        QCOMPARE(info.hostName(), QStringLiteral("localhost"));
        QVERIFY(info.addresses().contains(s_loopback));
        QVERIFY(isCached(QStringLiteral("localhost")));
    }

    // The made-up address can only come from the cache, and the limit of zero shows that a hit
    // needs no waiting.
    void blockingLookupPrefersCache()
    {
        const QHostAddress fake(QStringLiteral("192.0.2.99"));
        Vesk::HostInfo::cacheLookup(fakeAnswer(QStringLiteral("localhost"), fake.toString()));
        QCOMPARE(Vesk::HostInfo::lookupHost(QStringLiteral("localhost"), 0ul).addresses(), QList<QHostAddress>{fake});
    }

    void blockingLookupError()
    {
        const QHostInfo info = Vesk::HostInfo::lookupHost(QString(), 10000ul);
        // A refused name and an expired limit both come back as HostNotFound, so only the error
        // text below tells them apart.
        QCOMPARE(info.error(), QHostInfo::HostNotFound);
        QVERIFY(info.addresses().isEmpty());
        // Qt's own answer, not the time-out.
        QCOMPARE(info.errorString(), QHostInfo::fromName(QString()).errorString());
        QVERIFY(!isCached(QString()));
    }

    void blockingLookupTimesOut()
    {
        LookupThreadGate gate;
        gate.close();
        const QHostInfo info = Vesk::HostInfo::lookupHost(QStringLiteral("localhost"), 50ul);
        QCOMPARE(info.error(), QHostInfo::HostNotFound);
        QVERIFY(info.addresses().isEmpty());
        gate.open();

        // The late answer finds the abandoned request alive, and the thread
        // goes on serving.
        QVERIFY(!isCached(QStringLiteral("localhost")));
        // This request queues up behind the abandoned one, so a good answer shows that the thread
        // got past it.
        QVERIFY(Vesk::HostInfo::lookupHost(QStringLiteral("localhost"), 10000ul).addresses().contains(s_loopback));
    }

    // Cut to 32 bits, 2^32 becomes 0 and 2^32 + 1 becomes 1, while 2^31 turns negative as a signed
    // int. The column is 64 bits wide so that the rows can be written down even where unsigned
    // long is shorter; there the test skips those that do not fit.
    void blockingTimeLimitBeyondInt_data()
    {
        QTest::addColumn<quint64>("timeout");
        QTest::newRow("2^31") << (quint64(1) << 31);
        QTest::newRow("2^32") << (quint64(1) << 32);
        QTest::newRow("2^32 + 1") << (quint64(1) << 32) + 1;
        QTest::newRow("largest") << quint64(std::numeric_limits<unsigned long>::max());
    }

    void blockingTimeLimitBeyondInt()
    {
        QFETCH(quint64, timeout);
        if (timeout > std::numeric_limits<unsigned long>::max()) {
            QSKIP("beyond unsigned long here");
        }
        // Declared first so that the gate opens before the caller is awaited.
        std::future<QHostInfo> caller;
        // The destructor of a future from std::async waits for its call to end. Locals are
        // destroyed in reverse order, so the gate has to come after the future to open first when
        // a check fails.
        LookupThreadGate gate;
        gate.close();
        caller = std::async(std::launch::async, [timeout] {
            return Vesk::HostInfo::lookupHost(QStringLiteral("localhost"), static_cast<unsigned long>(timeout));
        });
        // Cut to 32 bits some of these limits would not wait at all.
        QVERIFY(caller.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout);
        gate.open();
        // Bounded here because get() waits as long as the call does, and the limits under test are
        // very long.
        QVERIFY(caller.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        const QHostInfo info = caller.get();
        QCOMPARE(info.error(), QHostInfo::NoError);
        QVERIFY(info.addresses().contains(s_loopback));
    }

    // Eight threads mix blocking lookups, cache reads and writes, and changes of the settings,
    // while the main thread asks asynchronously. Failures go into an atomic counter, as a failed
    // QVERIFY inside the lambda would merely leave the lambda.
    void severalThreads()
    {
        constexpr int threadCount = 8;
        constexpr int rounds = 40;
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([t, &failures] {
                for (int i = 0; i < rounds; ++i) {
                    if (!Vesk::HostInfo::lookupHost(QStringLiteral("localhost"), 10000ul).addresses().contains(s_loopback)) {
                        ++failures;
                    }
                    if (Vesk::HostInfo::lookupHost(QStringLiteral("127.0.0.1"), 0ul).addresses() != QList<QHostAddress>{s_loopback}) {
                        ++failures;
                    }
                    const QString name = QStringLiteral("t%1-%2.example").arg(t).arg(i);
                    Vesk::HostInfo::cacheLookup(fakeAnswer(name, QStringLiteral("192.0.2.1")));
                    // The result is not checked: the threads store 320 names in all while the size
                    // is set to between 50 and 57, so this one may already have been pushed out.
                    Vesk::HostInfo::lookupCachedHostInfoFor(name);
                    if (i % 10 == 0) {
                        // Threads without an event loop may ask too.
                        Vesk::HostInfo::prefetchHost(QStringLiteral("localhost"));
                        Vesk::HostInfo::setCacheSize(50 + t);
                        Vesk::HostInfo::setTTL(300);
                    }
                }
            });
        }

        Receiver receiver;
        for (int i = 0; i < rounds; ++i) {
            Vesk::HostInfo::lookupHost(QStringLiteral("localhost"), &receiver, SLOT(slotHostInfo(QHostInfo)));
            // Lets answers in while the other threads are still at work, so that delivery overlaps
            // with their calls.
            QCoreApplication::processEvents();
        }
        // Joined before the first check, since a failing check returns and destroying a
        // std::thread that was not joined ends the program.
        for (std::thread &thread : threads) {
            thread.join();
        }
        QCOMPARE(failures.load(), 0);
        // Each of the forty requests must be answered exactly once, whether it was served from the
        // cache or joined a running query.
        QTRY_COMPARE(receiver.answers.size(), rounds);
        for (const QHostInfo &info : qAsConst(receiver.answers)) {
            QVERIFY(info.addresses().contains(s_loopback));
        }
        QTRY_COMPARE(agent()->openQueryCount(), 0);
    }
};

VESK_TEST_MAIN(tst_HostInfo)

#include "tst_hostinfo.moc"
