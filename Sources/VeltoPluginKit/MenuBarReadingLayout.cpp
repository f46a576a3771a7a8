#include "VeltoPluginKit/MenuBarReadingLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

namespace velto::MenuBarReadingLayout {

namespace {

constexpr int kSpacing = 3;
constexpr int kFontPixels = 11;
constexpr int kValueWidth = 30;

} // namespace

void apply(QWidget& view, QWidget& icon, QLabel& value, const QStringList& widestTexts) {
    QFont font = view.font();
    font.setPixelSize(kFontPixels);
    font.setWeight(QFont::Medium);
    view.setFont(font);

    icon.setObjectName(QStringLiteral("icon"));
    icon.setFixedSize(kIconPixels, kIconPixels);
    value.setObjectName(QStringLiteral("value"));
    value.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The frame fits the label's own measure of each of the widest texts (which may be a
    // pixel wider than the font's advance), and is one line high. Fixed in both directions,
    // a new text only repaints the label: its size hint no longer counts, so the view and
    // the item around it are not laid out again on every tick.
    const QString shown = value.text();
    int width = kValueWidth;
    int height = 0;
    for (const QString& text :
         widestTexts.isEmpty() ? QStringList{QStringLiteral("0")} : widestTexts) {
        value.setText(text);
        const QSize needed = value.sizeHint();
        width = std::max(width, needed.width());
        height = std::max(height, needed.height());
    }
    value.setText(shown);
    value.setFixedSize(width, height);

    auto* layout = new QHBoxLayout(&view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    layout->addWidget(&icon, 0, Qt::AlignVCenter);
    layout->addWidget(&value, 0, Qt::AlignVCenter);
}

} // namespace velto::MenuBarReadingLayout
