/*
 * Checks the alert that asks whether a plugin from a newly seen signer may load. It checks the
 * alert's wording, its two buttons and their roles, that the signer's name is shown as plain text,
 * and what run() returns for each way the alert is closed. The first test also saves a picture of
 * the shown alert to the test environment's render path. The last test answers the modal alert
 * from zero-delay timers. Those timers fire only once run()'s own loop is spinning, so each one
 * must be set before run() is called.
 */
#include <Dialogs/ConsentAlert.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <Support/TestEnvironment.h>
#include <gtest/gtest.h>

using namespace velto::platform;

TEST(ConsentAlert, OffersLoadFirstAsTheDefaultThenDontLoad) {
    const auto box = ConsentAlert::make(QStringLiteral("Jane Developer"));
    EXPECT_EQ(box->text(), QStringLiteral("New third-party plugin"));
    // The name sits between the Unicode isolate marks U+2068 and U+2069, so a right-to-left or
    // mixed-direction name cannot reorder the sentence around it.
    EXPECT_EQ(
        box->informativeText(),
        QStringLiteral(
            "A plugin signed by \"\u2068Jane Developer\u2069\" wants to load for the first time. "
            "Third-party plugins run with the same access to your computer as velto itself."));
    const QList<QAbstractButton*> buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Load"));
    // Order matters: buttons() lists Load first with the accept role and Don't Load second with
    // the reject role. The default button is checked on its own above.
    EXPECT_EQ(box->buttonRole(buttons.at(0)), QMessageBox::AcceptRole);
    EXPECT_EQ(box->buttonRole(buttons.at(1)), QMessageBox::RejectRole);

    box->show();
    box->grab().save(velto::test::renderPath(QStringLiteral("consent-alert.png")));
}

TEST(ConsentAlert, ShowsTheIdentityAsPlainText) {
    // The identity holds HTML tags, so only a plain-text label shows them as literal characters
    // rather than as an image and bold text.
    const auto box = ConsentAlert::make(QStringLiteral("<img src=x><b>Mallory</b>"));
    const QList<QLabel*> labels = box->findChildren<QLabel*>();
    const auto shown = std::find_if(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text().contains(QLatin1String("Mallory"));
    });
    ASSERT_NE(shown, labels.end());
    EXPECT_EQ((*shown)->textFormat(), Qt::PlainText);
}

TEST(ConsentAlert, AnswersYesOnlyForLoad) {
    const auto answer = [](const char* buttonText) {
        // The zero delay lets the click run from inside run()'s modal loop, once the alert is
        // visible. Every visible message box has its button with the matching text clicked.
        QTimer::singleShot(0, [buttonText] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                    for (QAbstractButton* button : box->buttons())
                        if (button->text() == QLatin1String(buttonText))
                            button->click();
        });
        return ConsentAlert::run(QStringLiteral("<b>Mallory</b>"));
    };
    EXPECT_TRUE(answer("Load"));
    EXPECT_FALSE(answer("Don't Load"));
    // Closing the alert without either button, here through reject(), must also count as a
    // refusal.
    QTimer::singleShot(0, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                box->reject();
    });
    EXPECT_FALSE(ConsentAlert::run(QStringLiteral("x"))) << "closing the alert is a no";
}
