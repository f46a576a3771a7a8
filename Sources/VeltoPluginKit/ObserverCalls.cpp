#include "ObserverCalls.h"

#include <QTimer>
#include <utility>
#include <vector>

namespace velto::ObserverCalls {
namespace {

// The calls owed on this thread. Entries are weak: a subscription that ended
// while its call was owed is skipped.
thread_local std::vector<std::weak_ptr<Subscription>> t_owed;
// The storage of the last turn's list, kept for the next: a tick owes its calls without
// allocating a list of them.
thread_local std::vector<std::weak_ptr<Subscription>> t_spare;
// Batches open on this thread, and whether a turn of the loop is already asked for.
thread_local int t_batches = 0;
thread_local bool t_turnPosted = false;

void makeOwedCalls() {
    // Calls owed by a change made from a callback wait for the turn after this one. The
    // list is a local one, so that a callback running a nested event loop, whose batches
    // make calls of their own, cannot touch it.
    std::vector<std::weak_ptr<Subscription>> due = std::exchange(t_owed, std::move(t_spare));
    for (const std::weak_ptr<Subscription>& entry : due) {
        const std::shared_ptr<Subscription> subscription = entry.lock();
        if (!subscription)
            continue;
        subscription->pending = false;
        // Held here, the subscription and its callback outlive a call that ends it.
        if (subscription->context)
            subscription->callback();
    }
    due.clear();
    t_spare = std::move(due);
}

void postTurn() {
    if (t_turnPosted)
        return;
    t_turnPosted = true;
    // No context: the call is posted to this thread, whoever made the change.
    QTimer::singleShot(0, [] {
        t_turnPosted = false;
        makeOwedCalls();
    });
}

} // namespace

void owe(const std::shared_ptr<Subscription>& subscription) {
    t_owed.push_back(subscription);
    if (t_batches == 0)
        postTurn();
}

Batch::Batch() {
    ++t_batches;
}

Batch::~Batch() {
    if (--t_batches > 0 || t_owed.empty())
        return;
    // Closed before the calls, so that changes made in them go to the next turn.
    makeOwedCalls();
}

} // namespace velto::ObserverCalls
