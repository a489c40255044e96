/*
 * Tests SettingsManager reading and writing the config file that lives under a temporary home.
 * Each test writes raw bytes, or nothing, to Quillbox/config, builds a manager on that path and
 * checks the model's copyMode, saveMode, saveTime and saveCount. The defaults are 0, 3, 0 and 0.
 * The rows show that unreadable files, values of the wrong type or outside the choices, and paths
 * that are no small regular file all fall back to the defaults. A written file holds compact JSON
 * with the four keys and has mode 0600. The tests show writing through writeSettings and
 * writeSharedSettings, and show that neither destroying a manager nor emitting aboutToQuit leaves
 * a file.
 */
#include "store/SettingsManager.h"
#include "store/SettingsModel.h"
#include "tests/common/FileMode.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <sys/stat.h>

#include <optional>

class TestSettings : public QObject {
    Q_OBJECT

private:
    TempHome home_;

    QString configPath() const { return home_.dataHome() + QStringLiteral("/Quillbox/config"); }

    // The old file is always removed first, so nullopt means no file exists; a failed QVERIFY here
    // returns from this helper only, not from the calling test.
    void writeConfig(const std::optional<QByteArray>& bytes)
    {
        QFile::remove(configPath());
        if (!bytes) {
            return;
        }
        QFile file(configPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*bytes);
    }

    // Gives an empty object when the file cannot be opened or does not hold a JSON object.
    QJsonObject readConfig() const
    {
        QFile file(configPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private slots:
    // The config folder has to exist before writeConfig can create files in it.
    void initTestCase() { QDir().mkpath(home_.dataHome() + QStringLiteral("/Quillbox")); }

    void readsTheFile_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("file");
        QTest::addColumn<qint64>("copyMode");
        QTest::addColumn<qint64>("saveMode");
        QTest::addColumn<qint64>("saveTime");
        QTest::addColumn<qint64>("saveCount");

        using Bytes = std::optional<QByteArray>;
        QTest::newRow("no file") << Bytes() << 0ll << 3ll << 0ll << 0ll;
        QTest::newRow("empty file") << Bytes("") << 0ll << 3ll << 0ll << 0ll;
        QTest::newRow("not json") << Bytes("copyMode=1") << 0ll << 3ll << 0ll << 0ll;
        // Invalid UTF-8 inside a string makes the whole document unreadable, so even the valid
        // saveMode is lost.
        QTest::newRow("not utf-8")
            << Bytes("{\"saveMode\":1,\"note\":\"\xff\xfe\"}") << 0ll << 3ll << 0ll << 0ll;
        QTest::newRow("array at top") << Bytes("[1,2,3]") << 0ll << 3ll << 0ll << 0ll;
        // Each key is read on its own, so a single valid key overrides only its own default.
        QTest::newRow("only saveMode") << Bytes("{\"saveMode\":1}") << 0ll << 1ll << 0ll << 0ll;
        QTest::newRow("all four") << Bytes("{\"copyMode\":1,\"saveMode\":0,\"saveTime\":2,"
                                           "\"saveCount\":3}")
                                  << 1ll << 0ll << 2ll << 3ll;
        QTest::newRow("unknown keys ignored")
            << Bytes("{\"theme\":\"dark\",\"saveTime\":1}") << 0ll << 3ll << 1ll << 0ll;
        // Values the preferences never write read as defaults: any of them stopped recording.
        QTest::newRow("out of range reads as default")
            << Bytes("{\"copyMode\":7,\"saveMode\":-1,\"saveTime\":99,\"saveCount\":4}") << 0ll
            << 3ll << 0ll << 0ll;
        QTest::newRow("negative") << Bytes("{\"copyMode\":-1,\"saveMode\":0,\"saveTime\":-3}")
                                  << 0ll << 0ll << 0ll << 0ll;
        // Values are not cut down to 32 bits: 4294967297 would wrap to 1, a valid copyMode, yet it
        // reads as the default.
        QTest::newRow("beyond 32 bits")
            << Bytes("{\"saveMode\":1,\"saveCount\":2147483648,\"copyMode\":4294967297}") << 0ll
            << 1ll << 0ll << 0ll;
        // Numbers written as strings are not converted.
        QTest::newRow("a string") << Bytes("{\"saveMode\":\"0\",\"saveTime\":\"3\"}") << 0ll << 3ll
                                  << 0ll << 0ll;
        QTest::newRow("highest choices") << Bytes("{\"copyMode\":1,\"saveMode\":3,\"saveTime\":3,"
                                                  "\"saveCount\":3}")
                                         << 1ll << 3ll << 3ll << 3ll;
        // A double with no fraction is accepted, so 1.0 and 2e0 read as 1 and 2.
        QTest::newRow("whole-valued double reads as integer")
            << Bytes("{\"saveMode\":1.0,\"saveCount\":2e0}") << 0ll << 1ll << 0ll << 2ll;
        QTest::newRow("fraction keeps default")
            << Bytes("{\"saveMode\":1.5}") << 0ll << 3ll << 0ll << 0ll;
        QTest::newRow("text, bool, null, list keep defaults")
            << Bytes("{\"copyMode\":\"1\",\"saveMode\":true,\"saveTime\":null,\"saveCount\":[2]}")
            << 0ll << 3ll << 0ll << 0ll;
        // 1e30 lies beyond the 64-bit range and keeps the default rather than being clamped.
        QTest::newRow("beyond 64 bits keeps default")
            << Bytes("{\"saveCount\":1e30}") << 0ll << 3ll << 0ll << 0ll;
    }

    void readsTheFile()
    {
        QFETCH(std::optional<QByteArray>, file);
        QFETCH(qint64, copyMode);
        QFETCH(qint64, saveMode);
        QFETCH(qint64, saveTime);
        QFETCH(qint64, saveCount);
        writeConfig(file);

        const SettingsManager manager(configPath());
        QCOMPARE(manager.filePath(), configPath());
        QCOMPARE(manager.model().copyMode(), copyMode);
        QCOMPARE(manager.model().saveMode(), saveMode);
        QCOMPARE(manager.model().saveTime(), saveTime);
        QCOMPARE(manager.model().saveCount(), saveCount);
    }

    // One line names the keys that read as defaults; the values may be anything.
    void aValueOutsideTheChoicesIsLoggedOnce()
    {
        // copyMode is outside the choices and saveCount is text, so both are named on one line;
        // the valid saveMode is still read.
        writeConfig(QByteArray("{\"copyMode\":2,\"saveMode\":1,\"saveCount\":\"x\"}"));
        QTest::ignoreMessage(QtWarningMsg,
                             "settings file: copyMode, saveCount not one the preferences write; "
                             "default used");
        // Any other warning mentioning the settings file fails the test, so the single expected
        // line must be the only one.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("settings file")));
        const SettingsManager manager(configPath());
        QCOMPARE(manager.model().saveMode(), 1);
    }

    // A settings file that is a pipe, a device or huge is not waited on nor read to its end.
    void aFileThatIsNoSmallRegularFileReadsAsDefaults_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("device") << "device";
        QTest::newRow("a gigabyte") << "huge";
        QTest::newRow("folder") << "folder";
    }

    void aFileThatIsNoSmallRegularFileReadsAsDefaults()
    {
        QFETCH(QString, shape);
        writeConfig(std::nullopt);
        const QByteArray path = QFile::encodeName(configPath());
        if (shape == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (shape == QLatin1String("device")) {
            // A symbolic link to /dev/zero, a device that never ends.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), configPath()));
        } else if (shape == QLatin1String("huge")) {
            QFile file(configPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The start is valid JSON, so only the file's size can make the manager reject it.
            file.write("{\"saveMode\":1}");
            QVERIFY(file.resize(qint64(1) << 30)); // sparse: nothing on disk
        } else {
            QVERIFY(QDir().mkdir(configPath()));
        }
        {
            const SettingsManager manager(configPath());
            // Every shape must give the default model.
            QCOMPARE(manager.model(), SettingsModel());
        }
        if (shape == QLatin1String("folder")) {
            QVERIFY(QDir(configPath()).removeRecursively());
        } else {
            QVERIFY(QFile::remove(configPath()));
        }
    }

    void writesTheFourKeysCompactlyAndOwnerOnly()
    {
        writeConfig(QByteArray("{\"saveMode\":1,\"theme\":\"dark\"}"));
        // Owner read and write plus read for others, mode 0604; the written file must end up 0600
        // anyway.
        QFile::setPermissions(configPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther);
        SettingsManager manager(configPath());
        manager.model().setCopyMode(1);
        manager.model().setSaveCount(2);
        // The unknown "theme" key is dropped, saveMode 1 comes from the file and saveTime keeps
        // its default of 0.
        manager.writeSettings();

        QFile file(configPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.contains(' ') && !bytes.contains('\n'), bytes.constData());
        const QJsonObject written = QJsonDocument::fromJson(bytes).object();
        // QJsonObject returns its keys sorted, so this checks the exact set of four keys.
        QCOMPARE(written.keys(),
                 (QStringList{QStringLiteral("copyMode"), QStringLiteral("saveCount"),
                              QStringLiteral("saveMode"), QStringLiteral("saveTime")}));
        QCOMPARE(written.value(QStringLiteral("copyMode")).toInteger(), 1);
        QCOMPARE(written.value(QStringLiteral("saveMode")).toInteger(), 1);
        QCOMPARE(written.value(QStringLiteral("saveTime")).toInteger(), 0);
        QCOMPARE(written.value(QStringLiteral("saveCount")).toInteger(), 2);
        QCOMPARE(fileMode(configPath()), 0600);
        // Reading the written file back gives the same model.
        QCOMPARE(SettingsManager(configPath()).model(), manager.model());
    }

    void aChangeWithoutQuittingIsNotWritten()
    {
        writeConfig(QByteArray("{\"copyMode\":0}"));
        {
            SettingsManager manager(configPath());
            manager.model().setCopyMode(1);
        } // the process ends without quitting normally
        // Destroying a manager does not write its change.
        QCOMPARE(SettingsManager(configPath()).model().copyMode(), 0);
    }

    void sharedManagerWritesWhenTheQuitAsks()
    {
        writeConfig(std::nullopt);
        SettingsManager* shared = SettingsManager::sharedManager();
        QCOMPARE(SettingsManager::sharedManager(), shared);
        // The shared manager uses the same config path under the temporary home.
        QCOMPARE(shared->filePath(), configPath());
        QCOMPARE(shared->model(), SettingsModel());
        shared->model().setSaveMode(2);
        QVERIFY(!QFile::exists(configPath()));

        // The application's quit writes it (QuitSequence), nothing else does.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        // Emitting aboutToQuit by name leaves no file, so here the write comes only from the
        // explicit call that follows.
        QVERIFY(!QFile::exists(configPath()));
        SettingsManager::writeSharedSettings();
        QCOMPARE(readConfig().value(QStringLiteral("saveMode")).toInteger(), 2);
        // All four keys are written even though only saveMode changed.
        QCOMPARE(readConfig().size(), 4);
        QCOMPARE(fileMode(configPath()), 0600);
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
