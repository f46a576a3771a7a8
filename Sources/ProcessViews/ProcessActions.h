#pragma once

#include "ProcessCore/ProcessSignal.h"

#include <QString>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace velto {

/// What a row's context menu can do to its process.
enum class ProcessAction {
    End,       ///< SIGTERM: the process is asked to quit
    ForceQuit, ///< SIGKILL: the kernel ends it at once
};

/// Which actions a row offers and the texts around them.
namespace ProcessActions {

/// How long after "End process" a process that is still there may be forced to quit.
inline constexpr double kForceQuitDelay = 5.0;

/// The signal @p action sends.
int signalOf(ProcessAction action);

/// The actions a row's menu offers, in menu order: none for a process of another
/// user; "End process" for one's own; and "Force quit" too once "End process" was
/// sent at @p endSentAt and the process is still there @p kForceQuitDelay seconds
/// later (@p now, on the same clock).
std::vector<ProcessAction> offered(bool ownProcess, std::optional<double> endSentAt, double now);

/// The menu item and the confirming button: "End process", "Force quit".
QString title(ProcessAction action);
/// The confirmation's question, naming the process and its id.
QString question(ProcessAction action, const QString& name, pid_t pid);
/// What the action does, below the question.
QString explanation(ProcessAction action);
/// What became of the action, told plainly.
QString outcome(ProcessAction action, ProcessSignal::Result result, const QString& name);

} // namespace ProcessActions
} // namespace velto
