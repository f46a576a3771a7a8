/*
 * Gives tests per-case locations and a fixed dark palette. Temp folders go under the sandbox path
 * read from VELTO_TEST_SANDBOX, and renders go under a folder fixed at build time.
 */
#include "Support/TestEnvironment.h"

#include <QColor>
#include <QDir>
#include <QTemporaryDir>
#include <atomic>

namespace velto::test {

QString sandboxRoot() {
    return qEnvironmentVariable("VELTO_TEST_SANDBOX");
}

QString renderPath(const QString& fileName) {
    const QString folder = QStringLiteral(VELTO_RENDER_DIR);
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + fileName;
}

// Only these roles are set; all others keep the default palette's values.
QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2d, 0x31));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Base, QColor(0x1f, 0x21, 0x24));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Button, QColor(0x35, 0x37, 0x3b));
    dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9c, 0xa0));
    dark.setColor(QPalette::Highlight, QColor(0x4c, 0x9a, 0xff));
    dark.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    return dark;
}

QString makeTempFolder(const QString& prefix) {
    // Shared by all calls and never reset, so names stay unique within the process even across
    // test cases: tls-0, then tls-1.
    static std::atomic<int> counter{0};
    const QString path =
        sandboxRoot() + QStringLiteral("/%1-%2").arg(prefix).arg(counter.fetch_add(1));
    QDir().mkpath(path);
    return path;
}

} // namespace velto::test
