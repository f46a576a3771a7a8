/*
 * Maps each process action to the signal it sends and to the texts around it, and decides which
 * actions a row's menu offers. offered holds back "Force quit" until enough time has passed since
 * "End process" was sent. title, question and explanation fill the menu item and the confirmation.
 * outcome turns the result of sending the signal into a sentence naming the process.
 */
#include "ProcessViews/ProcessActions.h"

#include <csignal>

namespace velto::ProcessActions {

int signalOf(ProcessAction action) {
    // Every action other than ForceQuit, which here is End, maps to SIGTERM.
    return action == ProcessAction::ForceQuit ? SIGKILL : SIGTERM;
}

std::vector<ProcessAction> offered(bool ownProcess, std::optional<double> endSentAt, double now) {
    if (!ownProcess) {
        return {};
    }
    std::vector<ProcessAction> actions{ProcessAction::End};
    // Example: End sent at 100.0 with a 5.0 s delay. At now 104.9 only End is offered; at 105.0
    // the difference equals the delay and Force quit is appended. Without endSentAt the test never
    // passes.
    if (endSentAt && now - *endSentAt >= kForceQuitDelay) {
        actions.push_back(ProcessAction::ForceQuit);
    }
    return actions;
}

QString title(ProcessAction action) {
    return action == ProcessAction::ForceQuit ? QStringLiteral("Force quit")
                                              : QStringLiteral("End process");
}

QString question(ProcessAction action, const QString& name, pid_t pid) {
    // Example: name "top" and pid 42 give “top” (process 42), which then goes into either
    // question.
    const QString process = QStringLiteral("\u201C%1\u201D (process %2)").arg(name).arg(pid);
    return action == ProcessAction::ForceQuit ? QStringLiteral("Force %1 to quit?").arg(process)
                                              : QStringLiteral("End %1?").arg(process);
}

QString explanation(ProcessAction action) {
    return action == ProcessAction::ForceQuit
               ? QStringLiteral("It is stopped at once; what it has not saved is lost.")
               : QStringLiteral("It is asked to quit and may save its work first.");
}

QString outcome(ProcessAction action, ProcessSignal::Result result, const QString& name) {
    const QString quoted = QStringLiteral("\u201C%1\u201D").arg(name);
    switch (result) {
    case ProcessSignal::Result::Sent:
        return action == ProcessAction::ForceQuit
                   ? QStringLiteral("%1 was forced to quit.").arg(quoted)
                   : QStringLiteral("%1 was asked to quit.").arg(quoted);
    case ProcessSignal::Result::Gone:
        return QStringLiteral("%1 had already ended.").arg(quoted);
    case ProcessSignal::Result::Replaced:
        return QStringLiteral("%1 had already ended; another process now has its id and was "
                              "left alone.")
            .arg(quoted);
    case ProcessSignal::Result::NotPermitted:
        return QStringLiteral("%1 may not be ended by you.").arg(quoted);
    // Failed breaks out to the general sentence after the switch, as does any value not listed, so
    // a text is always returned.
    case ProcessSignal::Result::Failed:
        break;
    }
    return QStringLiteral("%1 could not be signalled.").arg(quoted);
}

} // namespace velto::ProcessActions
