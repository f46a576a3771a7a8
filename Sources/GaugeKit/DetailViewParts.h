#pragma once

#include "GaugeKit/LoadFormat.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <functional>

class QFrame;
class QVBoxLayout;
class QWidget;

namespace velto {

class Observable;

/// A label that draws a system symbol in the text colour it is given; it draws again
/// only when that colour or the pixel ratio changed.
class SymbolIcon : public QLabel {
    Q_OBJECT
public:
    SymbolIcon(QString symbolName, int pixels, QWidget* parent = nullptr);

    void refresh(const QColor& color, qreal ratio);

private:
    QString m_symbolName;
    int m_pixels;
    QColor m_drawnColor;
    qreal m_drawnRatio = 0.0;
};

/// The pieces every gauge's detail view is built from. Sizes are in logical pixels.
namespace DetailViewParts {

inline constexpr int kWidth = 260;
inline constexpr int kInset = 12;
inline constexpr int kHeadlinePixels = 13;
inline constexpr int kTitleIconPixels = 15;
inline constexpr int kTitleSpacing = 6;
inline constexpr int kRowSpacing = 8;
inline constexpr int kBodyPixels = 13;
inline constexpr int kSmallPixels = 11;

/// Calls @p redraw after each change of @p source and whenever @p view's palette
/// changes, for as long as @p view lives. @p source may be null.
void redrawOnChange(QWidget* view, Observable* source, std::function<void()> redraw);
/// @p font at @p pixels and @p weight.
QFont sized(QFont font, int pixels, QFont::Weight weight);
/// Gives @p widget the text colour @p color. Setting even an equal palette resolves it
/// against the parent's again, so an unchanged colour is left alone.
void setTextColor(QWidget* widget, const QColor& color);
/// Makes @p view the popover's width and gives it a column inset on every side, whose
/// rows are @p spacing apart; with @p topLeft they keep to the top left corner.
QVBoxLayout* column(QWidget* view, int spacing, bool topLeft = true);
/// The title row: @p icon beside the headline @p text (named "title"), @p spacing apart.
QWidget* titleRow(QWidget* icon, const QString& text, int spacing, const QFont& base);
/// The text shown until the first snapshot (named "waiting").
QLabel* waitingLabel(const QString& text = LoadFormat::waitingText());
/// Shows @p waiting, in the placeholder colour of @p view, while there is no snapshot.
void showWaiting(QLabel* waiting, bool shown, const QWidget& view);
/// A thin horizontal rule (named "divider").
QFrame* divider(int shadow);

/// A group of rows named @p name that lines up with the column: no margins of its
/// own, rows @p spacing apart. Rows that come and go with the snapshot go into it.
struct RowGroup {
    QWidget* widget;
    QVBoxLayout* layout;
};
RowGroup rowGroup(const QString& name, int spacing);

/// A row named @p name: a caption on the left and a value on the right.
struct InfoRow {
    QWidget* row;
    QLabel* caption;
    QLabel* value;
};
/// The caption is named @p captionName and the value "value"; @p spacing < 0 keeps
/// the layout's own spacing.
InfoRow infoRow(const QString& name, const QString& caption, const QString& captionName,
                int spacing = -1);

} // namespace DetailViewParts
} // namespace velto
