#include "TestService.h"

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

QStringList TestService::fields(const QJsonObject& request) {
    QStringList list;
    for (const QJsonValue& pair : request.value(QStringLiteral("fields")).toArray())
        list << pair[0].toString() + QLatin1Char('=') + pair[1].toString();
    return list;
}

int ClosedPort() {
    QTcpServer probe; // a port that was just free; nothing listens once the probe is gone
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace padwright::test
