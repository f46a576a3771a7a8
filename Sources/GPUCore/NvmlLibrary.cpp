/*
 * Loads NVIDIA's management library at run time with dlopen, resolves its calls by name and
 * answers per-GPU questions through them. open() is the only way to make one: it resolves every
 * call, requires the five a reading needs, and runs the init call before handing the object out.
 * The destructor pairs that with the shutdown call and dlclose. Each query looks the device handle
 * up by index afresh and reports failure as an empty or absent result rather than an error.
 */
#include "GPUCore/NvmlLibrary.h"

#include "GPUCore/GPUCalculator.h"

#include <dlfcn.h>

namespace velto {
namespace {

// The versioned names first; drivers before their introduction have only the plain ones.
template <typename Function>
Function lookUp(void* handle, const char* versioned, const char* plain = nullptr) {
    void* symbol = ::dlsym(handle, versioned);
    if (!symbol && plain) {
        symbol = ::dlsym(handle, plain);
    }
    // A symbol that was not found stays null here, which open() checks for.
    return reinterpret_cast<Function>(symbol);
}

} // namespace

std::unique_ptr<NvmlLibrary> NvmlLibrary::open(const std::string& path) {
    // RTLD_NOW resolves the library's own symbols at load, so a broken install fails here and not
    // on a later call; RTLD_LOCAL keeps its symbols out of the global namespace.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        return nullptr;
    }
    // From here on the destructor gives the handle back, on every path out.
    std::unique_ptr<NvmlLibrary> library(new NvmlLibrary(handle));
    const auto init = lookUp<nvml::InitFunction>(handle, "nvmlInit_v2", "nvmlInit");
    library->m_shutdown = lookUp<nvml::ShutdownFunction>(handle, "nvmlShutdown");
    library->m_deviceGetCount =
        lookUp<nvml::DeviceGetCountFunction>(handle, "nvmlDeviceGetCount_v2", "nvmlDeviceGetCount");
    library->m_deviceGetHandleByIndex = lookUp<nvml::DeviceGetHandleByIndexFunction>(
        handle, "nvmlDeviceGetHandleByIndex_v2", "nvmlDeviceGetHandleByIndex");
    library->m_deviceGetUtilizationRates =
        lookUp<nvml::DeviceGetUtilizationRatesFunction>(handle, "nvmlDeviceGetUtilizationRates");
    library->m_deviceGetName = lookUp<nvml::DeviceGetNameFunction>(handle, "nvmlDeviceGetName");
    library->m_deviceGetMemoryInfo =
        lookUp<nvml::DeviceGetMemoryInfoFunction>(handle, "nvmlDeviceGetMemoryInfo");
    // The name and memory calls are left out of this check; name() and memory() test them for null
    // themselves.
    if (!init || !library->m_shutdown || !library->m_deviceGetCount ||
        !library->m_deviceGetHandleByIndex || !library->m_deviceGetUtilizationRates) {
        return nullptr;
    }
    // A failed init returns with m_initialised still false, so the destructor unloads without
    // calling shutdown.
    if (init() != nvml::kSuccess) {
        return nullptr;
    }
    library->m_initialised = true;
    return library;
}

NvmlLibrary::NvmlLibrary(void* handle) : m_handle(handle) {}

NvmlLibrary::~NvmlLibrary() {
    if (m_initialised) {
        m_shutdown();
    }
    ::dlclose(m_handle);
}

std::optional<unsigned> NvmlLibrary::deviceCount() const {
    unsigned int count = 0;
    if (m_deviceGetCount(&count) != nvml::kSuccess) {
        return std::nullopt;
    }
    return count;
}

QVariantMap NvmlLibrary::statistics(unsigned index) const {
    // Device handles belong to the library's session; there is nothing to give back.
    nvml::Device device = nullptr;
    nvml::Utilization rates{};
    if (m_deviceGetHandleByIndex(index, &device) != nvml::kSuccess ||
        m_deviceGetUtilizationRates(device, &rates) != nvml::kSuccess) {
        return {};
    }
    // rates.gpu goes in as the whole percent NVML gives, such as 37, under GPUCalculator's key;
    // rates.memory is not used.
    return {{GPUCalculator::utilizationKey(), QVariant::fromValue(rates.gpu)}};
}

QString NvmlLibrary::name(unsigned index) const {
    nvml::Device device = nullptr;
    char name[nvml::kDeviceNameBufferSize] = {};
    // A missing name call, a failed handle lookup or a failed name call all fall through to the
    // numbered default.
    if (m_deviceGetName && m_deviceGetHandleByIndex(index, &device) == nvml::kSuccess &&
        m_deviceGetName(device, name, sizeof name) == nvml::kSuccess) {
        // Terminated by the library; the last byte stays zero whatever it wrote.
        name[sizeof name - 1] = '\0';
        // An empty name falls back too, so GPU 1 then reads "NVIDIA GPU 1".
        if (name[0] != '\0') {
            return QString::fromUtf8(name);
        }
    }
    return QStringLiteral("NVIDIA GPU %1").arg(index);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> NvmlLibrary::memory(unsigned index) const {
    nvml::Device device = nullptr;
    nvml::Memory memory{};
    // A zero total, or more used than in all, is treated as unknown, so a caller never gets a used
    // share outside [0, 1].
    if (!m_deviceGetMemoryInfo || m_deviceGetHandleByIndex(index, &device) != nvml::kSuccess ||
        m_deviceGetMemoryInfo(device, &memory) != nvml::kSuccess || memory.total == 0 ||
        memory.used > memory.total) {
        return std::nullopt;
    }
    return std::pair<std::uint64_t, std::uint64_t>{memory.used, memory.total};
}

} // namespace velto
