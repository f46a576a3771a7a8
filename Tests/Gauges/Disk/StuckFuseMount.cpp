/*
 * Runs a minimal FUSE server on its own thread: it answers init, getattr and lookup for an empty
 * root directory, and holds each statfs until release() sets an answer. The constructor mounts it
 * in a private mount namespace and starts serve(). The destructor wakes serve() through an
 * eventfd, joins it, then unmounts. m_mutex guards the held request ids, the answer and the seen
 * flag, which serve(), release() and waitForStatfs() share. answerStatfs is always called without
 * the lock held, since it takes the lock itself.
 */
#include "Gauges/Disk/StuckFuseMount.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace velto::test {
namespace {

std::string failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

// Each failure records its reason and returns with m_fuse still -1, so mounted() reads false; only
// the last step starts the server.
StuckFuseMount::StuckFuseMount() {
    // Only this thread, and the threads it starts from now on, see the mount.
    if (::unshare(CLONE_NEWNS) != 0) {
        m_error = failure("unshare(CLONE_NEWNS)");
        return;
    }
    // Recursive private propagation keeps the mount made below from showing up in the namespace
    // this one was copied from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        m_error = failure("making / private");
        return;
    }
    char folder[] = "/tmp/velto-stuck-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        m_error = failure("mkdtemp");
        return;
    }
    m_mountPoint = folder;
    // This descriptor goes to the kernel in the mount options, and serve() reads requests from it.
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
        m_error = failure("/dev/fuse");
        return;
    }
    // rootmode 40000 is the octal file type for a directory, given to the root; user_id and
    // group_id make the caller the mount's owner.
    const std::string options = "fd=" + std::to_string(fuse) +
                                ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                                ",group_id=" + std::to_string(::getgid());
    if (::mount("velto-stuck", m_mountPoint.c_str(), "fuse.velto-stuck", MS_NOSUID | MS_NODEV,
                options.c_str()) != 0) {
        m_error = failure("mounting FUSE");
        ::close(fuse);
        return;
    }
    m_fuse = fuse;
    // The eventfd serves only to wake the poll in serve() at shutdown.
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    m_server = std::thread([this] { serve(); });
}

StuckFuseMount::~StuckFuseMount() {
    if (m_server.joinable()) {
        // Writing to the eventfd ends serve()'s loop. Joining before closing the descriptors keeps
        // serve() from using closed ones.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
        m_server.join();
    }
    // MNT_DETACH unmounts even while the test still holds the mount busy.
    if (m_fuse >= 0) {
        ::umount2(m_mountPoint.c_str(), MNT_DETACH);
        // The last descriptor of the connection going away fails whatever it still holds.
        ::close(m_fuse);
    }
    if (m_wake >= 0) {
        ::close(m_wake);
    }
    if (!m_mountPoint.empty()) {
        ::rmdir(m_mountPoint.c_str());
    }
}

bool StuckFuseMount::waitForStatfs(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // Returns true as soon as serve() has seen any statfs, even one already answered.
    return m_changed.wait_for(lock, timeout, [this] { return m_statfsSeen; });
}

// The answer is set before the held ids are taken, so serve() answers any statfs that arrives
// after this lock directly. The held ones are answered outside the lock because answerStatfs takes
// it too.
void StuckFuseMount::release(std::uint64_t blocks, std::uint64_t freeBlocks) {
    std::vector<std::uint64_t> held;
    {
        const std::lock_guard lock(m_mutex);
        m_answer = {blocks, freeBlocks};
        held.swap(m_held);
    }
    for (const std::uint64_t unique : held) {
        answerStatfs(unique);
    }
}

// The header's length counts the header plus the body. FUSE wants errors as negative errno values,
// and with no body only the header is written.
void StuckFuseMount::reply(std::uint64_t unique, int error, const void* body, std::size_t size) {
    fuse_out_header header{};
    header.len = static_cast<std::uint32_t>(sizeof header + size);
    header.error = -error;
    header.unique = unique;
    iovec parts[2] = {{&header, sizeof header}, {const_cast<void*>(body), size}};
    [[maybe_unused]] const ssize_t written = ::writev(m_fuse, parts, size > 0 ? 2 : 1);
}

// Needs m_answer to be set, and both callers set or check it first. Free and available blocks are
// equal, so nothing is reserved: release(1000, 250) reads as 250 of 1000 blocks available.
void StuckFuseMount::answerStatfs(std::uint64_t unique) {
    fuse_statfs_out out{};
    {
        const std::lock_guard lock(m_mutex);
        out.st.blocks = m_answer->first;
        out.st.bfree = m_answer->second;
        out.st.bavail = m_answer->second;
    }
    out.st.bsize = 4096;
    out.st.frsize = 4096;
    out.st.namelen = 255;
    reply(unique, 0, &out, sizeof out);
}

// Fails every held request with EIO once the oldest has waited ten seconds. m_heldSince is set
// only when the first request of a batch is held.
void StuckFuseMount::failHeldPastTheirTime() {
    std::vector<std::uint64_t> held;
    {
        const std::lock_guard lock(m_mutex);
        if (m_held.empty() ||
            std::chrono::steady_clock::now() - m_heldSince < std::chrono::seconds(10)) {
            return;
        }
        held.swap(m_held);
    }
    for (const std::uint64_t unique : held) {
        reply(unique, EIO, nullptr, 0);
    }
}

void StuckFuseMount::serve() {
    // The kernel wants room for a whole write request of max_write bytes.
    std::vector<char> buffer(64 * 1024 + 4096);
    for (;;) {
        failHeldPastTheirTime();
        pollfd waits[2] = {{m_fuse, POLLIN, 0}, {m_wake, POLLIN, 0}};
        // The 100 ms timeout brings the loop back to failHeldPastTheirTime even when no request
        // arrives.
        if (::poll(waits, 2, 100) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (waits[0].revents == 0 && waits[1].revents == 0) {
            continue;
        }
        // A wake-up from the destructor, or an error or hangup on the connection, ends serving.
        if (waits[1].revents != 0 || (waits[0].revents & (POLLERR | POLLHUP)) != 0) {
            return;
        }
        const ssize_t got = ::read(m_fuse, buffer.data(), buffer.size());
        // A read shorter than a request header is retried if it was interrupted or empty; any
        // other short read ends the loop.
        if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) {
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) {
                continue;
            }
            return;
        }
        fuse_in_header in{};
        std::memcpy(&in, buffer.data(), sizeof in);
        switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init{};
            // Copies no more than the kernel sent, so a shorter init struct leaves the rest at
            // zero.
            std::memcpy(&init, buffer.data() + sizeof in,
                        std::min(sizeof init, static_cast<std::size_t>(got) - sizeof in));
            fuse_init_out out{};
            // The reply offers the protocol version this file was compiled against.
            out.major = FUSE_KERNEL_VERSION;
            out.minor = FUSE_KERNEL_MINOR_VERSION;
            out.max_readahead = init.max_readahead;
            out.max_write = 64 * 1024;
            out.time_gran = 1;
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_GETATTR: {
            // Describes the root as a directory with inode 1, owned by the caller; every other
            // attribute stays zero.
            fuse_attr_out out{};
            out.attr.ino = 1;
            out.attr.mode = S_IFDIR | 0755;
            out.attr.nlink = 2;
            out.attr.uid = ::getuid();
            out.attr.gid = ::getgid();
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_STATFS: {
            std::unique_lock lock(m_mutex);
            m_statfsSeen = true;
            m_changed.notify_all();
            // Until release(), the request id is kept and no reply is sent, which leaves the
            // caller's statvfs blocked.
            if (!m_answer) {
                if (m_held.empty()) {
                    m_heldSince = std::chrono::steady_clock::now();
                }
                m_held.push_back(in.unique);
                break;
            }
            lock.unlock();
            answerStatfs(in.unique);
            break;
        }
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            break; // no answer is expected
        // Every lookup fails with ENOENT, so the root looks empty.
        case FUSE_LOOKUP:
            reply(in.unique, ENOENT, nullptr, 0);
            break;
        default:
            // Any other operation is reported as unsupported.
            reply(in.unique, ENOSYS, nullptr, 0);
            break;
        }
    }
}

} // namespace velto::test
