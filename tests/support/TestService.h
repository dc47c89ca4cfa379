#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace padwright::test {

// The update and feedback service of the tests (support/service.py): plain HTTP on a free port of
// 127.0.0.1, started by the constructor and stopped by the destructor. It records each request
// and answers with the text set by answer().
class TestService {
public:
    TestService();
    ~TestService();

    bool running() const { return m_port > 0; }
    // "127.0.0.1:port", the value of PADWRIGHT_SERVICE_HOST that reaches it.
    QString host() const;
    void answer(const QByteArray& body);
    // The requests so far, oldest first: path, headers (lower-case names), body, fields.
    QList<QJsonObject> requests() const;
    // The connections that a misbehaving answer held until the client hung up, oldest first:
    // "endless", "trickle <bytes sent>" or "silent".
    QStringList hangups() const;
    // The requests since the last call, or since startTest().
    QList<QJsonObject> newRequests();
    // For the init() of a test: an empty folder for the program's settings (XDG_CONFIG_HOME), the
    // service as the host of the program's online requests, and the requests so far counted as seen.
    void startTest();
    // This test's settings folder.
    QString settingsFolder() const { return m_settings->path(); }
    // The fields of a request as "name=value" texts, in order.
    static QStringList fields(const QJsonObject& request);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    std::unique_ptr<QTemporaryDir> m_settings;
    qsizetype m_seen = 0;
};

// The program as the online tests present it to the service: "QUARLEX - Padwright", version 2.0.
void SetTestIdentity();

// A port of 127.0.0.1 where nothing listens.
int ClosedPort();

} // namespace padwright::test
