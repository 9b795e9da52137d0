// keyrovia-companion as the browser runs it, and CompanionPageAddress asking
// it (or stand-ins) over the local socket.
#include "CompanionHost.h"
#include "ScriptedServer.h"
#include "TestKit.h"
#include "platform/pageaddress/CompanionPageAddress.h"
#include "platform/pageaddress/CompanionProtocol.h"
#include "platform/pageaddress/PageReply.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kr;
using namespace kr::companion;
using namespace kr::test;

namespace {

QByteArray pageJson(const QString& url, const QString& title)
{
    return QJsonDocument(QJsonObject{{"url", url}, {"title", title}}).toJson();
}

} // namespace

class CompanionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_runtime;
    QString socketDir() const { return m_runtime->path() + "/keyrovia"; }

private slots:
    void init()
    {
        m_runtime = std::make_unique<QTemporaryDir>();
        makePrivateFolder(m_runtime->path());
    }

    void hostAnswersTheLatestPage()
    {
        CompanionHost host(m_runtime->path());
        QVERIFY(host.waitForSocket());
        QCOMPARE(fileMode(socketDir()), 0700);
        QCOMPARE(fileMode(host.socket), 0600);
        CompanionPageAddress client(socketDir());
        QVERIFY(!client.request(1000)); // the browser has said nothing yet
        host.send(pageJson("http://www.first.com/", "First"));
        host.send("not json at all");
        host.send(QByteArray(int(kMaxFrameBytes) + 10, '{'));
        host.send(
            pageJson("https://bob:s3cret@www.site.com:8443/login?session=abc#code=123", "Secret title"));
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
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_RUNTIME_DIR", m_runtime->path());
            process.setProcessEnvironment(env);
            process.start(KEYROVIA_COMPANION, arguments);
            QVERIFY(process.waitForFinished(5000));
            QCOMPARE(process.exitCode(), 1);
            QVERIFY(!QFileInfo::exists(socketDir()) || QDir(socketDir()).isEmpty());
        }
    }

    // At the end of its input or on SIGTERM, the host ends cleanly and takes its socket.
    void exitsWhenTheBrowserGoes()
    {
        for (const bool terminate : {false, true}) {
            CompanionHost host(m_runtime->path());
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
        CompanionHost host(m_runtime->path());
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
};

QTEST_GUILESS_MAIN(CompanionTest)
#include "tst_companion.moc"
