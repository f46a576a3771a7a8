#include "CodeSigning/SharedObjectLoader.h"

#include <VeltoPluginKit/PluginClassTable.h>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace velto::platform::SharedObjectLoader {

namespace {

template <typename T> Result<T> systemFailure(const char* what, int error) {
    return Result<T>::failure(
        QStringLiteral("%1: %2").arg(QLatin1String(what),
                                     QString::fromLocal8Bit(std::strerror(error))),
        error);
}

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

static QByteArray uniqueDescriptorPath(int fd) {
    // The dynamic linker knows loaded objects by the name they were opened
    // under, and descriptor numbers are reused once closed: a second plug-in
    // opened as "/proc/self/fd/7" would resolve to the first one. Each load
    // therefore gets a name of its own, the load count spelt in path
    // components that the kernel ignores: "./" for a one bit, an empty
    // component for a zero bit, lowest bit first.
    static quint64 loads = 0;
    QByteArray path = QByteArrayLiteral("/proc/self/fd/");
    for (quint64 count = ++loads; count > 0; count >>= 1)
        path += (count & 1) ? QByteArrayLiteral("./") : QByteArrayLiteral("/");
    return path + QByteArray::number(fd);
}

Result<LoadedObject> loadImage(const QByteArray& image, const QString& name) {
    using R = Result<LoadedObject>;
    if (image.size() > kMaxObjectBytes)
        return R::failure(QStringLiteral("shared object too large"));

    const int fd = ::memfd_create(name.toUtf8().left(200).constData(), MFD_ALLOW_SEALING);
    if (fd < 0)
        return systemFailure<LoadedObject>("memfd_create", errno);
    if (!writeAll(fd, image.constData(), image.size())) {
        const int error = errno;
        ::close(fd);
        return systemFailure<LoadedObject>("write", error);
    }
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        const int error = errno;
        ::close(fd);
        return systemFailure<LoadedObject>("sealing", error);
    }

    // The mapping keeps the sealed memory file alive; the descriptor is not
    // needed once the object is mapped, so no plug-in holds one for life.
    const QByteArray path = uniqueDescriptorPath(fd);
    ::dlerror();
    errno = 0;
    void* handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    const int error = errno;
    ::close(fd);
    if (!handle) {
        const char* reason = ::dlerror();
        // dlopen opens the path itself: with no descriptor left it fails there.
        const int cause = (error == EMFILE || error == ENFILE) ? error : 0;
        return R::failure(reason ? QString::fromLocal8Bit(reason) : QStringLiteral("dlopen failed"),
                          cause);
    }
    return LoadedObject{handle};
}

const kit::ClassTable* classTable(LoadedObject object) {
    if (!object.handle)
        return nullptr;
    using TableFunction = const kit::ClassTable* (*)();
    void* symbol = ::dlsym(object.handle, VELTO_PLUGIN_CLASS_TABLE_SYMBOL);
    if (!symbol)
        return nullptr;
    const auto function = reinterpret_cast<TableFunction>(symbol);
    const kit::ClassTable* table = function();
    if (!table || table->abiVersion != kit::kClassTableABIVersion ||
        (table->count > 0 && !table->records))
        return nullptr;
    return table;
}

} // namespace velto::platform::SharedObjectLoader
