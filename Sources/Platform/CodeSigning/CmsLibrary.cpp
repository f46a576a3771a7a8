/*
 * Loads the CMS library on demand and hands out its function table. besideThisCode finds the
 * Frameworks folder next to the binary that holds this code. load tries that file first and then
 * the plain soname. api caches load's outcome, success or failure, so the attempt happens only
 * once per process.
 */
#include "CodeSigning/CmsLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace velto::platform::CmsLibrary {
namespace {

using Entry = const CmsSignature::Api* (*)();

// Contents/Frameworks beside the Contents/Linux folder of the executable or
// library that this code was linked into.
QString besideThisCode() {
    Dl_info info{};
    // The address of api identifies the binary this code is linked into, and dladdr reports that
    // binary's file path.
    if (dladdr(reinterpret_cast<const void*>(&api), &info) == 0 || !info.dli_fname)
        return QString();
    const QString folder = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    // For example, /A.app/Contents/Linux/host gives /A.app/Contents/Frameworks/libVeltoCms.so.1.
    return QDir::cleanPath(folder + QStringLiteral("/../Frameworks/") + QLatin1String(kSoname));
}

Result<const CmsSignature::Api*> load() {
    using R = Result<const CmsSignature::Api*>;
    void* library = nullptr;
    if (const QString path = besideThisCode(); !path.isEmpty() && QFile::exists(path))
        library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror reports the last failure, which is that of the soname search.
        const char* reason = dlerror();
        return R::failure(
            QStringLiteral("signatures cannot be checked: %1")
                .arg(reason ? QString::fromLocal8Bit(reason) : QString::fromLatin1(kSoname)));
    }
    // Kept loaded for the process's life: its functions are handed out.
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "velto_cms_api_v1"));
    const CmsSignature::Api* table = entry ? entry() : nullptr;
    // Both check and sign must be present; a table missing either is refused the same way as a
    // missing entry point.
    if (!table || !table->check || !table->sign)
        return R::failure(QStringLiteral("signatures cannot be checked: %1 has no entry point")
                              .arg(QLatin1String(kSoname)));
    return table;
}

} // namespace

Result<const CmsSignature::Api*> api() {
    // C++ runs a function-local static's initialiser only once, even when first calls overlap, so
    // load runs a single time.
    static const Result<const CmsSignature::Api*> loaded = load();
    return loaded;
}

} // namespace velto::platform::CmsLibrary
