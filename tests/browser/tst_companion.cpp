// keyrovia-companion as the browser runs it: the page it hands to the
// program's client (CompanionPageAddress, also against stand-ins), and the
// toolbar buttons it finds in registry files written by the real layer, with
// the programs it starts (a recording stand-in) or refuses to start.
#include "ButtonKeys.h"
#include "ScriptedServer.h"
#include "TestKit.h"
#include "platform/pageaddress/CompanionPageAddress.h"
#include "platform/pageaddress/CompanionProtocol.h"
#include "platform/registry/SqliteRegistry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace kr;
using namespace kr::companion;
using namespace kr::test;

namespace {

const QString kOrigin = QStringLiteral("chrome-extension://%1/").arg(kChromiumExtensionId);

QString guid(int n)
{
    return QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(n, 8, 10, QLatin1Char('0'));
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The host as a browser starts it (our extension's origin as its argument
// unless told otherwise): frames on its standard input, replies read back.
struct Host {
    Host(const QString& runtimeDir, const QString& configHome, const QStringList& arguments = {kOrigin})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtimeDir);
        environment.insert("XDG_CONFIG_HOME", configHome);
        environment.insert("RECORDER_WAIT_MS", "1500");
        process.setProcessEnvironment(environment);
        process.start(KEYROVIA_COMPANION, arguments);
        process.waitForStarted();
        socket = runtimeDir + "/keyrovia/" + socketFileName(process.processId());
    }
    ~Host()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished();
    }
    bool waitForSocket()
    {
        return QTest::qWaitFor([this] { return QFile::exists(socket); }, 5000);
    }
    void send(const QByteArray& message)
    {
        process.write(encodeFrame(message));
        // Each wait writes one chunk; there is no event loop to do the rest.
        while (process.bytesToWrite() > 0 && process.waitForBytesWritten(5000)) {
        }
    }
    // The next reply, or an empty object when none comes in time.
    QJsonObject next()
    {
        QElapsedTimer timer;
        timer.start();
        while (replies.empty() && timer.elapsed() < 5000) {
            process.waitForReadyRead(100);
            decoder.feed(process.readAllStandardOutput());
            replies = decoder.takeFrames();
        }
        if (replies.empty())
            return {};
        const QByteArray frame = replies.front();
        replies.erase(replies.begin());
        return QJsonDocument::fromJson(frame).object();
    }
    QJsonObject ask(const QByteArray& message)
    {
        send(message);
        return next();
    }
    QStringList buttonKeys()
    {
        QStringList keys;
        for (const QJsonValue& button : ask(R"({"type":"buttons"})").value("buttons").toArray())
            keys << button.toObject().value("key").toString();
        return keys;
    }
    QJsonObject launch(const QString& key) { return ask(json({{"type", "launch"}, {"key", key}})); }

    QProcess process;
    QString socket;
    FrameDecoder decoder;
    std::vector<QByteArray> replies;
};

} // namespace

class CompanionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_runtime;
    QString m_config;
    QString m_program; // a folder with blanks and quotes, as program folders may have
    QString socketDir() const { return m_runtime + "/keyrovia"; }
    std::unique_ptr<SqliteRegistry> registry() const
    {
        return std::make_unique<SqliteRegistry>(m_config + "/keyrovia");
    }
    // The recorder's notes: one block per start, from "args=".
    QByteArray record() const { return fileBytes(m_program + "/record"); }
    int starts() const { return int(record().count("args=")); }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_runtime = m_root->filePath("runtime");
        m_config = m_root->filePath("config");
        m_program = m_root->filePath("Mes programmes/Key \"rovia\"");
        QVERIFY(makePrivateFolder(m_runtime) && QDir().mkpath(m_config) && QDir().mkpath(m_program));
        QVERIFY(copyExecutable(KEYROVIA_RECORDER, m_program + "/Keyrovia"));
        QVERIFY(QFile::copy(KEYROVIA_ICON, m_program + "/ICON.ico"));
    }

    void hostAnswersTheLatestPage()
    {
        Host host(m_runtime, m_config);
        QVERIFY(host.waitForSocket());
        QCOMPARE(fileMode(socketDir()), 0700);
        QCOMPARE(fileMode(host.socket), 0600);
        CompanionPageAddress client(socketDir());
        QVERIFY(!client.request(1000)); // the browser has said nothing yet
        host.send(json({{"url", "http://www.first.com/"}, {"title", "First"}}));
        host.send("not json at all");
        host.send(QByteArray(int(kMaxFrameBytes) + 10, '{'));
        host.send(json({{"url", "https://bob:s3cret@www.site.com:8443/login?session=abc#code=123"},
                        {"title", "Secret title"}}));
        // Scheme and host only: no path, query, fragment, credentials or title.
        QTRY_COMPARE(client.request(1000).value_or(""), "\"https://www.site.com:8443/\",\"\"");
        // A folder that others may enter is not trusted.
        makePrivateFolder(socketDir(), QFileDevice::ExeOther);
        QVERIFY(!client.request(1000));
        QCOMPARE(host.process.readAllStandardOutput(), QByteArray()); // no stray output
    }

    // Started for another extension, or by hand: no socket, nothing read.
    void refusesAnotherCaller()
    {
        for (const QStringList& arguments :
             {QStringList{"chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/"},
              QStringList{"/x/manifest.json", "other@example"}, QStringList{}}) {
            Host host(m_runtime, m_config, arguments);
            QVERIFY(host.process.waitForFinished(5000));
            QCOMPARE(host.process.exitCode(), 1);
            QVERIFY(!QFileInfo::exists(socketDir()) || QDir(socketDir()).isEmpty());
        }
    }

    // At the end of its input or on SIGTERM, the host ends cleanly and takes its socket.
    void exitsWhenTheBrowserGoes()
    {
        for (const bool terminate : {false, true}) {
            Host host(m_runtime, m_config);
            QVERIFY(host.waitForSocket());
            terminate ? host.process.terminate() : host.process.closeWriteChannel();
            QVERIFY(host.process.waitForFinished(5000));
            QCOMPARE(host.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(host.process.exitCode(), 0);
            QVERIFY(!QFile::exists(host.socket));
        }
    }

    // No folder, no runtime folder, or only a dead host's socket: no answer,
    // and no waiting. The next host clears the dead socket.
    void noLiveHostNoAnswer()
    {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!CompanionPageAddress(socketDir()).request());
        QVERIFY(!CompanionPageAddress(QString()).request());
        makePrivateFolder(socketDir());
        const QString dead = socketDir() + "/" + socketFileName(999999);
        {
            ScriptedServer gone({}, dead);
        }
        QVERIFY(QFile::exists(dead));
        QVERIFY(!CompanionPageAddress(socketDir()).request());
        QVERIFY(timer.elapsed() < 1000);
        Host host(m_runtime, m_config);
        QVERIFY(host.waitForSocket());
        QVERIFY(!QFile::exists(dead));
    }

    // Stand-ins at the sockets, one per answer line (null: silent). The
    // client trusts none of them, and the freshest speaks for the browser.
    void standInHosts_data()
    {
        QTest::addColumn<QByteArrayList>("answers");
        QTest::addColumn<QString>("expected"); // empty: no answer
        const QByteArray page = R"({"v":1,"state":"page","url":"http://u:pw@a.com/inbox?token=t0k3n",)"
                                R"("title":"A","age_ms":5})";
        const QByteArray older = QByteArray(page).replace("u:pw@a", "b").replace(":5}", ":50}");
        const QString a = R"("http://a.com/","")";
        QTest::newRow("a host handing out more") << QByteArrayList{page} << a; // only scheme and host kept
        QTest::newRow("silent") << QByteArrayList{QByteArray()} << "";
        QTest::newRow("garbage") << QByteArrayList{"<html>"} << "";
        QTest::newRow("oversize answer")
            << QByteArrayList{QByteArray(page).replace("\"A\"", '"' + QByteArray(kMaxAnswerBytes, 'A') + '"')}
            << "";
        QTest::newRow("freshest, beside a hung one") << QByteArrayList{older, page, {}} << a;
        QTest::newRow("freshest shows no page")
            << QByteArrayList{older, R"({"v":1,"state":"none","age_ms":5})"} << "";
    }
    void standInHosts()
    {
        QFETCH(QByteArrayList, answers);
        QFETCH(QString, expected);
        makePrivateFolder(socketDir());
        std::vector<std::unique_ptr<ScriptedServer>> hosts;
        for (const QByteArray& answer : answers)
            hosts.push_back(std::make_unique<ScriptedServer>(
                [answer](const QByteArray&) {
                    return answer.isNull() ? std::nullopt : std::optional(answer + '\n');
                },
                socketDir() + "/" + socketFileName(4242 + qsizetype(hosts.size()))));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(CompanionPageAddress(socketDir()).request().value_or(""), expected);
        // Never beyond the 5 s time-out; an answer comes after a short grace.
        QVERIFY(timer.elapsed() < (expected.isEmpty() ? 6000 : 2000));
        for (const auto& host : hosts)
            QCOMPARE(host->requests(), 1);
    }

    // The reply carries the title and a picture the browser can show; a
    // missing, huge or false icon leaves the button without one.
    void buttonTitleAndIcon()
    {
        Host host(m_runtime, m_config);
        const std::pair<const char*, QByteArray> icons[] = {
            {"ICON.ico", {}}, // the delivered one, the only one shown
            {"nothing.ico", {}},
            {"huge.ico", QByteArray(2 * 1024 * 1024, '\x7f')},
            {"giant.ico",
             QByteArray::fromHex("000001000100ffff000001002000ffffff0f16000000")}}; // claims a giant
        for (const auto& [name, contents] : icons) {
            const QString file = m_program + '/' + name;
            QVERIFY(contents.isEmpty() || writeFile(file, contents));
            QVERIFY(writeButtonKey(*registry(), guid(7), buttonValues(m_program + "/Keyrovia", file)));
            const QJsonArray buttons = host.ask(R"({"type":"buttons"})").value("buttons").toArray();
            QCOMPARE(buttons.size(), 1);
            const QJsonObject button = buttons.at(0).toObject();
            QCOMPARE(button.value("title").toString(), QString("Keyrovia"));
            QCOMPARE(button.contains("icon"), name == QLatin1String("ICON.ico"));
            if (!button.contains("icon"))
                continue;
            QCOMPARE(button.value("icon").toObject().value("size").toInt(), 32);
            const QByteArray rgba =
                QByteArray::fromBase64(button.value("icon").toObject().value("rgba").toString().toLatin1());
            QCOMPARE(rgba.size(), 32 * 32 * 4);
            int opaque = 0;
            for (qsizetype i = 3; i < rgba.size(); i += 4)
                opaque += uchar(rgba[i]) == 255;
            QVERIFY2(opaque > 100, "the picture is empty");
        }
    }

    // A key makes a button when its class is the run-a-program one (in any
    // letter case) and its "Exec" names an executable file. Only a button of
    // the layer as it is now starts, with nothing of the message but its key,
    // at most once a second, detached from the browser.
    void whatStartsAndHow()
    {
        const QString exe = m_program + "/Keyrovia";
        const struct {
            QString exec;
            QString clsid;
        } keys[] = {
            {exe, kRunProgram},
            {exe, kRunProgram.toUpper()},
            {'"' + exe + '"', kRunProgram},
            {exe, "{00000000-0000-0000-0000-000000000000}"},
            {m_program + "/ICON.ico", kRunProgram}, // not executable
            {"Keyrovia", kRunProgram},              // relative
        };
        const QString icon = m_program + "/ICON.ico";
        for (int i = 0; i < int(std::size(keys)); ++i)
            QVERIFY(writeButtonKey(*registry(), guid(i), buttonValues(keys[i].exec, icon, keys[i].clsid)));
        auto host = std::make_unique<Host>(m_runtime, m_config);
        QCOMPARE(host->buttonKeys(), (QStringList{guid(0), guid(1), guid(2)}));
        for (int i = 3; i < int(std::size(keys)); ++i)
            QCOMPARE(host->launch(guid(i)).value("reason").toString(), QString("no such button"));
        QCOMPARE(host->launch(QString()).value("started").toBool(), false);
        const QString touched = m_root->filePath("touched");
        host->send(json({{"type", "run"}, {"program", "/bin/touch"}, {"args", QJsonArray{touched}}}));
        host->send(R"({"type":"launch","key":{"$ne":1}})");
        QCOMPARE(host->next().value("started").toBool(), false);
        QVERIFY(deleteButtonKey(*registry(), guid(1)));
        QCOMPARE(host->buttonKeys(), (QStringList{guid(0), guid(2)})); // afresh, no restart
        QCOMPARE(host->launch(guid(1)).value("reason").toString(), QString("no such button"));
        QCOMPARE(starts(), 0);

        // Clicks as fast as they come, the first with more than a key: one start a second.
        const qint64 hostPid = host->process.processId();
        QElapsedTimer timer;
        timer.start();
        int started = host->ask(json({{"type", "launch"},
                                      {"key", guid(2).toLower()},
                                      {"exec", "/bin/touch"},
                                      {"args", QJsonArray{"-h", touched}}}))
                          .value("started")
                          .toBool();
        QCOMPARE(started, 1);
        while (started < 2 && timer.elapsed() < 10000)
            started += host->launch(guid(0)).value("started").toBool();
        QCOMPARE(started, 2);
        QVERIFY(timer.elapsed() >= 1000); // not before a second has passed

        // A damaged or missing layer has no buttons, and the host goes on.
        const QString file = m_config + "/keyrovia/HKEY_CURRENT_USER.sqlite";
        QVERIFY(writeFile(file, QByteArray(8192, '\xee')));
        QCOMPARE(host->buttonKeys(), QStringList{});
        QVERIFY(QFile::remove(file));
        QCOMPARE(host->buttonKeys(), QStringList{});
        QCOMPARE(host->process.state(), QProcess::Running);

        // The program runs with nothing of the browser's: no arguments, its
        // own folder, its own session, /dev/null for its output, the default
        // signal handling, and it outlives the host.
        host.reset();
        QTRY_COMPARE_WITH_TIMEOUT(int(record().count("alive\n")), started, 5000);
        QCOMPARE(starts(), started);
        const QByteArray asStarted = "args=0\ncwd=" + QFile::encodeName(QDir(m_program).canonicalPath()) +
                                     "\nfd0=/dev/null\nfd1=/dev/null\nfd2=/dev/null\n"
                                     "extra_fds=0\nblocked=0\nignored=0\nsid=";
        QVERIFY2(record().startsWith(asStarted), record().constData());
        const QList<QByteArray> ids = record().mid(asStarted.size()).replace("ppid=", "").split('\n');
        QVERIFY(ids.value(0).toLongLong() != ::getsid(0) && ids.value(1).toLongLong() != hostPid);
        QVERIFY(!QFile::exists(touched));
    }
};

QTEST_GUILESS_MAIN(CompanionTest)
#include "tst_companion.moc"
