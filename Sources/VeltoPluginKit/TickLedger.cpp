/*
 * Tracks named tick accounts. A process-wide registry hands out one shared TickAccount per name. A
 * thread-local slot holds the account being charged on the current thread. Scope swaps that slot
 * for its lifetime and puts the previous account back when destroyed, so scopes nest.
 * threadCPUNanoseconds reads the calling thread's CPU clock, giving 0 when the read fails.
 */
#include <VeltoPluginKit/TickLedger.h>
#include <algorithm>
#include <ctime>
#include <utility>

namespace velto {

void TickAccount::charge(std::int64_t nanoseconds) {
    ++m_ticks;
    // A negative duration still counts as a tick but adds no time.
    m_nanoseconds += std::max<std::int64_t>(nanoseconds, 0);
}

namespace TickLedger {

namespace {

thread_local std::shared_ptr<TickAccount> t_current;

std::vector<std::shared_ptr<TickAccount>>& registry() {
    static std::vector<std::shared_ptr<TickAccount>> made;
    return made;
}

} // namespace

std::shared_ptr<TickAccount> current() {
    return t_current;
}

std::shared_ptr<TickAccount> account(const QString& name) {
    auto& made = registry();
    const auto found = std::find_if(made.begin(), made.end(),
                                    [&](const auto& account) { return account->name() == name; });
    if (found != made.end())
        return *found;
    made.push_back(std::make_shared<TickAccount>(name));
    return made.back();
}

// Accounts already handed out stay alive through their shared_ptrs, but a later account(name)
// makes a fresh one starting from zero.
void forget(const QString& name) {
    auto& made = registry();
    made.erase(std::remove_if(made.begin(), made.end(),
                              [&](const auto& account) { return account->name() == name; }),
               made.end());
}

std::vector<std::shared_ptr<TickAccount>> accounts() {
    return registry();
}

std::int64_t threadCPUNanoseconds() {
    timespec now{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

Scope::Scope(std::shared_ptr<TickAccount> account) : m_previous(std::move(t_current)) {
    t_current = std::move(account);
}

Scope::~Scope() {
    t_current = std::move(m_previous);
}

} // namespace TickLedger
} // namespace velto
