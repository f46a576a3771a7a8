/*
 * Fuzzes InfoDictionary::parse. For anything it accepts, it checks that text lookups of the
 * loader's keys return a value only when the stored value really is a string.
 */
#include "CodeSigning/InfoDictionary.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velto::platform;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QJsonObject> info = InfoDictionary::parse(bytes);
    if (!info)
        return 0;
    // The keys the loader reads; text lookups must never fail on other value types.
    for (const char* key : {"CFBundleExecutable", "CFBundleIdentifier", "CFBundleName",
                            "NSPrincipalClass", "VeltoPluginAPIVersion"}) {
        const std::optional<QString> text = InfoDictionary::string(*info, QLatin1String(key));
        // A number or array under one of these keys must give nullopt, not converted text.
        if (text && !info->value(QLatin1String(key)).isString())
            __builtin_trap();
    }
    return 0;
}
