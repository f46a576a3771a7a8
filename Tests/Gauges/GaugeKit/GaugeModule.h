#pragma once

#include <VeltoPluginKit/PluginClassTable.h>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace velto::test {

/// What a built-in gauge's plug-in module must offer the host.
struct GaugeModule {
    const char* path;
    const char* adapter;
    const char* principalClass;
    const char* id;
    const char* displayName;
    std::uint32_t adapterInterfaces = kit::AdoptsVeltoWidget | kit::AdoptsGaugeReadings;
    /// False for a gauge that makes no widget on this machine (nothing to measure here).
    bool makesWidget = true;
};

/// The record named @p name in @p table; null when there is none.
inline const kit::ClassRecord* findClass(const kit::ClassTable& table, const char* name) {
    for (std::size_t i = 0; i < table.count; ++i) {
        if (std::strcmp(table.records[i].name, name) == 0) {
            return &table.records[i];
        }
    }
    return nullptr;
}

/// Loads @p module as the host loads a bundle's code (and likewise never unloads it),
/// checks that its class table offers exactly the adapter and the principal class, and
/// that each makeWidgets() call makes one new widget with the gauge's id and name, which
/// plays GaugeReadings exactly when the class table says so (or none at all for a module
/// that makes no widget on this machine).
/// Returns that widget; null after a failure, which it has reported, or without a widget.
inline std::shared_ptr<VeltoWidget> checkGaugeModule(const GaugeModule& module) {
    void* handle = dlopen(module.path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        ADD_FAILURE() << dlerror();
        return nullptr;
    }
    const auto tableOf = reinterpret_cast<const kit::ClassTable* (*)()>(
        dlsym(handle, VELTO_PLUGIN_CLASS_TABLE_SYMBOL));
    if (!tableOf) {
        ADD_FAILURE() << "no class table in " << module.path;
        return nullptr;
    }
    const kit::ClassTable& table = *tableOf();
    EXPECT_EQ(table.abiVersion, kit::kClassTableABIVersion);
    EXPECT_EQ(table.count, 2u);
    const kit::ClassRecord* adapter = findClass(table, module.adapter);
    const kit::ClassRecord* main = findClass(table, module.principalClass);
    if (!adapter || !main || !main->classObject) {
        ADD_FAILURE() << "the adapter or the principal class is missing";
        return nullptr;
    }
    EXPECT_EQ(adapter->interfaces, module.adapterInterfaces);
    EXPECT_EQ(main->interfaces, kit::AdoptsPluginEntry);

    const WidgetList first = main->classObject()->makeWidgets();
    const WidgetList second = main->classObject()->makeWidgets();
    if (!module.makesWidget) {
        EXPECT_TRUE(first.empty() && second.empty()) << "no widget where nothing is measured";
        return nullptr;
    }
    if (first.size() != 1 || second.size() != 1) {
        ADD_FAILURE() << "makeWidgets() must make exactly one widget";
        return nullptr;
    }
    EXPECT_NE(first[0], second[0]) << "each call makes a new widget";
    EXPECT_EQ(first[0]->id(), QString::fromUtf8(module.id));
    EXPECT_EQ(first[0]->displayName(), QString::fromUtf8(module.displayName));
    EXPECT_NE(first[0]->menuBarView(), nullptr);
    EXPECT_NE(first[0]->detailView(), nullptr);
    // As the host finds it, across the module's boundary; nothing is read before start().
    auto* readings = dynamic_cast<GaugeReadings*>(first[0].get());
    EXPECT_EQ(readings != nullptr, (module.adapterInterfaces & kit::AdoptsGaugeReadings) != 0);
    if (readings) {
        EXPECT_TRUE(readings->readings().empty());
    }
    return first[0];
}

} // namespace velto::test
