#pragma once

#include <QString>
#include <cstdint>
#include <optional>

/// The texts of the GPU views, from a utilization fraction in [0, 1] that may be
/// absent. Percentages round like printf's "%.0f": to nearest, halfway cases to even.
namespace velto::GPUGaugeFormat {

/// "%3.0f%%" of fraction × 100 ("  0%", " 37%", "100%"); without a value two spaces,
/// an em dash and a space, so that the dash stands where the figure's last digit would.
QString menuBarText(std::optional<double> fraction);
/// "Utilization  %.0f%%" of fraction × 100, two spaces after the word.
QString utilizationText(double fraction);
/// "%.0f%%" of fraction × 100: one accelerator's share in the detail view's list.
QString percentText(double fraction);
/// One accelerator's video memory: "1.5 GiB of 8 GiB video memory", or "1.5 GiB video
/// memory" where the total is unknown.
QString memoryText(std::uint64_t usedBytes, std::optional<std::uint64_t> totalBytes);
/// The note under the list when a figure was added up from the processes' GPU clients
/// and other users' processes could not be read.
QString onlyOwnProcessesText();
/// The line the detail view shows in place of the not-reported line while a card's
/// figure waits for its second reading.
QString measuringText();
/// The line the detail view shows when no accelerator reports a value.
QString notReportedText();
/// The caption below it that says why that happens.
QString notReportedExplanation();

} // namespace velto::GPUGaugeFormat
