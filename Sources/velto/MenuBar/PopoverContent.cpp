#include "MenuBar/PopoverContent.h"

#include "Popovers/Popover.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>
#include <utility>

namespace velto::PopoverContent {

namespace {

const QString kButtonName = QStringLiteral("settingsButton");
const char* const kHeaderProperty = "veltoPopoverHeader";

QWidget* headerIn(const QLayout& stack) {
    QLayoutItem* first = stack.count() > 0 ? stack.itemAt(0) : nullptr;
    QWidget* widget = first ? first->widget() : nullptr;
    return widget && widget->property(kHeaderProperty).toBool() ? widget : nullptr;
}

// The row of the "Settings…" link: no bezel, the palette's link colour, a pointing hand.
// The colour is taken from the row's palette whenever that changes (a parent's dark
// palette, a theme switched while velto runs): a style sheet's palette(link) is read
// once, when the sheet is applied, and would leave a dark-blue link on a dark popover.
class SettingsRow final : public QWidget {
public:
    explicit SettingsRow(QPushButton* link) : m_link(link) {
        m_link->setFlat(true);
        m_link->setCursor(Qt::PointingHandCursor);
        followLinkColour();
    }

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            followLinkColour();
    }

private:
    void followLinkColour() {
        const QString sheet = QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                                  .arg(palette().color(QPalette::Link).name(QColor::HexArgb));
        if (m_link->styleSheet() != sheet)
            m_link->setStyleSheet(sheet);
    }

    QPushButton* m_link;
};

// The detail view goes below the header, if any, above the divider and the "Settings…" row.
void placeDetailView(QVBoxLayout& stack, std::unique_ptr<QWidget> detailView) {
    if (detailView)
        stack.insertWidget(headerIn(stack) ? 1 : 0, detailView.release(), 0, Qt::AlignHCenter);
}

} // namespace

std::unique_ptr<QWidget> make(std::unique_ptr<QWidget> detailView,
                              std::function<void()> openSettings, std::unique_ptr<QWidget> header) {
    auto content = std::make_unique<QWidget>();
    auto* stack = new QVBoxLayout(content.get());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (header) {
        // Across the whole width, however wide the detail view makes the popover.
        header->setProperty(kHeaderProperty, true);
        stack->addWidget(header.release());
    }
    placeDetailView(*stack, std::move(detailView));

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    stack->addWidget(divider);

    auto* button = new QPushButton(QString::fromUtf8(kSettingsTitle));
    button->setObjectName(kButtonName);
    auto* row = new SettingsRow(button);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(12, 6, 12, 6);
    QObject::connect(button, &QPushButton::clicked, button,
                     [openSettings = std::move(openSettings)] {
                         if (openSettings)
                             openSettings();
                     });
    rowLayout->addWidget(button, 0, Qt::AlignVCenter);
    rowLayout->addStretch(1);
    stack->addWidget(row);
    return content;
}

void fill(platform::Popover& popover, std::unique_ptr<QWidget> detailView,
          std::function<void()> openSettings, std::unique_ptr<QWidget> header) {
    popover.setContent(make(std::move(detailView), std::move(openSettings), std::move(header)));
    popover.setBehavior(platform::Popover::Behavior::Transient);
}

void fill(platform::Popover& popover, DetailViewMaker makeDetailView,
          std::function<void()> openSettings, std::unique_ptr<QWidget> header) {
    fill(popover, std::unique_ptr<QWidget>(), std::move(openSettings), std::move(header));
    popover.setAboutToShow([&popover, makeDetailView = std::move(makeDetailView)]() mutable {
        if (!makeDetailView)
            return;
        const DetailViewMaker make = std::exchange(makeDetailView, nullptr);
        auto* stack =
            popover.content() ? qobject_cast<QVBoxLayout*>(popover.content()->layout()) : nullptr;
        if (stack)
            placeDetailView(*stack, make());
    });
}

QAbstractButton* settingsButton(const QWidget* content) {
    return content ? content->findChild<QAbstractButton*>(kButtonName) : nullptr;
}

QWidget* header(const QWidget* content) {
    return content && content->layout() ? headerIn(*content->layout()) : nullptr;
}

} // namespace velto::PopoverContent
