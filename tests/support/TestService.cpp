#include "TestService.h"

#include "AppIdentity.h"
#include "TestConfig.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>

namespace padwright::test {

TestService::TestService() {
    m_process.start(QStringLiteral(PADWRIGHT_PYTHON),
                    {QStringLiteral(PADWRIGHT_TEST_SUPPORT "/service.py"), m_dir.path()});
    if (m_process.waitForReadyRead(10000))
        m_port = m_process.readLine().trimmed().toInt();
}

TestService::~TestService() {
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString TestService::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void TestService::answer(const QByteArray& body) {
    WriteAll(m_dir.filePath(QStringLiteral("answer")), body);
}

QList<QJsonObject> TestService::requests() const {
    QList<QJsonObject> list;
    for (const QByteArray& line : ReadAll(m_dir.filePath(QStringLiteral("requests.jsonl"))).split('\n'))
        if (!line.isEmpty())
            list << QJsonDocument::fromJson(line).object();
    return list;
}

QStringList TestService::hangups() const {
    QStringList lines;
    for (const QByteArray& line : ReadAll(m_dir.filePath(QStringLiteral("hangups"))).split('\n'))
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    return lines;
}

QList<QJsonObject> TestService::newRequests() {
    const QList<QJsonObject> all = requests();
    const QList<QJsonObject> fresh = all.mid(m_seen);
    m_seen = all.size();
    return fresh;
}

void TestService::startTest() {
    m_settings = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_settings->path().toUtf8());
    qputenv("PADWRIGHT_SERVICE_HOST", host().toUtf8());
    newRequests();
}

QStringList TestService::fields(const QJsonObject& request) {
    QStringList list;
    for (const QJsonValue& pair : request.value(QStringLiteral("fields")).toArray())
        list << pair[0].toString() + QLatin1Char('=') + pair[1].toString();
    return list;
}

void SetTestIdentity() {
    Identity().AppTitle = "QUARLEX - Padwright";
    Identity().AppProductName = "Padwright";
    Identity().AppVersion = "2.0";
}

int ClosedPort() {
    QTcpServer probe; // a port that was just free; nothing listens once the probe is gone
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace padwright::test
