/*
 * Builds and runs a modal warning that asks whether to load a plugin signed by a given identity.
 * informativeText escapes and caps the identity, wraps it in a directional isolate and appends a
 * fingerprint prefix. make assembles a plain-text box with Load and Don't Load buttons, and run
 * shows it and returns true only for a click on Load.
 */
#include "Dialogs/ConsentAlert.h"

#include "CodeSigning/DisplayText.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace velto::platform::ConsentAlert {

QString informativeText(const QString& identity, const QString& fingerprint) {
    // First-strong isolate ... pop directional isolate: a right-to-left name
    // stays inside its quotes and the sentence keeps its own order.
    const QString shown = QChar(0x2068) +
                          DisplayText::escaped(identity, DisplayText::kMaxIdentityLength) +
                          QChar(0x2069);
    QString text =
        QStringLiteral("A plugin signed by \"") + shown +
        QStringLiteral("\" wants to load for the first time. Third-party plugins run with the "
                       "same access to your computer as velto itself.");
    // 19 characters fit four groups of four digits with three spaces; longer text is cut and ends
    // in an ellipsis.
    const QString digits = DisplayText::escaped(fingerprint, 19);
    // An empty fingerprint, as for ad hoc, leaves the fingerprint sentence out.
    if (!digits.isEmpty())
        text += QStringLiteral("\n\nCertificate SHA-256 fingerprint begins: ") + digits;
    return text;
}

std::unique_ptr<QMessageBox> make(const QString& identity, const QString& fingerprint) {
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("velto"));
    box->setText(QString::fromUtf8(kMessageText));
    box->setInformativeText(informativeText(identity, fingerprint));
    // Identities come from certificates anyone can make: never let them format the text.
    box->setTextFormat(Qt::PlainText);
    // The informative label is found by Qt's internal object name and set to plain text as well;
    // when no child has that name, this step is skipped.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    QPushButton* load = box->addButton(QString::fromUtf8(kLoadButton), QMessageBox::AcceptRole);
    box->addButton(QString::fromUtf8(kDontLoadButton), QMessageBox::RejectRole);
    box->setDefaultButton(load);
    return box;
}

bool run(const QString& identity, const QString& fingerprint) {
    const std::unique_ptr<QMessageBox> box = make(identity, fingerprint);
    box->exec();
    const QAbstractButton* chosen = box->clickedButton();
    // Closing without a button gives null and false; any other button, compared by its text, also
    // gives false.
    return chosen && chosen->text() == QString::fromUtf8(kLoadButton);
}

} // namespace velto::platform::ConsentAlert
