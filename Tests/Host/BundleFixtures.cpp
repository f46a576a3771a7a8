/*
 * Helpers shared by the host tests. They build paths to the fixture bundles in the build's fixture
 * directory and copy a bundle with rm and cp, so a test can work on its own copy. They can also
 * invert one byte of a file, find a bundle's code, and run the codesign tool. The last two read
 * widget ids and a call count taken from the environment.
 */
#include "BundleFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace velto::test {

QString fixtureBundle(const QString& name) {
    return QStringLiteral(VELTO_FIXTURE_DIR "/") + name + QStringLiteral(".bundle");
}

QString copyBundle(const QString& source, const QString& folder, const QString& fileName) {
    QDir().mkpath(folder);
    const QString target = folder + QLatin1Char('/') + fileName;
    // The old target is removed first so that cp -a creates the target itself instead of copying
    // the source into an existing folder of that name.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), target});
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), source, target});
    return target;
}

bool flipByte(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite) || f.size() == 0)
        return false;
    // This is the middle byte; a 10-byte file gives offset 5. Reading moves the position, so the
    // code seeks back before writing the inverted byte.
    const qint64 offset = f.size() / 2;
    f.seek(offset);
    char byte = 0;
    f.getChar(&byte);
    f.seek(offset);
    return f.putChar(static_cast<char>(~byte));
}

QString executableOf(const QString& bundle) {
    const QDir code(bundle + QStringLiteral("/Contents/Linux"));
    const QStringList entries = code.entryList(QDir::Files);
    // QDir sorts by name by default, so this takes the first file in name order, or an empty
    // string if the folder has no files.
    return entries.isEmpty() ? QString() : code.filePath(entries.first());
}

int runCodesign(const QStringList& arguments, QString* output) {
    QProcess process;
    process.start(QStringLiteral(VELTO_CODESIGN), arguments);
    // -1 covers both a run longer than 60 seconds and an abnormal exit such as a crash.
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QStringList idsOf(const WidgetList& widgets) {
    QStringList ids;
    for (const auto& widget : widgets)
        ids.append(widget->id());
    return ids;
}

int makeWidgetsCalls() {
    return qEnvironmentVariableIntValue("VELTO_FIXTURE_MAKE_WIDGETS_CALLS");
}

} // namespace velto::test
