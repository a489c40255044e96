// The history's connection and queue: the write-ahead log is folded back into the file off the
// main thread, also when the main thread runs a statement itself on an idle queue.
#include "core/MainQueue.h"
#include "resources/Resources.h"
#include "store/HistoryDatabase.h"
#include "store/HistoryStatements.h"
#include "tests/common/TestMain.h"
#include "tests/store/StoreFixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace {

// A file system for SQLite that passes everything to the default one and notes which threads
// write a database file itself: in write-ahead-log mode only a checkpoint does.
struct WriteWatch {
    static inline sqlite3_vfs* real = nullptr;
    static inline sqlite3_vfs shim{};
    static inline std::atomic<bool> watching{false};
    static inline std::atomic<int> onMain{0};
    static inline std::atomic<int> offMain{0};

    struct File {
        sqlite3_file base; // first: SQLite sees this struct as its sqlite3_file
        sqlite3_file* inner;
        bool databaseFile;
    };

    static sqlite3_file* inner(sqlite3_file* file) { return reinterpret_cast<File*>(file)->inner; }

    static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
    {
        if (watching && reinterpret_cast<File*>(file)->databaseFile) {
            ++(MainQueue::isMainThread() ? onMain : offMain);
        }
        return inner(file)->pMethods->xWrite(inner(file), data, amount, offset);
    }

    static int close(sqlite3_file* file)
    {
        sqlite3_file* wrapped = inner(file);
        const int result = wrapped->pMethods ? wrapped->pMethods->xClose(wrapped) : SQLITE_OK;
        sqlite3_free(wrapped);
        return result;
    }

    static inline sqlite3_io_methods methods{};

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                    int* outFlags)
    {
        auto* own = reinterpret_cast<File*>(file);
        own->inner = static_cast<sqlite3_file*>(sqlite3_malloc(real->szOsFile));
        std::memset(own->inner, 0, std::size_t(real->szOsFile));
        own->databaseFile = (flags & SQLITE_OPEN_MAIN_DB) != 0;
        const int result = real->xOpen(real, name, own->inner, flags, outFlags);
        if (!own->inner->pMethods) {
            sqlite3_free(own->inner);
            own->base.pMethods = nullptr;
            return result;
        }
        // Each method of the file is the real one's, bar the two above.
        methods = *own->inner->pMethods;
        methods.xWrite = &write;
        methods.xClose = &close;
        methods.xRead = [](sqlite3_file* f, void* d, int n, sqlite3_int64 o) {
            return inner(f)->pMethods->xRead(inner(f), d, n, o);
        };
        methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return inner(f)->pMethods->xTruncate(inner(f), size);
        };
        methods.xSync = [](sqlite3_file* f, int flags) {
            return inner(f)->pMethods->xSync(inner(f), flags);
        };
        methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return inner(f)->pMethods->xFileSize(inner(f), size);
        };
        methods.xLock = [](sqlite3_file* f, int lock) {
            return inner(f)->pMethods->xLock(inner(f), lock);
        };
        methods.xUnlock = [](sqlite3_file* f, int lock) {
            return inner(f)->pMethods->xUnlock(inner(f), lock);
        };
        methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return inner(f)->pMethods->xCheckReservedLock(inner(f), out);
        };
        methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return inner(f)->pMethods->xFileControl(inner(f), op, arg);
        };
        methods.xSectorSize = [](sqlite3_file* f) {
            return inner(f)->pMethods->xSectorSize(inner(f));
        };
        methods.xDeviceCharacteristics = [](sqlite3_file* f) {
            return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
        };
        methods.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return inner(f)->pMethods->xShmMap(inner(f), page, size, extend, out);
        };
        methods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
        };
        methods.xShmBarrier = [](sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); };
        methods.xShmUnmap = [](sqlite3_file* f, int remove) {
            return inner(f)->pMethods->xShmUnmap(inner(f), remove);
        };
        methods.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
            return inner(f)->pMethods->xFetch(inner(f), o, n, out);
        };
        methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
            return inner(f)->pMethods->xUnfetch(inner(f), o, p);
        };
        own->base.pMethods = &methods;
        return result;
    }

    // Becomes the default file system of the process.
    static void install()
    {
        real = sqlite3_vfs_find(nullptr);
        shim = *real;
        shim.zName = "writewatch";
        shim.szOsFile = int(sizeof(File));
        shim.xOpen = &open;
        sqlite3_vfs_register(&shim, 1);
    }
};

} // namespace

class TestHistoryDatabase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { WriteWatch::install(); }

    // A commit of several megabytes, run by the main thread itself on the idle queue, leaves
    // the fold of the log to another thread; the fold still comes.
    void theMainThreadNeverFoldsTheLog_data()
    {
        QTest::addColumn<int>("commits");
        QTest::newRow("one large commit") << 1;
        QTest::newRow("commits past the log's bound") << 3;
    }

    void theMainThreadNeverFoldsTheLog()
    {
        QFETCH(int, commits);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("db.sqlite3"));
        QVERIFY(QFile::copy(Resources::templateDatabasePath(), path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        std::shared_ptr<HistoryDatabase> database = HistoryDatabase::open(path);
        QVERIFY(database);

        WriteWatch::onMain = 0;
        WriteWatch::offMain = 0;
        WriteWatch::watching = true;
        // Each is well past the log length at which the writer folds it (1000 pages of 4 KiB).
        const QString large(6 * 1024 * 1024 / commits, u'x');
        for (int i = 0; i < commits; ++i) {
            const ContentPtr content = makeText(large + QString::number(i), 1000 + i);
            bool inserted = false;
            database->sync(
                [&](HistoryStatements& statements) { inserted = statements.insert(*content); });
            QVERIFY(inserted);
        }
        QVERIFY(MainQueue::isMainThread());
        QTRY_VERIFY(WriteWatch::offMain > 0);
        database->close();
        WriteWatch::watching = false;
        QCOMPARE(WriteWatch::onMain.load(), 0);
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestHistoryDatabase)
#include "tst_historydatabase.moc"
