#include "Settings/RemoteServerToken.h"

#include "Settings/SettingsKeys.h"

#include <QFile>
#include <QTimer>
#include <Storage/UserDefaults.h>
#include <qt6keychain/keychain.h>

namespace velto {
namespace {

const QString kService = QStringLiteral("velto");
const QString kKey = QStringLiteral("remote.token");
// Jobs have no parent: one under way when its owner goes finishes and deletes itself,
// its answer dropped with the connection to the owner.

} // namespace

RemoteServerToken::RemoteServerToken(platform::UserDefaults& defaults) : m_defaults(defaults) {
    m_token = m_defaults.value(SettingsKeys::remoteServerToken()).value_or(QJsonValue()).toString();
}

RemoteServerToken::~RemoteServerToken() = default;

void RemoteServerToken::load(bool trySecretService, std::function<void()> loaded) {
    // Nothing to read while no server is set: the secret service (which may ask the user
    // to unlock it) is not bothered, and a token given later goes there first.
    const bool serverSet = !m_defaults.value(SettingsKeys::remoteServerURL())
                                .value_or(QJsonValue())
                                .toString()
                                .isEmpty();
    if (!trySecretService || (!serverSet && m_token.isEmpty())) {
        if (trySecretService)
            m_storage = Storage::SecretService;
        QTimer::singleShot(0, this, [loaded = std::move(loaded)] {
            if (loaded)
                loaded();
        });
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setAutoDelete(true);
    job->setKey(kKey);
    connect(job, &QKeychain::Job::finished, this,
            [this, loaded = std::move(loaded)](QKeychain::Job* finished) {
                const auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
                if (read->error() == QKeychain::NoError) {
                    m_storage = Storage::SecretService;
                    m_token = read->textData();
                } else if (read->error() == QKeychain::EntryNotFound) {
                    // A token kept in the file while no secret service ran stays there.
                    m_storage = m_token.isEmpty() ? Storage::SecretService : Storage::SettingsFile;
                }
                if (loaded)
                    loaded();
            });
    job->start();
}

void RemoteServerToken::setToken(const QString& token, std::function<void(bool kept)> done) {
    m_token = token;
    if (m_storage == Storage::SettingsFile) {
        const bool kept = keepInSettingsFile(token);
        QTimer::singleShot(0, this, [kept, done = std::move(done)] {
            if (done)
                done(kept);
        });
        return;
    }
    QKeychain::Job* job = nullptr;
    if (token.isEmpty()) {
        auto* removal = new QKeychain::DeletePasswordJob(kService);
        removal->setKey(kKey);
        job = removal;
    } else {
        auto* write = new QKeychain::WritePasswordJob(kService);
        write->setKey(kKey);
        write->setTextData(token);
        job = write;
    }
    job->setAutoDelete(true);
    connect(job, &QKeychain::Job::finished, this,
            [this, token, done = std::move(done)](QKeychain::Job* finished) {
                bool kept = finished->error() == QKeychain::NoError ||
                            (token.isEmpty() && finished->error() == QKeychain::EntryNotFound);
                if (kept) {
                    m_defaults.removeValue(SettingsKeys::remoteServerToken());
                } else {
                    m_storage = Storage::SettingsFile;
                    kept = keepInSettingsFile(token);
                }
                if (done)
                    done(kept);
            });
    job->start();
}

bool RemoteServerToken::keepInSettingsFile(const QString& token) {
    const QString key = SettingsKeys::remoteServerToken();
    // Owner only before the secret goes in (a new file is made without it first); later
    // replacements of the file keep its mode.
    QFile file(m_defaults.filePath());
    if (!token.isEmpty() && !file.exists() && !m_defaults.setValue(key, QString()))
        return false;
    if (file.exists() && !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return false;
    const bool written =
        token.isEmpty() ? m_defaults.removeValue(key) : m_defaults.setValue(key, token);
    return written && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace velto
