#include "GPUCore/NvmlReader.h"

#include "GPUCore/GPUCalculator.h"
#include "GPUCore/NvmlLibrary.h"

namespace velto {

NvmlReader::NvmlReader(std::string libraryPath) : m_libraryPath(std::move(libraryPath)) {}

NvmlReader::~NvmlReader() = default;

void NvmlReader::release() {
    m_library.reset();
    m_nextAttempt.reset();
}

void NvmlReader::read(std::vector<GPUAccelerator>& into) {
    if (!m_library) {
        // A machine without the library would otherwise search the linker's paths on
        // every tick.
        if (m_nextAttempt && Clock::now() < *m_nextAttempt) {
            return;
        }
        m_library = NvmlLibrary::open(m_libraryPath);
        if (!m_library) {
            m_nextAttempt = Clock::now() + kRetryDelay;
            return;
        }
        m_nextAttempt.reset();
    }
    const std::optional<unsigned> count = m_library->deviceCount();
    if (!count) {
        // The driver went away under the session; start over with a fresh one later.
        m_library.reset();
        m_nextAttempt = Clock::now() + kRetryDelay;
        return;
    }
    for (unsigned index = 0; index < *count; ++index) {
        if (const std::optional<double> value =
                GPUCalculator::utilization(m_library->statistics(index))) {
            GPUAccelerator accelerator{m_library->name(index), *value};
            if (const auto memory = m_library->memory(index)) {
                accelerator.memoryUsedBytes = memory->first;
                accelerator.memoryTotalBytes = memory->second;
            }
            into.push_back(std::move(accelerator));
        }
    }
}

} // namespace velto
