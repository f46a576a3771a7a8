/*
 * Checks that MenuBarReadingLayout::apply sizes the value label once, for the widest texts given.
 * Later text changes then repaint without layout requests or size changes, and the frame is one
 * line of the label's font tall and at least 30 pixels wide.
 */
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <VeltoPluginKit/MenuBarReadingLayout.h>
#include <gtest/gtest.h>

namespace velto {
namespace {

// Counts the layout requests that reach a widget.
class LayoutRequests : public QObject {
public:
    explicit LayoutRequests(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        // Returning false passes the event on to the widget, so counting leaves its handling
        // unchanged.
        return false;
    }
};

struct Reading {
    QWidget view;
    // Both labels are children of view, which deletes them along with itself.
    QLabel* icon = new QLabel(&view);
    QLabel* value = new QLabel(&view);

    explicit Reading(const QStringList& widest) {
        value->setText(QStringLiteral("7%"));
        MenuBarReadingLayout::apply(view, *icon, *value, widest);
        view.show();
        // Processing events lets the layout set the geometry before the test reads it.
        QApplication::processEvents();
    }
};

int inkColumns(const QImage& image) {
    int columns = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0 && qGray(image.pixel(x, y)) < 128) {
                ++columns;
                break;
            }
    return columns;
}

TEST(MenuBarReadingLayoutTest, ANewValueIsDrawnWithoutLayingOutTheViewAgain) {
    Reading reading({QStringLiteral("100%")});
    EXPECT_EQ(reading.value->text(), QStringLiteral("7%"));
    const QRect frame = reading.value->geometry();
    const QSize viewSize = reading.view.size();
    // Installed after the first layout, so only requests caused by the text changes below are
    // counted.
    LayoutRequests requests(reading.view);

    for (const char* text : {"100%", " 42%", "0%", "100%"}) {
        reading.value->setText(QString::fromLatin1(text));
        QApplication::processEvents();
    }
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(reading.value->geometry(), frame);
    EXPECT_EQ(reading.view.size(), viewSize);
    // The frame holds the widest text it was made for, whole.
    EXPECT_GE(frame.width(), reading.value->sizeHint().width());
    EXPECT_GE(frame.height(), reading.value->sizeHint().height());

    // And what is drawn is the new text: a wider text covers more columns.
    reading.value->setText(QStringLiteral("1%"));
    // Each text is rendered into a transparent image of the same label size, so any difference in
    // ink comes from the text alone.
    QImage narrow(reading.value->size(), QImage::Format_ARGB32);
    narrow.fill(Qt::transparent);
    reading.value->render(&narrow);
    reading.value->setText(QStringLiteral("100%"));
    QImage wide(reading.value->size(), QImage::Format_ARGB32);
    wide.fill(Qt::transparent);
    reading.value->render(&wide);
    EXPECT_GT(inkColumns(wide), inkColumns(narrow));
}

TEST(MenuBarReadingLayoutTest, TheFrameIsOneLineOfTheReadingsFontAndAtLeastThirtyWide) {
    Reading narrow({QStringLiteral("1")});
    // One character is narrower than the minimum, so the width is exactly the floor of 30.
    EXPECT_EQ(narrow.value->width(), 30);
    const QFontMetrics metrics(narrow.value->font());
    EXPECT_GE(narrow.value->height(), metrics.height());
    EXPECT_LT(narrow.value->height(), 2 * metrics.height());
    // The view is as tall as its taller part: nothing clips the line.
    EXPECT_GE(narrow.view.height(), narrow.value->height());

    Reading wide({QStringLiteral("12345678 KB/s")});
    EXPECT_GE(wide.value->width(),
              QFontMetrics(wide.value->font()).horizontalAdvance(QStringLiteral("12345678 KB/s")));
    // The height depends only on the font, so a much wider text gives the same height.
    EXPECT_EQ(wide.value->height(), narrow.value->height());
}

} // namespace
} // namespace velto
