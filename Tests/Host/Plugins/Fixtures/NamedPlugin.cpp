// A plug-in with one widget whose id is fixed at build time (NAMED_WIDGET_ID).

#include <QLabel>
#include <VeltoPluginKit/PluginClassTable.h>

namespace {

// One widget whose id, display name and both views all show the build-time NAMED_WIDGET_ID. start
// and stop do nothing, so bundles built from this differ only in that id.
class NamedWidget final : public velto::VeltoWidget {
public:
    QString id() const override { return QStringLiteral(NAMED_WIDGET_ID); }
    QString displayName() const override { return QStringLiteral(NAMED_WIDGET_ID); }
    void start(double) override {}
    void stop() override {}
    std::unique_ptr<QWidget> menuBarView() override {
        return std::make_unique<QLabel>(QStringLiteral(NAMED_WIDGET_ID));
    }
    std::unique_ptr<QWidget> detailView() override {
        return std::make_unique<QLabel>(QStringLiteral(NAMED_WIDGET_ID));
    }
};

class NamedPluginMain final : public velto::PluginEntry {
public:
    // Each call makes one fresh widget.
    velto::WidgetList makeWidgets() const override { return {std::make_shared<NamedWidget>()}; }
};

} // namespace

// Registers NamedPluginMain as the bundle's entry class.
VELTO_PLUGIN_CLASSES(VELTO_PLUGIN_CLASS(NamedPluginMain))
