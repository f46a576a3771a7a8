#pragma once

#include <QString>
#include <memory>

class QMessageBox;

namespace velto::platform {

/// The modal alert that asks before a third-party plug-in loads for the first time.
namespace ConsentAlert {

inline constexpr const char* kMessageText = "New third-party plugin";
inline constexpr const char* kLoadButton = "Load";
inline constexpr const char* kDontLoadButton = "Don't Load";

/**
 * "A plugin signed by "<identity>" wants to load for the first time. ..."
 * and, when @p fingerprint is not empty, a line with the certificate's
 * fingerprint. The identity is escaped and cut again here (see DisplayText)
 * and isolated, so that whatever it holds cannot reorder the text around it.
 */
QString informativeText(const QString& identity, const QString& fingerprint = QString());

/// The alert, unshown: "Load" first and default, then "Don't Load".
std::unique_ptr<QMessageBox> make(const QString& identity, const QString& fingerprint = QString());

/// Runs the alert modally; true exactly when "Load" was chosen.
bool run(const QString& identity, const QString& fingerprint = QString());

} // namespace ConsentAlert
} // namespace velto::platform
