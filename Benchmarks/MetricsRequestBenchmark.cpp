// What serving velto's readings to Prometheus costs, against one CPU tick (from an
// in-memory proc/stat that changes on every tick, as the views' benchmarks have it):
//  - the text built from a machine's worth of readings (what the main thread does once
//    per change of the readings, never per request), with the plug-ins' tick times;
//  - one whole /metrics request on the loopback as the main thread serves it (accept,
//    read the head, send the text built beforehand, close), in the main thread's CPU
//    time, the scraper running on a thread of its own;
//  - the same on a connection kept from scrape to scrape, as a Prometheus server
//    scrapes: read the head, send the text.
// The scraper sends its requests in batches with a pause after each answer, so that the
// main thread falls idle between requests and each one wakes it, as a real scrape does;
// only the end of a batch wakes it otherwise. Prints each median and its ratio to the
// CPU tick.

#include "Support/RatioRun.h"
#include "Support/SwingingCPU.h"

#include <Metrics/MetricsEndpoint.h>
#include <Metrics/MetricsExposition.h>
#include <QCoreApplication>
#include <QTimer>
#include <VeltoPluginKit/TickLedger.h>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kTick = "BM_CPUTick";
constexpr const char* kBuild = "BM_MetricsTextBuild";
constexpr const char* kRequest = "BM_MetricsRequest";
constexpr const char* kRequestKept = "BM_MetricsRequestKept";
constexpr const char* kWake = "BM_IdleWake";
constexpr const char* kTickWoken = "BM_CPUTickWoken";
constexpr const char* kTickCold = "BM_CPUTickColdCaches";
constexpr int kRepetitions = 5;
/// Requests per batch, and the pause after each answer that lets the main thread fall idle.
constexpr int kBatch = 40;
constexpr auto kPause = std::chrono::microseconds(400);
/// The pause between two woken ticks.
constexpr int kPauseMs = 1;

using velto::MetricsExposition::OwnCost;
using velto::MetricsExposition::Reading;
using velto::MetricsExposition::Unit;

/// A desktop's readings: 16 cores, memory, two links, three file systems, sensors.
std::vector<Reading> desktopReadings() {
    std::vector<Reading> readings{{"cpu.total", "CPU", 0.23, Unit::Ratio}};
    for (int core = 0; core < 16; ++core)
        readings.push_back({"cpu.core." + std::to_string(core), "Core", 0.01 * core, Unit::Ratio});
    readings.push_back({"ram.used", "Memory", 8.5e9, Unit::Bytes, 3.2e10});
    readings.push_back({"gpu.utilization", "GPU", 0.12, Unit::Ratio});
    for (const char* link : {"eth0", "wlan0"}) {
        readings.push_back(
            {std::string("network.") + link + ".rx", "Download", 12345.0, Unit::BytesPerSecond});
        readings.push_back(
            {std::string("network.") + link + ".tx", "Upload", 2345.0, Unit::BytesPerSecond});
    }
    readings.push_back({"network.rx", "Download", 12345.0, Unit::BytesPerSecond});
    readings.push_back({"network.tx", "Upload", 2345.0, Unit::BytesPerSecond});
    for (const char* mount : {"/", "/home", "/boot/efi"})
        readings.push_back(
            {std::string("disk.") + mount + ".used", "Used", 1e11, Unit::Bytes, 5e11});
    for (const char* sensor : {"coretemp.package", "coretemp.core0", "nvme.composite"})
        readings.push_back({std::string("sensors.") + sensor, "Temp", 48.0, Unit::Celsius});
    return readings;
}

OwnCost ownCost() {
    OwnCost cost;
    for (const char* bundle : {"CPUGauge.bundle", "RAMGauge.bundle", "GPUGauge.bundle",
                               "NetworkGauge.bundle", "DiskGauge.bundle", "SensorsGauge.bundle"})
        cost.pluginTickSeconds.emplace_back(bundle, 1.25);
    cost.residentBytes = 9.6e7;
    return cost;
}

BENCHMARK(velto::bench::cpuTickFromSwingingStat)->Name(kTick)->Repetitions(kRepetitions);
// The floor the tray's cost is set against: a tick with its caches pushed out first. A
// fixed count, since each iteration first writes the caches over.
BENCHMARK(velto::bench::cpuTickFromSwingingStatColdCaches)
    ->Name(kTickCold)
    ->Iterations(300)
    ->Repetitions(kRepetitions);

void BM_MetricsTextBuild(benchmark::State& state) {
    const std::vector<Reading> readings = desktopReadings();
    const OwnCost cost = ownCost();
    for (auto _ : state) {
        std::string text = velto::MetricsExposition::exposition(readings, cost);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_MetricsTextBuild)->Repetitions(kRepetitions);

/// A scraper on a thread of its own: each request() makes kBatch blocking GET /metrics,
/// reading each answer to its end and pausing after it, then wakes the main thread's
/// event loop once. Over a new
/// loopback connection each time, closed by the server; or, as a Prometheus server
/// scrapes, over one connection kept from scrape to scrape.
class Scraper {
public:
    enum class Connection { New, Kept, None };
    Scraper(quint16 port, Connection connection)
        : m_port(port), m_connection(connection), m_thread([this] { run(); }) {}
    ~Scraper() {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
        if (m_kept >= 0)
            ::close(m_kept);
    }
    void request() {
        {
            const std::lock_guard lock(m_mutex);
            ++m_asked;
        }
        m_wake.notify_one();
    }
    int done() const { return m_done.load(); }
    std::int64_t received() const { return m_received.load(); }

private:
    void run() {
        int served = 0;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_quit || m_asked > served; });
                if (m_quit)
                    return;
            }
            for (int i = 0; i < kBatch; ++i) {
                scrapeOnce();
                std::this_thread::sleep_for(kPause);
            }
            ++served;
            m_done.store(served);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        }
    }
    void scrapeOnce() {
        if (m_connection == Connection::None) {
            // No request: only a wake of the main thread's loop from idle.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
            return;
        }
        if (m_connection == Connection::Kept) {
            scrapeKept();
            return;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            static constexpr char kHead[] =
                "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
            if (::send(fd, kHead, sizeof kHead - 1, MSG_NOSIGNAL) > 0) {
                char buffer[16384];
                ssize_t got = 0;
                while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                    m_received += got;
            }
        }
        ::close(fd);
    }
    // One scrape on the kept connection: the answer ends after Content-Length bytes.
    void scrapeKept() {
        if (m_kept < 0) {
            m_kept = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(m_port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(m_kept, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                return;
        }
        static constexpr char kHead[] = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(m_kept, kHead, sizeof kHead - 1, MSG_NOSIGNAL) <= 0)
            return;
        std::string answer;
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::recv(m_kept, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            m_received += got;
            answer.append(buffer, std::size_t(got));
            const std::size_t end = answer.find("\r\n\r\n");
            const std::size_t field = answer.find("Content-Length: ");
            if (end == std::string::npos || field == std::string::npos)
                continue;
            if (answer.size() >= end + 4 + std::stoull(answer.substr(field + 16)))
                return;
        }
    }

    quint16 m_port;
    Connection m_connection;
    int m_kept = -1;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_asked = 0;
    bool m_quit = false;
    std::atomic<int> m_done{0};
    std::atomic<std::int64_t> m_received{0};
    std::thread m_thread;
};

// One whole request as the main thread serves it: accept, read the head, answer with the
// text built beforehand, close (or, on a kept connection, read the head and answer); the
// CPU time of the main thread only (manual time), while the scraper runs on its own
// thread as a Prometheus server would in its own process.
void measureRequests(benchmark::State& state, Scraper::Connection connection) {
    velto::MetricsEndpoint endpoint;
    if (!endpoint.listen(QStringLiteral("127.0.0.1"), 0)) {
        state.SkipWithError("cannot listen on the loopback");
        return;
    }
    endpoint.setText(QByteArray::fromStdString(
        velto::MetricsExposition::exposition(desktopReadings(), ownCost())));
    Scraper scraper(endpoint.port(), connection);
    const int keptOpen = connection == Scraper::Connection::Kept ? 1 : 0;
    int asked = 0;
    for (auto _ : state) {
        const std::int64_t start = velto::TickLedger::threadCPUNanoseconds();
        scraper.request();
        ++asked;
        while (scraper.done() < asked || endpoint.openConnections() > keptOpen)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto spent = velto::TickLedger::threadCPUNanoseconds() - start;
        state.SetIterationTime(static_cast<double>(spent) / kBatch / 1e9);
    }
    if (connection != Scraper::Connection::None && scraper.received() == 0)
        state.SkipWithError("no answer");
}

// One CPU tick as velto pays for it: the main thread woken from idle by the tick's timer,
// then the tick (the same work as BM_CPUTick). A request wakes the thread just as well, so
// this is the like-for-like figure to set a request against.
void BM_CPUTickWoken(benchmark::State& state) {
    const std::unique_ptr<velto::bench::StatFolder> stat = velto::bench::swingingStat();
    velto::CPUMetricsSource source(stat->root());
    source.start(3600.0);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    int ticked = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        stat->advance();
        source.tick();
        benchmark::DoNotOptimize(source.latest());
        if (++ticked % kBatch != 0)
            timer.start(kPauseMs);
    });
    for (auto _ : state) {
        const std::int64_t start = velto::TickLedger::threadCPUNanoseconds();
        const int until = ticked + kBatch;
        timer.start(kPauseMs);
        while (ticked < until)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto spent = velto::TickLedger::threadCPUNanoseconds() - start;
        state.SetIterationTime(static_cast<double>(spent) / kBatch / 1e9);
    }
}
BENCHMARK(BM_CPUTickWoken)->UseManualTime()->Iterations(25)->Repetitions(kRepetitions);

// The floor of any request: the main thread woken from idle once per request, with
// nothing to serve.
void BM_IdleWake(benchmark::State& state) {
    measureRequests(state, Scraper::Connection::None);
}
BENCHMARK(BM_IdleWake)->UseManualTime()->Iterations(25)->Repetitions(kRepetitions);

void BM_MetricsRequest(benchmark::State& state) {
    measureRequests(state, Scraper::Connection::New);
}
// A fixed count of batches: each takes kBatch pauses of wall time whatever its CPU time.
BENCHMARK(BM_MetricsRequest)->UseManualTime()->Iterations(25)->Repetitions(kRepetitions);

void BM_MetricsRequestKept(benchmark::State& state) {
    measureRequests(state, Scraper::Connection::Kept);
}
BENCHMARK(BM_MetricsRequestKept)->UseManualTime()->Iterations(25)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return velto::bench::runAndPrintRatios(
        argc, argv, kTick,
        {{kBuild, "metrics text build / cpu tick"},
         {kRequest, "one /metrics request on a new connection, main thread / cpu tick"},
         {kRequestKept, "one /metrics request on a kept connection (as Prometheus scrapes), "
                        "main thread / cpu tick"},
         {kWake, "one wake of the idle main thread (the floor of any request) / cpu tick"},
         {kTickWoken, "one cpu tick woken by its timer / cpu tick"},
         {kRequestKept,
          "one /metrics request on a kept connection / one cpu tick woken by its timer",
          kTickWoken},
         {kRequest, "one /metrics request on a new connection / one cpu tick woken by its timer",
          kTickWoken},
         {kRequestKept,
          "one /metrics request on a kept connection / one wake of the idle main thread", kWake},
         {kRequestKept, "one /metrics request on a kept connection / one cpu tick with cold caches",
          kTickCold},
         {kRequest, "one /metrics request on a new connection / one cpu tick with cold caches",
          kTickCold}});
}
