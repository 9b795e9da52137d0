// keyrovia-companion as the browser runs it, and CompanionPageAddress asking
// it (or impostors) over the local socket.
#include "ScriptedServer.h"
#include "platform/pageaddress/CompanionPageAddress.h"
#include "platform/pageaddress/CompanionProtocol.h"
#include "platform/pageaddress/PageReply.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using namespace kr;
using namespace kr::companion;
using namespace kr::test;

namespace {

QByteArray pageJson(const QString& url, const QString& title, bool titleOnly = false) {
    QJsonObject message{{"url", url}, {"title", title}};
    if (titleOnly) {
        message.insert("titleOnly", true);
    }
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

// The reply for a page whose address and title need no escaping.
QString plainReply(const QString& url, const QString& title) {
    return '"' + url + "\",\"" + title + '"';
}

const QString kNoAnswer = "(no answer)";

int modeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 07777);
}

void makePrivateFolder(const QString& path, QFileDevice::Permissions extra = {}) {
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner | extra);
}

bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 5000) {
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

// The host as a browser starts it: the origin as argument, frames on stdin.
struct Host {
    explicit Host(const QString& runtimeDir) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtimeDir);
        process.setProcessEnvironment(env);
        process.start(KEYROVIA_COMPANION,
                      {QString("chrome-extension://%1/").arg(kChromiumExtensionId)});
        process.waitForStarted();
        socket = runtimeDir + "/keyrovia/" + socketFileName(process.processId());
        waitFor([this] { return QFile::exists(socket); });
    }
    ~Host() {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    void send(const QByteArray& json) {
        process.write(encodeFrame(json));
        // Each wait writes one chunk; there is no event loop to do the rest.
        while (process.bytesToWrite() > 0 && process.waitForBytesWritten(5000)) {
        }
    }
    // The host's own answer, not what the client makes of it.
    QByteArray rawAnswer() const {
        QLocalSocket client;
        client.connectToServer(socket);
        client.waitForConnected(5000);
        client.write(kRequestLine);
        QByteArray answer;
        while (client.waitForReadyRead(5000)) {
            answer += client.readAll();
        }
        return answer + client.readAll();
    }
    QProcess process;
    QString socket;
};

// Messages travel into the host asynchronously; ask until it has them.
QString settledReply(CompanionPageAddress& client, const QString& expected) {
    QString reply;
    waitFor([&] { return (reply = client.request(1000).value_or(kNoAnswer)) == expected; });
    return reply;
}

} // namespace

class CompanionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_runtime;
    QString socketDir() const { return m_runtime->path() + "/keyrovia"; }

private slots:
    void init() {
        m_runtime = std::make_unique<QTemporaryDir>();
        makePrivateFolder(m_runtime->path());
    }

    void hostKeepsTheLatestPage() {
        Host host(m_runtime->path());
        QCOMPARE(modeOf(socketDir()), 0700);
        QCOMPARE(modeOf(host.socket), 0600);
        CompanionPageAddress client(socketDir());
        QVERIFY(!client.request(1000)); // the browser has said nothing yet

        host.send(pageJson("http://www.first.com/", "First"));
        host.send("not json at all");
        host.send("[\"http://a.com/\"]");
        host.send(QByteArray(int(kMaxFrameBytes) + 10, '{'));
        host.send(pageJson("http://bob:s3cret@www.site.com/login", QString(50000, u'T')));
        const QString expected =
            plainReply("http://www.site.com/login", QString(page::kMaxTitleChars, u'T'));
        QCOMPARE(settledReply(client, expected), expected);
        const QByteArray raw = host.rawAnswer();
        QVERIFY(raw.endsWith('\n') && !raw.contains("s3cret"));
        QVERIFY(raw.size() < 2 * page::kMaxTitleChars);

        // "No page" from the browser replaces the page.
        host.send(pageJson("", ""));
        QVERIFY(waitFor([&] { return !client.request(1000); }));

        // A folder that others may enter is not trusted.
        host.send(pageJson("http://a.com/", "A"));
        QCOMPARE(settledReply(client, plainReply("http://a.com/", "A")),
                 plainReply("http://a.com/", "A"));
        makePrivateFolder(socketDir(), QFileDevice::ExeOther);
        QVERIFY(!client.request(1000));
        QCOMPARE(host.process.readAllStandardOutput(), QByteArray()); // no stray output
    }

    void exitsWhenTheBrowserGoes_data() {
        QTest::addColumn<bool>("terminate");
        QTest::newRow("end of input") << false;
        QTest::newRow("SIGTERM") << true;
    }
    void exitsWhenTheBrowserGoes() {
        QFETCH(bool, terminate);
        Host host(m_runtime->path());
        QVERIFY(QFile::exists(host.socket));
        host.send(pageJson("http://a.com/", "A"));
        terminate ? host.process.terminate() : host.process.closeWriteChannel();
        QVERIFY(host.process.waitForFinished(5000));
        QCOMPARE(host.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.process.exitCode(), 0);
        QVERIFY(!QFile::exists(host.socket));
        QCOMPARE(host.process.readAllStandardOutput(), QByteArray());
    }

    // One host per browser profile: the browser that reported last answers.
    // Ages are whole milliseconds, so the reports are kept apart.
    void freshestHostWins() {
        Host one(m_runtime->path());
        Host two(m_runtime->path());
        CompanionPageAddress client(socketDir());
        one.send(pageJson("http://one.com/", "1"));
        QCOMPARE(settledReply(client, plainReply("http://one.com/", "1")),
                 plainReply("http://one.com/", "1"));
        QThread::msleep(30);
        two.send(pageJson("http://two.com/", "2"));
        QCOMPARE(settledReply(client, plainReply("http://two.com/", "2")),
                 plainReply("http://two.com/", "2"));
        // A page renaming itself in the other browser is no sign of the user.
        QThread::msleep(30);
        one.send(pageJson("http://one.com/", "1 (3 new)", true));
        QVERIFY(waitFor([&] { return one.rawAnswer().contains("3 new"); }));
        QCOMPARE(client.request().value_or(kNoAnswer), plainReply("http://two.com/", "2"));
        QThread::msleep(30);
        one.send(pageJson("http://one.com/again", "1"));
        QCOMPARE(settledReply(client, plainReply("http://one.com/again", "1")),
                 plainReply("http://one.com/again", "1"));
    }

    // No folder, no XDG_RUNTIME_DIR, or only a dead host's socket: no answer,
    // and no waiting. The next host clears the dead socket.
    void noLiveHostNoAnswer() {
        QVERIFY(!CompanionPageAddress(socketDir()).request(1000));
        QVERIFY(!CompanionPageAddress(QString()).request(1000));
        makePrivateFolder(socketDir());
        const QString dead = socketDir() + "/" + socketFileName(999999);
        { ScriptedServer gone({}, dead); }
        QVERIFY(QFile::exists(dead));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!CompanionPageAddress(socketDir()).request());
        qInfo("no live host: no answer after %lld ms", timer.elapsed());
        QVERIFY(timer.elapsed() < 6500);
        Host host(m_runtime->path());
        QVERIFY(QFile::exists(host.socket) && !QFile::exists(dead));
    }

    // Impostors at the socket. The first row shows that the stand-in does
    // get through when it answers properly.
    void impostorsAtTheSocket_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("expected");
        const QByteArray page = "{\"v\":1,\"state\":\"page\",\"url\":\"http://a.com/\","
                                "\"title\":\"A\",\"age_ms\":1}";
        QTest::newRow("proper answer") << page + '\n' << false << plainReply("http://a.com/", "A");
        QTest::newRow("silent") << QByteArray() << true << kNoAnswer;
        QTest::newRow("closes at once") << QByteArray() << false << kNoAnswer;
        QTest::newRow("garbage") << QByteArray("\x7f"
                                               "ELF\n")
                                 << false << kNoAnswer;
        QTest::newRow("other version") << QByteArray(page).replace("\"v\":1", "\"v\":2") + '\n'
                                       << false << kNoAnswer;
        QTest::newRow("cut before the line end") << page << false << kNoAnswer;
        QTest::newRow("endless line")
            << QByteArray(kMaxAnswerBytes + 10, 'x') << false << kNoAnswer;
    }
    void impostorsAtTheSocket() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, silent);
        QFETCH(QString, expected);
        makePrivateFolder(socketDir());
        ScriptedServer impostor(
            [&](const QByteArray&) { return silent ? std::nullopt : std::optional(answer); },
            socketDir() + "/" + socketFileName(4242));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(CompanionPageAddress(socketDir()).request().value_or(kNoAnswer), expected);
        if (silent) {
            qInfo("silent host: no answer after %lld ms", timer.elapsed());
        }
        QVERIFY(timer.elapsed() < 6500); // never beyond the 5 s time-out
        QCOMPARE(impostor.requests(), 1);
    }

    // A hung host beside a live one costs a short grace, not the time-out.
    void liveHostBesideAHungOne() {
        Host host(m_runtime->path());
        host.send(pageJson("http://a.com/", "A"));
        CompanionPageAddress client(socketDir());
        QCOMPARE(settledReply(client, plainReply("http://a.com/", "A")),
                 plainReply("http://a.com/", "A"));
        ScriptedServer hung([](const QByteArray&) { return std::optional<QByteArray>(); },
                            socketDir() + "/" + socketFileName(4242));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(client.request(5000).value_or(kNoAnswer), plainReply("http://a.com/", "A"));
        QVERIFY(timer.elapsed() < 5000);
    }

    void installsManifests() {
        QTemporaryDir home;
        QProcess tool;
        tool.setEnvironment({"HOME=" + home.path()});
        const QString origin = QString("chrome-extension://%1/").arg(kChromiumExtensionId);
        const QMap<QString, QString> expected = {
            {"/.config/chromium/NativeMessagingHosts", origin},
            {"/.config/google-chrome/NativeMessagingHosts", origin},
            {"/.mozilla/native-messaging-hosts", kFirefoxExtensionId}};
        const QString name = QString("/%1.json").arg(kHostName);
        for (const char* mode : {"--install", "--uninstall"}) {
            tool.start(KEYROVIA_COMPANION, {mode});
            QVERIFY(tool.waitForFinished(5000) && tool.exitCode() == 0);
            for (auto [folder, allowed] : expected.asKeyValueRange()) {
                QFile file(home.path() + folder + name);
                QCOMPARE(file.open(QIODevice::ReadOnly), mode == QByteArray("--install"));
                if (file.isOpen()) {
                    const QJsonDocument manifest = QJsonDocument::fromJson(file.readAll());
                    QCOMPARE(manifest["name"].toString(), QString(kHostName));
                    QCOMPARE(manifest["path"].toString(),
                             QFileInfo(KEYROVIA_COMPANION).canonicalFilePath());
                    const char* key = allowed == origin ? "allowed_origins" : "allowed_extensions";
                    QCOMPARE(manifest[key].toArray(), QJsonArray{allowed});
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(CompanionTest)
#include "tst_companion.moc"
