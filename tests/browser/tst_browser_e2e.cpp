// Debian's Chromium, headless, with the extension and the companion host: the
// program's client reads the page that a tab shows. The DevTools endpoint only
// drives the browser here (opens tabs); the browser reaches nothing but
// 127.0.0.1.
#include "ChromiumSession.h"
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

} // namespace

class BrowserEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void chromiumTellsThePage() {
        if (ChromiumSession::executable().isEmpty()) {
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

        ChromiumSession chromium(home, runtime, profile);
        QVERIFY2(chromium.start(KEYROVIA_COMPANION, KEYROVIA_EXTENSION_DIR), "Chromium did not start");
        const quint16 devTools = chromium.devToolsPort();

        CompanionPageAddress client(runtime + "/keyrovia");
        const QString address = QString("http://www.example.test:%1/login").arg(web.port());
        const QString expected = QString("\"%1\",\"Keyrovia \"\"e2e\"\" login\"").arg(address);
        QElapsedTimer sinceOpen;
        sinceOpen.start();
        QVERIFY(chromium.openTab(address));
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
        QVERIFY(chromium.openTab(secret));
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
        QVERIFY(chromium.stop());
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
