// Debian's Chromium, headless, with the extension and the companion host: the
// program's client reads the page that a tab shows. The DevTools endpoint only
// drives the browser here (opens tabs); the browser reaches nothing but
// 127.0.0.1.
#include "ScriptedServer.h"
#include "platform/pageaddress/CompanionPageAddress.h"
#include "platform/pageaddress/DevToolsPageAddress.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <signal.h>

using namespace kr;
using namespace kr::test;

namespace {

const QByteArray kPage =
    "<!doctype html><html><head><title>Keyrovia \"e2e\" login</title></head>"
    "<body><form><input name=user><input name=pass type=password></form></body></html>";

bool waitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// DevTools "open a tab" request: PUT /json/new?<address>.
bool openTab(quint16 devToolsPort, const QString& address) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), devToolsPort);
    if (!socket.waitForConnected(5000)) {
        return false;
    }
    socket.write("PUT /json/new?" + address.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                 QByteArray::number(devToolsPort) + "\r\nConnection: close\r\n\r\n");
    QByteArray response;
    while (!response.contains("\r\n\r\n") && socket.waitForReadyRead(10000)) {
        response += socket.readAll();
    }
    return response.startsWith("HTTP/1.1 200");
}

} // namespace

class BrowserEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void chromiumTellsThePage() {
        const QString chromium = QStandardPaths::findExecutable("chromium");
        if (chromium.isEmpty()) {
            QSKIP("chromium is not installed");
        }
        QTemporaryDir root;
        const QString home = root.path() + "/home";
        const QString runtime = root.path() + "/runtime";
        const QString profile = root.path() + "/profile";
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(runtime) && QDir().mkpath(profile));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);

        ScriptedServer web([](const QByteArray& request) -> std::optional<QByteArray> {
            if (request.startsWith("GET /login")) {
                return httpResponse("200 OK", kPage, "text/html; charset=utf-8");
            }
            return httpResponse("404 Not Found", "", "text/plain");
        });

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.remove("XDG_CONFIG_HOME");
        QProcess install;
        install.setProcessEnvironment(env);
        install.start(KEYROVIA_COMPANION, {"--install", "--user-data-dir", profile});
        QVERIFY(install.waitForFinished(10000));
        QCOMPARE(install.exitCode(), 0);

        QProcess browser;
        browser.setProcessEnvironment(env);
        browser.setStandardOutputFile(QProcess::nullDevice());
        browser.setStandardErrorFile(QProcess::nullDevice());
        browser.start(chromium,
                      {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                       "--no-first-run", "--disable-background-networking",
                       "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                       "--load-extension=" + QStringLiteral(KEYROVIA_EXTENSION_DIR) + "/chromium",
                       "--host-resolver-rules=MAP * 127.0.0.1", "--remote-debugging-port=0"});
        QVERIFY(browser.waitForStarted(10000));
        auto stopBrowser = qScopeGuard([&] {
            browser.terminate();
            if (!browser.waitForFinished(15000)) {
                browser.kill();
                browser.waitForFinished();
            }
        });

        // With port 0 Chromium picks one and writes it into the profile.
        quint16 devTools = 0;
        QVERIFY2(waitFor(
                     [&] {
                         QFile file(profile + "/DevToolsActivePort");
                         if (file.open(QIODevice::ReadOnly)) {
                             devTools = quint16(file.readLine().trimmed().toUInt());
                         }
                         return devTools != 0;
                     },
                     60000),
                 "Chromium did not start");

        CompanionPageAddress client(runtime + "/keyrovia");
        const QString address = QString("http://www.example.test:%1/login").arg(web.port());
        const QString expected = QString("\"%1\",\"Keyrovia \"\"e2e\"\" login\"").arg(address);
        QElapsedTimer sinceOpen;
        sinceOpen.start();
        QVERIFY(openTab(devTools, address));
        QVERIFY2(waitFor([&] { return client.request(1000) == expected; }, 60000),
                 "the companion did not report the page");
        qInfo("address known %lld ms after the tab was opened", sinceOpen.elapsed());
        // The opt-in source sees the same tab.
        QCOMPARE(DevToolsPageAddress(devTools).request(5000).value_or("(no answer)"), expected);

        // A host that dies is replaced: the extension reconnects, the new
        // host clears the dead one's socket and learns the page at once.
        const QDir sockets(runtime + "/keyrovia");
        const QStringList before = sockets.entryList({"companion-*.sock"}, QDir::System);
        QCOMPARE(before.size(), 1);
        const pid_t hostPid =
            pid_t(QString(before.first()).remove("companion-").remove(".sock").toInt());
        QVERIFY(hostPid > 0);
        QCOMPARE(::kill(hostPid, SIGKILL), 0);
        QVERIFY2(
            waitFor(
                [&] {
                    const QStringList now = sockets.entryList({"companion-*.sock"}, QDir::System);
                    return now.size() == 1 && now != before && client.request(1000) == expected;
                },
                30000),
            "no new host after the old one died");

        // Credentials typed into an address never reach the program, not
        // even while the page loads.
        const QString secret =
            QString("http://bob:s3cret@www.example.test:%1/login?again").arg(web.port());
        const QString again = QString("\"%1?again\",\"Keyrovia \"\"e2e\"\" login\"").arg(address);
        sinceOpen.restart();
        QVERIFY(openTab(devTools, secret));
        QString reply;
        bool leaked = false;
        waitFor(
            [&] {
                reply = client.request(1000).value_or(QString());
                leaked = leaked || reply.contains("s3cret");
                return reply == again;
            },
            30000);
        QCOMPARE(reply, again);
        QVERIFY(!leaked);
        qInfo("second tab known %lld ms after it was opened", sinceOpen.elapsed());

        // Browser closed: the host goes, with its socket, and nobody answers.
        stopBrowser.dismiss();
        browser.terminate();
        QVERIFY(browser.waitForFinished(30000));
        QVERIFY(waitFor(
            [&] {
                return QDir(runtime + "/keyrovia")
                    .entryList({"companion-*.sock"}, QDir::System)
                    .isEmpty();
            },
            10000));
        QVERIFY(!client.request(1000));
    }
};

QTEST_GUILESS_MAIN(BrowserEndToEndTest)
#include "tst_browser_e2e.moc"
