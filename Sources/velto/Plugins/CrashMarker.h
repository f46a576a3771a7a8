#pragma once

#include <QString>
#include <optional>

namespace velto {

/**
 * A small file that says which third-party bundle velto is running code of
 * right now. It is written before velto enters the bundle's code and removed
 * when the call returns, so a marker found at start-up names the bundle that
 * stopped the previous run. Entries nest: only the outermost one writes and
 * removes the file. With an empty path nothing is ever written.
 */
class CrashMarker {
public:
    struct Entry {
        QString bundlePath;
        QString uniqueIdentifier;
    };

    explicit CrashMarker(QString path) : m_path(std::move(path)) {}
    CrashMarker(const CrashMarker&) = delete;
    CrashMarker& operator=(const CrashMarker&) = delete;

    const QString& path() const { return m_path; }

    void enter(const Entry& entry);
    void leave();

    /// The marker that an earlier run left behind, if any; the file is removed.
    std::optional<Entry> takeLeftover();

    /// enter() for the life of the scope.
    class Scope {
    public:
        Scope(CrashMarker* marker, const Entry& entry) : m_marker(marker) {
            if (m_marker)
                m_marker->enter(entry);
        }
        ~Scope() {
            if (m_marker)
                m_marker->leave();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CrashMarker* m_marker;
    };

private:
    QString m_path;
    int m_depth = 0;
};

} // namespace velto
