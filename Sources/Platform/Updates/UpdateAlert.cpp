/*
 * Builds the updater's three message boxes (up to date, update available and failure), all through
 * makeBox. Each box is unshown, non-modal and plain-text. Versions from the feed are shortened so
 * that long ones stay readable. LinuxUpdater shows the boxes and wires the download button, which
 * it finds again with downloadButton by the button's text.
 */
#include "Updates/UpdateAlert.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace velto::platform::UpdateAlert {

namespace {

// Versions come from the feed: keep a hostile one from filling the screen.
constexpr qsizetype kMaxVersionLength = 40;
// Minimum width in pixels for the informative label.
constexpr int kMinimumTextWidth = 340;

// Example: a 50-character version becomes its first 39 characters plus "…", which is 40 in all.
QString shortened(const QString& text) {
    if (text.size() <= kMaxVersionLength)
        return text;
    return text.left(kMaxVersionLength - 1) + QChar(0x2026);
}

std::unique_ptr<QMessageBox> makeBox(const QString& applicationName, QMessageBox::Icon icon,
                                     const QString& text, const QString& informativeText) {
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(icon);
    box->setWindowTitle(applicationName + QStringLiteral(" Software Update"));
    box->setWindowModality(Qt::NonModal);
    // Plain text, so markup from the feed or server such as "<b>" is shown literally.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(informativeText);
    // Reaches the box's informative label by its object name so that the informative text is plain
    // as well. If no such child exists, the label keeps its defaults.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        // A message box sizes itself to its title line; keep the sentences readable.
        label->setMinimumWidth(kMinimumTextWidth);
    }
    return box;
}

} // namespace

// Examples: ("1.4", "27") gives "1.4 (27)"; ("", "27") and ("27", "27") give "27".
QString versionText(const QString& shortVersion, const QString& version) {
    if (shortVersion.isEmpty() || shortVersion == version)
        return shortened(version);
    return QStringLiteral("%1 (%2)").arg(shortened(shortVersion), shortened(version));
}

std::unique_ptr<QMessageBox> makeUpToDate(const QString& applicationName,
                                          const QString& shortVersion, const QString& version) {
    auto box = makeBox(applicationName, QMessageBox::Information, QString::fromUtf8(kUpToDateText),
                       QStringLiteral("%1 %2 is the newest version available.")
                           .arg(applicationName, versionText(shortVersion, version)));
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

std::unique_ptr<QMessageBox> makeUpdateAvailable(const QString& applicationName,
                                                 const AppcastItem& update,
                                                 const QString& currentShortVersion,
                                                 const QString& currentVersion,
                                                 bool offersDownload) {
    // Both versions go through versionText, so each side shows its short version and build number
    // in the same format.
    QString details = QStringLiteral("%1 %2 is now available \u2014 you have %3.")
                          .arg(applicationName, versionText(update.shortVersion, update.version),
                               versionText(currentShortVersion, currentVersion));
    details += offersDownload
                   ? QStringLiteral(" Its download page opens in your web browser.")
                   : QStringLiteral(" The update feed names no secure download page for it.");
    auto box = makeBox(applicationName, QMessageBox::Information,
                       QString::fromUtf8(kUpdateAvailableText).arg(applicationName), details);
    if (offersDownload) {
        // AcceptRole and default, so Enter opens the page; "Later" takes RejectRole, so Escape
        // closes the box.
        QPushButton* download =
            box->addButton(QString::fromUtf8(kOpenDownloadPageButton), QMessageBox::AcceptRole);
        box->addButton(QString::fromUtf8(kLaterButton), QMessageBox::RejectRole);
        box->setDefaultButton(download);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
    }
    return box;
}

std::unique_ptr<QMessageBox> makeFailure(const QString& applicationName, const QString& reason) {
    // The reason is the text of a fetch, parse or address failure and is shown as plain text.
    auto box = makeBox(applicationName, QMessageBox::Warning,
                       QString::fromUtf8(kFailureText).arg(applicationName), reason);
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

// Compares against the same constant makeUpdateAvailable uses, so the two stay in step. It returns
// the first match, or null for boxes without one.
QAbstractButton* downloadButton(const QMessageBox& box) {
    for (QAbstractButton* button : box.buttons())
        if (button->text() == QString::fromUtf8(kOpenDownloadPageButton))
            return button;
    return nullptr;
}

} // namespace velto::platform::UpdateAlert
