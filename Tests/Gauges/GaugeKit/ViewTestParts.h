#pragma once

#include "Support/TestEnvironment.h"

#include <QColor>
#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace velto::test {

/// The load colours as the views draw them: the system red and orange.
inline const QColor kLoadRed(255, 59, 48);
inline const QColor kLoadOrange(255, 149, 0);

/// Saves @p view, at the size its content asks for, as the PNG @p file under the render
/// folder, for a person to look at.
inline void render(QWidget& view, const char* file) {
    view.adjustSize();
    EXPECT_TRUE(view.grab().save(renderPath(QLatin1String(file))));
}

/// A @p Source made from @p arguments that has taken its first reading, and whose timer
/// will not fire again within a test.
template <typename Source, typename... Arguments>
std::shared_ptr<Source> startedSource(Arguments&&... arguments) {
    auto source = std::make_shared<Source>(std::forward<Arguments>(arguments)...);
    source->start(3600);
    QCoreApplication::processEvents();
    return source;
}

} // namespace velto::test
