#pragma once

#include <QPointer>
#include <functional>
#include <memory>

namespace velto::ObserverCalls {

/// One observer of one observable: its call is owed while pending is set.
struct Subscription {
    QPointer<QObject> context;
    std::function<void()> callback;
    bool pending = false;
};

/**
 * Owes @p subscription its call on this thread: when the batch around the
 * change ends, or without one on the next turn of the loop. The calls owed
 * by every observable of the thread are made together, in the order their
 * changes came, so a turn of several changes wakes the loop at most once.
 */
void owe(const std::shared_ptr<Subscription>& subscription);

/**
 * While one lives on a thread, the calls owed there wait, and the outermost
 * one makes them as it ends: a timer tick that stores new values has them
 * heard before it returns, with no wake of the loop of their own. Calls owed
 * by a change made in one of these calls are made on the next turn.
 */
class Batch {
public:
    Batch();
    ~Batch();

    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
};

} // namespace velto::ObserverCalls
