#include "Metrics/MetricsTextfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace velto::MetricsTextfile {

QString write(const QString& folder, const QByteArray& text) {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir()) {
        return QStringLiteral("%1 is not a folder").arg(folder);
    }
    QSaveFile file(QDir(folder).filePath(QLatin1String(kFileName)));
    // Never fall back to writing over the file in place, which a reader could catch
    // half-written.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (file.write(text) != text.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return {};
}

} // namespace velto::MetricsTextfile
