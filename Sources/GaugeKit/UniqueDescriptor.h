#pragma once

#include <unistd.h>

namespace velto {

/// Owns one file descriptor (a file, a socket, a pidfd) and closes it when it goes;
/// a negative descriptor, as a failed call returns, owns nothing.
class UniqueDescriptor {
public:
    explicit UniqueDescriptor(int fd) : m_fd(fd) {}
    ~UniqueDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace velto
