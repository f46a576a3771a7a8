#pragma once

#include "MenuBar/DisplayEnvironment.h"

namespace velto::test {

/// The application's environment with a clock the test sets.
class SetClock final : public QtDisplayEnvironment {
public:
    SetClock(const platform::StatusBar* bar, const double& time)
        : QtDisplayEnvironment(bar), m_time(time) {}
    double now() const override { return m_time; }

private:
    const double& m_time;
};

} // namespace velto::test
