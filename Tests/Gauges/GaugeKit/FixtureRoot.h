#pragma once

#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace velto::test {

/// A root folder in the sandbox that a gauge reads in place of "/": a test writes the
/// kernel's files into it (proc/stat, sys/class/drm/...), rewrites them between
/// readings and removes them to make a reading fail.
class FixtureRoot {
public:
    FixtureRoot() : m_path(makeTempFolder(QStringLiteral("root"))) {}

    const QString& path() const { return m_path; }
    /// The folder as a gauge source takes it.
    std::string folder() const { return m_path.toStdString(); }

    /// Writes @p text to @p file (such as "proc/stat") in place, making its folder.
    void write(const QString& file, std::string_view text) const {
        const QString path = m_path + QLatin1Char('/') + file;
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        out.write(text.data(), static_cast<qint64>(text.size()));
    }
    /// Removes @p file, so that reading it fails.
    void remove(const QString& file) const { QFile::remove(m_path + QLatin1Char('/') + file); }

private:
    QString m_path;
};

} // namespace velto::test
