// What one remote hosts refresh costs the main thread, against one CPU tick: the
// answer of a Prometheus server watching 10 hosts (as it comes back from the download
// helper) parsed, published and turned into readings. The exchange itself runs in the
// helper's process and is not counted. Prints the ratio of the medians.

#include "Support/RatioRun.h"
#include "Support/SwingingCPU.h"

#include <QCoreApplication>
#include <RemotePlugin/RemoteGaugeAdapter.h>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr const char* kTick = "BM_CPUTick";
constexpr const char* kRefresh = "BM_RemoteRefresh";
constexpr int kHosts = 10;

BENCHMARK(velto::bench::cpuTickFromSwingingStat)->Name(kTick)->Repetitions(5);

// The answer to the gauge's query, in the shape Prometheus 2.42 gives it: five series a
// host, the last host down.
QByteArray tenHosts() {
    QByteArray series;
    const char* figures[] = {"up", "cpu", "memory", "rx", "tx"};
    for (int host = 0; host < kHosts; ++host) {
        for (const char* figure : figures) {
            const QByteArray value =
                QByteArray(figure) == "up"
                    ? QByteArray(host == kHosts - 1 ? "0" : "1")
                    : QByteArray::number(0.01 * (host + 1) + 0.123456789, 'g', 17);
            if (!series.isEmpty())
                series += ',';
            series += R"({"metric":{"instance":"host-)" + QByteArray::number(host) +
                      R"(.example.org:9100","velto":")" + figure +
                      R"("},"value":[1797195913.602,")" + value + R"("]})";
        }
    }
    return R"({"status":"success","data":{"resultType":"vector","result":[)" + series + "]}}";
}

void BM_RemoteRefresh(benchmark::State& state) {
    auto source = std::make_shared<velto::RemoteMetricsSource>();
    velto::RemoteGaugeAdapter widget(source);
    const QByteArray body = tenHosts();
    for (auto _ : state) {
        source->answered(velto::HttpsGet::Answer{body, QString(), {}});
        benchmark::DoNotOptimize(widget.readings().data());
    }
    if (widget.readings().size() != 2 + 5 * kHosts)
        state.SkipWithError("the answer did not give every host's readings");
}
BENCHMARK(BM_RemoteRefresh)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return velto::bench::runAndPrintRatios(
        argc, argv, kTick,
        {{kRefresh, "remote refresh of 10 hosts (parse, publish, readings) / cpu tick"}});
}
