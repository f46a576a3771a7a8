#pragma once

#include <QString>
#include <VeltoPluginKit/VeltoPluginKitExport.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace velto {

/**
 * The CPU time one plug-in's ticks have taken since it was loaded. Timers charge it;
 * the host reads it. Main thread only.
 */
class VELTOPLUGINKIT_EXPORT TickAccount {
public:
    explicit TickAccount(QString name) : m_name(std::move(name)) {}

    const QString& name() const { return m_name; }
    /// CPU time of this thread spent in the account's ticks, in nanoseconds.
    std::int64_t nanoseconds() const { return m_nanoseconds; }
    std::int64_t ticks() const { return m_ticks; }
    /// Charges one tick of @p nanoseconds; a negative figure (a clock that stepped back)
    /// counts the tick but no time.
    void charge(std::int64_t nanoseconds);

private:
    QString m_name;
    std::int64_t m_nanoseconds = 0;
    std::int64_t m_ticks = 0;
};

/**
 * Which plug-in the code running now works for, so that the timers it schedules
 * charge their ticks to it. The host makes a plug-in's account current around every
 * call into the plug-in; a RepeatingTimer takes the account current when it is
 * scheduled, makes it current again while it ticks (so timers started in a tick stay
 * the plug-in's) and measures the tick with the thread's CPU clock. Timers scheduled
 * while no account is current are measured by nobody and cost nothing more.
 */
namespace TickLedger {

/// The account current on this thread; null outside any plug-in.
VELTOPLUGINKIT_EXPORT std::shared_ptr<TickAccount> current();

/// The account named @p name, made on first ask; the same one for every later ask.
VELTOPLUGINKIT_EXPORT std::shared_ptr<TickAccount> account(const QString& name);
/// Every account made so far and not forgotten, in the order they were made.
VELTOPLUGINKIT_EXPORT std::vector<std::shared_ptr<TickAccount>> accounts();
/// Drops the account named @p name from the list, as for a plug-in that failed to load;
/// timers holding it still charge it, unseen. Asking for the name again makes a new one.
VELTOPLUGINKIT_EXPORT void forget(const QString& name);

/// CPU time this thread has used, in nanoseconds.
VELTOPLUGINKIT_EXPORT std::int64_t threadCPUNanoseconds();

/// Makes @p account current for its lifetime (null makes none current), then restores
/// the one before. Scopes nest.
class VELTOPLUGINKIT_EXPORT Scope {
public:
    explicit Scope(std::shared_ptr<TickAccount> account);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    std::shared_ptr<TickAccount> m_previous;
};

} // namespace TickLedger
} // namespace velto
