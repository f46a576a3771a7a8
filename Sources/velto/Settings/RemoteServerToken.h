#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace velto {

namespace platform {
class UserDefaults;
}

/**
 * The bearer token of the remote hosts' Prometheus server, kept in the user's secret
 * service (through QtKeychain) where one answers, else in the settings file under
 * "remote.token", which is then made readable by its owner only (mode 0600).
 *
 * Until load() has heard from the secret service, the token is what the settings file
 * holds and storage() is SettingsFile. The token is held in memory for the widget,
 * which is handed it on every settings change. Main thread only.
 */
class RemoteServerToken : public QObject {
    Q_OBJECT
public:
    enum class Storage { SecretService, SettingsFile };

    explicit RemoteServerToken(platform::UserDefaults& defaults);
    ~RemoteServerToken() override;

    /// Asks the secret service for the token; @p loaded runs once it is known. With
    /// @p trySecretService false (smoke tests, tests), only the settings file counts and
    /// @p loaded runs on the next turn. While no server is set and the file holds no
    /// token, nothing is asked, but a token given later goes to the secret service first.
    void load(bool trySecretService, std::function<void()> loaded);

    const QString& token() const { return m_token; }
    Storage storage() const { return m_storage; }

    /// Keeps @p token (empty: none) where storage() says; @p done runs once it is kept,
    /// with false when it could not be. A secret service that fails to take it leaves
    /// it in the settings file instead.
    void setToken(const QString& token, std::function<void(bool kept)> done);

private:
    bool keepInSettingsFile(const QString& token);

    platform::UserDefaults& m_defaults;
    QString m_token;
    Storage m_storage = Storage::SettingsFile;
};

} // namespace velto
