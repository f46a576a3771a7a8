#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

// fdinfo texts of DRM clients as three drivers print them. None was recorded on a machine
// (this one has no GPU): each is written after the documentation named above it.
namespace velto::test {

// i915: the example of the kernel's i915 documentation (Documentation/gpu/i915.rst,
// "i915 DRM client usage stats implementation", Linux 6.1), tabs as the kernel prints them.
inline constexpr std::string_view kI915Fdinfo = "pos:\t0\n"
                                                "flags:\t0100002\n"
                                                "mnt_id:\t21\n"
                                                "ino:\t1073\n"
                                                "drm-driver:\ti915\n"
                                                "drm-pdev:\t0000:00:02.0\n"
                                                "drm-client-id:\t7\n"
                                                "drm-engine-render:\t9288864723 ns\n"
                                                "drm-engine-copy:\t2035071108 ns\n"
                                                "drm-engine-video:\t0 ns\n"
                                                "drm-engine-capacity-video:\t2\n"
                                                "drm-engine-video-enhance:\t0 ns\n";

// amdgpu: the common keys of the DRM usage stats document (Documentation/gpu/
// drm-usage-stats.rst, Linux 6.1) with amdgpu's engine names, memory per region in KiB,
// and lines of its own (pasid, amd-*) that are not DRM keys.
inline constexpr std::string_view kAmdgpuFdinfo = "pos:\t0\n"
                                                  "flags:\t02100002\n"
                                                  "mnt_id:\t24\n"
                                                  "ino:\t836\n"
                                                  "drm-driver:\tamdgpu\n"
                                                  "drm-pdev:\t0000:03:00.0\n"
                                                  "drm-client-id:\t13\n"
                                                  "pasid:\t32771\n"
                                                  "drm-memory-vram:\t12580 KiB\n"
                                                  "drm-memory-gtt: \t2048 KiB\n"
                                                  "drm-memory-cpu: \t0 KiB\n"
                                                  "amd-memory-visible-vram:\t12580 KiB\n"
                                                  "amd-evicted-vram:\t0 KiB\n"
                                                  "drm-engine-gfx:\t4145470000 ns\n"
                                                  "drm-engine-compute:\t0 ns\n"
                                                  "drm-engine-dma:\t1290 ns\n"
                                                  "drm-engine-dec:\t0 ns\n"
                                                  "drm-engine-enc:\t0 ns\n";

// xe, which counts busy cycles against the GPU's own clock instead of time: the cycle
// keys of later versions of the same document (drm-cycles-, drm-total-cycles-) and its
// memory keys per region (drm-total-, drm-resident-).
inline constexpr std::string_view kXeFdinfo = "pos:\t0\n"
                                              "flags:\t02100002\n"
                                              "mnt_id:\t26\n"
                                              "ino:\t1055\n"
                                              "drm-driver:\txe\n"
                                              "drm-client-id:\t4\n"
                                              "drm-pdev:\t0000:00:02.0\n"
                                              "drm-total-system:\t0\n"
                                              "drm-resident-system:\t0\n"
                                              "drm-total-vram0:\t23992 KiB\n"
                                              "drm-resident-vram0:\t23992 KiB\n"
                                              "drm-cycles-rcs:\t28257900\n"
                                              "drm-total-cycles-rcs:\t7655183225\n"
                                              "drm-cycles-bcs:\t0\n"
                                              "drm-total-cycles-bcs:\t7655183225\n"
                                              "drm-cycles-vcs:\t0\n"
                                              "drm-total-cycles-vcs:\t7655183225\n"
                                              "drm-engine-capacity-vcs:\t2\n";

/// An fdinfo text of a client in the layout above, with the given engine figures.
inline std::string i915Fdinfo(unsigned long long clientId, unsigned long long renderNanoseconds,
                              unsigned long long videoNanoseconds = 0,
                              std::string_view device = "0000:00:02.0") {
    return "pos:\t0\nflags:\t02100002\nmnt_id:\t21\nino:\t1073\ndrm-driver:\ti915\ndrm-pdev:\t" +
           std::string(device) + "\ndrm-client-id:\t" + std::to_string(clientId) +
           "\ndrm-engine-render:\t" + std::to_string(renderNanoseconds) +
           " ns\ndrm-engine-copy:\t0 ns\ndrm-engine-video:\t" + std::to_string(videoNanoseconds) +
           " ns\ndrm-engine-capacity-video:\t2\ndrm-engine-video-enhance:\t0 ns\n";
}

#ifdef VELTO_DRM_FIXTURES
/// The text of Tests/fixtures/drm/fdinfo/@p name; empty when it cannot be read.
inline std::string fdinfoFixture(std::string_view name) {
    std::ifstream file(std::string(VELTO_DRM_FIXTURES) + "/fdinfo/" + std::string(name));
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
#endif

} // namespace velto::test
