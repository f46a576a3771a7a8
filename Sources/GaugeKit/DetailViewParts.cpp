/*
 * Builds the widgets every gauge's detail view shares: a symbol icon that skips redrawing when
 * nothing changed, a palette watcher that calls back on theme changes, and factories for the
 * column, title row, row groups, info rows, waiting label and divider. The factories create their
 * widgets without a parent and install each layout on the widget it belongs to; the caller places
 * the returned widget in its own layout. Parts get object names such as "title", "waiting",
 * "value" or "divider".
 */
#include "GaugeKit/DetailViewParts.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <VeltoPluginKit/Observable.h>
#include <VeltoPluginKit/SystemSymbol.h>

namespace velto {

SymbolIcon::SymbolIcon(QString symbolName, int pixels, QWidget* parent)
    : QLabel(parent), m_symbolName(std::move(symbolName)), m_pixels(pixels) {
    setFixedSize(pixels, pixels);
}

void SymbolIcon::refresh(const QColor& color, qreal ratio) {
    // A default QColor is invalid and m_drawnRatio starts at 0.0, so the first call with a valid
    // colour or a nonzero ratio draws.
    if (color == m_drawnColor && ratio == m_drawnRatio) {
        return;
    }
    setPixmap(SystemSymbol::pixmap(m_symbolName, m_pixels, color, ratio));
    // Stored only after setPixmap, so the cached pair always matches the pixmap on screen.
    m_drawnColor = color;
    m_drawnRatio = ratio;
}

namespace {

// Lives as a child of the view it watches, and goes with it.
class PaletteWatcher : public QObject {
public:
    PaletteWatcher(QWidget* view, std::function<void()> redraw)
        : QObject(view), m_redraw(std::move(redraw)) {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The parent() check keeps events of any other object the filter might see from triggering
        // a redraw.
        if (watched == parent() && event->type() == QEvent::PaletteChange) {
            m_redraw();
        }
        // Returning false lets the palette change go on to the view as usual.
        return false;
    }

private:
    std::function<void()> m_redraw;
};

} // namespace

namespace DetailViewParts {

void redrawOnChange(QWidget* view, Observable* source, std::function<void()> redraw) {
    // A null source still gets the palette watcher, so the view redraws on theme changes alone.
    if (source) {
        source->onChange(view, redraw);
    }
    new PaletteWatcher(view, std::move(redraw));
}

QFont sized(QFont font, int pixels, QFont::Weight weight) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    // Both the colours and the resolve mask must match; an equal colour with a different mask
    // would still change which roles follow the parent.
    if (palette == widget->palette() && palette.resolveMask() == widget->palette().resolveMask()) {
        return;
    }
    widget->setPalette(palette);
}

QVBoxLayout* column(QWidget* view, int spacing, bool topLeft) {
    view->setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(spacing);
    if (topLeft) {
        // Without topLeft the layout keeps its default alignment, and rows stretch across the
        // column.
        layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    return layout;
}

QWidget* titleRow(QWidget* icon, const QString& text, int spacing, const QFont& base) {
    auto* title = new QWidget;
    auto* layout = new QHBoxLayout(title);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    auto* headline = new QLabel(text);
    headline->setObjectName(QStringLiteral("title"));
    headline->setFont(sized(base, kHeadlinePixels, QFont::DemiBold));
    // The icon is forced to the title size whatever it was made with; a SymbolIcon made at 20
    // pixels is shown at 15.
    icon->setFixedSize(kTitleIconPixels, kTitleIconPixels);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(headline, 0, Qt::AlignVCenter);
    // The trailing stretch keeps icon and headline together at the left.
    layout->addStretch();
    return title;
}

RowGroup rowGroup(const QString& name, int spacing) {
    RowGroup group{new QWidget, nullptr};
    group.widget->setObjectName(name);
    group.layout = new QVBoxLayout(group.widget);
    group.layout->setContentsMargins(0, 0, 0, 0);
    group.layout->setSpacing(spacing);
    return group;
}

QLabel* waitingLabel(const QString& text) {
    auto* waiting = new QLabel(text);
    waiting->setObjectName(QStringLiteral("waiting"));
    return waiting;
}

void showWaiting(QLabel* waiting, bool shown, const QWidget& view) {
    waiting->setVisible(shown);
    // The colour is set even while hidden, so a palette change made meanwhile is already applied
    // when the label shows again.
    setTextColor(waiting, view.palette().color(QPalette::PlaceholderText));
}

QFrame* divider(int shadow) {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(static_cast<QFrame::Shadow>(shadow));
    return line;
}

InfoRow infoRow(const QString& name, const QString& caption, const QString& captionName,
                int spacing) {
    InfoRow row{new QWidget, new QLabel(caption), new QLabel};
    row.row->setObjectName(name);
    auto* layout = new QHBoxLayout(row.row);
    layout->setContentsMargins(0, 0, 0, 0);
    // A negative spacing leaves the layout's style-derived default in place.
    if (spacing >= 0) {
        layout->setSpacing(spacing);
    }
    row.caption->setObjectName(captionName);
    row.value->setObjectName(QStringLiteral("value"));
    layout->addWidget(row.caption, 0, Qt::AlignVCenter);
    // The stretch pushes the value to the right edge, away from its caption.
    layout->addStretch();
    layout->addWidget(row.value, 0, Qt::AlignVCenter);
    return row;
}

} // namespace DetailViewParts
} // namespace velto
