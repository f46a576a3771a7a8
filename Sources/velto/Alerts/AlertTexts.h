#pragma once

#include "Alerts/AlertLevel.h"
#include "Alerts/AlertRule.h"

#include <QString>
#include <QTime>
#include <VeltoPluginKit/GaugeReadings.h>

/**
 * The words of an alert's notification: the summary names the reading, its value and how
 * long it has stayed beyond ("CPU at 97% for 2 minutes"), the body the level and its
 * threshold ("Warning: above 90% since 14:02"). Every value is written by ReadingFormat.
 */
namespace velto::AlertTexts {

struct Notification {
    QString summary;
    QString body;
};

/// How long something has lasted, in the largest whole unit it has reached: "10 seconds",
/// "1 minute", "2 hours". Rounded down, so that the words never claim more than happened;
/// a negative or unknown span reads "0 seconds".
QString duration(double seconds);

/**
 * The notification for @p reading at @p level under @p rule, @p stayed seconds after it
 * went beyond the warning threshold at @p since (wall-clock time of day; an invalid time
 * leaves "since" out). The label falls back to the reading's key where it has none.
 */
Notification notification(const Reading& reading, const AlertRule& rule, AlertLevel level,
                          double stayed, QTime since);

} // namespace velto::AlertTexts
