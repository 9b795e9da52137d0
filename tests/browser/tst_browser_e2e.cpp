// Debian's Chromium, headless, with the extension and the companion host: the
// program's client reads the page that a tab shows. The browser reaches
// nothing but 127.0.0.1.
#include "ChromiumSession.h"
#include "ScriptedServer.h"
#include "TestKit.h"
#include "platform/pageaddress/CompanionPageAddress.h"
#include "platform/pageaddress/DevToolsPageAddress.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

using namespace kr;
using namespace kr::test;

class BrowserEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void chromiumTellsThePage()
    {
        if (ChromiumSession::executable().isEmpty())
            QSKIP("chromium is not installed");
        QTemporaryDir root;
        const QString home = root.path() + "/home";
        const QString runtime = root.path() + "/runtime";
        const QString profile = root.path() + "/profile";
        QVERIFY(QDir().mkpath(home) && makePrivateFolder(runtime) && QDir().mkpath(profile));
        ScriptedServer web([](const QByteArray& request) {
            return request.startsWith("GET /login")
                       ? httpResponse("200 OK", "<title>Keyrovia \"e2e\" login</title><form>",
                                      "text/html; charset=utf-8")
                       : httpResponse("404 Not Found", "", "text/plain");
        });
        ChromiumSession chromium(home, runtime, profile);
        QVERIFY2(chromium.start(KEYROVIA_COMPANION, KEYROVIA_EXTENSION_DIR), "Chromium did not start");

        CompanionPageAddress client(runtime + "/keyrovia");
        bool leaked = false;
        const auto reply = [&] {
            const QString seen = client.request(1000).value_or(QString());
            leaked = leaked || seen.contains("s3cret");
            return seen;
        };
        const QString address = QString("http://www.example.test:%1/login").arg(web.port());
        // Scheme and host only: the path and the title stay in the browser.
        const QString expected = QString("\"http://www.example.test:%1/\",\"\"").arg(web.port());
        QVERIFY(chromium.openTab(address));
        QTRY_COMPARE_WITH_TIMEOUT(reply(), expected, 60000);
        // The opt-in source reads the same tab.
        QCOMPARE(DevToolsPageAddress(chromium.devToolsPort()).request(5000).value_or(""), expected);

        // A host that dies is replaced: the extension reconnects, the new
        // host clears the dead one's socket and learns the page at once.
        const auto sockets = [&] {
            return QDir(runtime + "/keyrovia").entryList({"companion-*.sock"}, QDir::System);
        };
        const QStringList before = sockets();
        QCOMPARE(before.size(), 1);
        const int hostPid = QString(before[0]).remove("companion-").remove(".sock").toInt();
        QVERIFY(hostPid > 0);
        QCOMPARE(::kill(hostPid, SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(sockets().size() == 1 && sockets() != before, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(reply(), expected, 30000);

        // Credentials typed into an address never reach the program, not
        // even while the page loads.
        QVERIFY(
            chromium.openTab(QString("http://bob:s3cret@www.example.test:%1/login?again").arg(web.port())));
        QTRY_COMPARE_WITH_TIMEOUT(reply(), expected, 30000);
        QVERIFY(!leaked);

        // Browser closed: the host goes, with its socket, and nobody answers.
        QVERIFY(chromium.stop());
        QTRY_VERIFY_WITH_TIMEOUT(sockets().isEmpty(), 10000);
        QVERIFY(!client.request(1000));
    }
};

QTEST_GUILESS_MAIN(BrowserEndToEndTest)
#include "tst_browser_e2e.moc"
