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

#include <optional>

class TestSettings : public QObject {
    Q_OBJECT

private:
    TempHome home_;

    QString configPath() const { return home_.dataHome() + QStringLiteral("/Quillbox/config"); }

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

    QJsonObject readConfig() const
    {
        QFile file(configPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private slots:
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
        QTest::newRow("not utf-8")
            << Bytes("{\"saveMode\":1,\"note\":\"\xff\xfe\"}") << 0ll << 3ll << 0ll << 0ll;
        QTest::newRow("array at top") << Bytes("[1,2,3]") << 0ll << 3ll << 0ll << 0ll;
        QTest::newRow("only saveMode") << Bytes("{\"saveMode\":1}") << 0ll << 1ll << 0ll << 0ll;
        QTest::newRow("all four") << Bytes("{\"copyMode\":1,\"saveMode\":0,\"saveTime\":2,"
                                           "\"saveCount\":3}")
                                  << 1ll << 0ll << 2ll << 3ll;
        QTest::newRow("unknown keys ignored")
            << Bytes("{\"theme\":\"dark\",\"saveTime\":1}") << 0ll << 3ll << 1ll << 0ll;
        QTest::newRow("out of range kept")
            << Bytes("{\"copyMode\":7,\"saveMode\":-1,\"saveTime\":99,\"saveCount\":4}") << 7ll
            << -1ll << 99ll << 4ll;
        QTest::newRow("whole-valued double reads as integer")
            << Bytes("{\"saveMode\":1.0,\"saveCount\":2e0}") << 0ll << 1ll << 0ll << 2ll;
        QTest::newRow("fraction keeps default")
            << Bytes("{\"saveMode\":1.5}") << 0ll << 3ll << 0ll << 0ll;
        QTest::newRow("text, bool, null, list keep defaults")
            << Bytes("{\"copyMode\":\"1\",\"saveMode\":true,\"saveTime\":null,\"saveCount\":[2]}")
            << 0ll << 3ll << 0ll << 0ll;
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

    void writesTheFourKeysCompactlyAndOwnerOnly()
    {
        writeConfig(QByteArray("{\"saveMode\":1,\"theme\":\"dark\"}"));
        QFile::setPermissions(configPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther);
        SettingsManager manager(configPath());
        manager.model().setCopyMode(1);
        manager.model().setSaveCount(9);
        manager.writeSettings();

        QFile file(configPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.contains(' ') && !bytes.contains('\n'), bytes.constData());
        const QJsonObject written = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(written.keys(),
                 (QStringList{QStringLiteral("copyMode"), QStringLiteral("saveCount"),
                              QStringLiteral("saveMode"), QStringLiteral("saveTime")}));
        QCOMPARE(written.value(QStringLiteral("copyMode")).toInteger(), 1);
        QCOMPARE(written.value(QStringLiteral("saveMode")).toInteger(), 1);
        QCOMPARE(written.value(QStringLiteral("saveTime")).toInteger(), 0);
        QCOMPARE(written.value(QStringLiteral("saveCount")).toInteger(), 9);
        QCOMPARE(fileMode(configPath()), 0600);
        QCOMPARE(SettingsManager(configPath()).model(), manager.model());
    }

    void aChangeWithoutQuittingIsNotWritten()
    {
        writeConfig(QByteArray("{\"copyMode\":0}"));
        {
            SettingsManager manager(configPath());
            manager.model().setCopyMode(1);
        } // the process ends without quitting normally
        QCOMPARE(SettingsManager(configPath()).model().copyMode(), 0);
    }

    void sharedManagerWritesOnceWhenQuitting()
    {
        writeConfig(std::nullopt);
        SettingsManager* shared = SettingsManager::sharedManager();
        QCOMPARE(SettingsManager::sharedManager(), shared);
        QCOMPARE(shared->filePath(), configPath());
        QCOMPARE(shared->model(), SettingsModel());
        shared->model().setSaveMode(2);
        QVERIFY(!QFile::exists(configPath()));

        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        QCOMPARE(readConfig().value(QStringLiteral("saveMode")).toInteger(), 2);
        QCOMPARE(readConfig().size(), 4);
        QCOMPARE(fileMode(configPath()), 0600);
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
