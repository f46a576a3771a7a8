#pragma once

#include "Support/TestEnvironment.h"

#include <QColor>
#include <QWidget>
#include <gtest/gtest.h>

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

} // namespace velto::test
