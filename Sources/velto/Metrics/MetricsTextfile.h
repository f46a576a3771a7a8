#pragma once

#include <QByteArray>
#include <QString>

/**
 * The metrics text written into a folder for node_exporter's textfile collector, as the
 * file "velto.prom". The file is replaced whole: the text goes to a temporary file in
 * the same folder (whose name does not end in ".prom", so the collector skips it) that
 * then takes the file's place, so a reader sees the old text or the new, never part of
 * one. A folder that cannot take it leaves the old file as it was.
 */
namespace velto::MetricsTextfile {

inline constexpr char kFileName[] = "velto.prom";

/// Writes @p text as @p folder's "velto.prom"; the reason it could not, else empty.
QString write(const QString& folder, const QByteArray& text);

} // namespace velto::MetricsTextfile
