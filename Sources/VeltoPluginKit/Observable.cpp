#include "ObserverCalls.h"

#include <QTimer>
#include <VeltoPluginKit/Observable.h>
#include <memory>

namespace velto {

using ObserverCalls::Subscription;

Observable::Observable(QObject* parent) : QObject(parent) {}

Observable::~Observable() = default;

void Observable::notifyWillChange() {
    Q_EMIT willChange();
}

void Observable::onChange(QObject* context, std::function<void()> callback) {
    // One pending flag per subscription coalesces a burst of changes into one call,
    // made after the new value has been stored.
    auto subscription = std::make_shared<Subscription>();
    subscription->context = context;
    subscription->callback = std::move(callback);
    if (context && context->thread() == thread()) {
        // The connection lives as long as the context; the subscription with it.
        connect(this, &Observable::willChange, context, [subscription] {
            if (subscription->pending) {
                return;
            }
            subscription->pending = true;
            ObserverCalls::owe(subscription);
        });
        return;
    }
    connect(this, &Observable::willChange, context, [subscription] {
        if (subscription->pending) {
            return;
        }
        subscription->pending = true;
        QTimer::singleShot(0, subscription->context.data(), [subscription] {
            subscription->pending = false;
            if (subscription->context) {
                subscription->callback();
            }
        });
    });
}

} // namespace velto
