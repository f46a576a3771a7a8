#pragma once

#include "Gauges/GaugeKit/FixtureRoot.h"

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace velto::test {

/// What a fixture process's /proc/<pid> files say.
struct FixtureProcess {
    pid_t pid = 100;
    std::string comm = "worker";
    char state = 'S';
    pid_t parentPid = 1;
    std::uint64_t flags = 0x400000;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t startTime = 1000;
    std::uint64_t residentPages = 10;
    uid_t uid = 1000;
    std::string commandLine;
};

/// A stat line as the kernel prints it, with the fields the list does not read filled in.
inline std::string statLine(const FixtureProcess& p) {
    return std::to_string(p.pid) + " (" + p.comm + ") " + p.state + ' ' +
           std::to_string(p.parentPid) + " " + std::to_string(p.pid) + " " + std::to_string(p.pid) +
           " 0 -1 " + std::to_string(p.flags) + " 120 0 3 0 " + std::to_string(p.userTicks) + ' ' +
           std::to_string(p.systemTicks) + " 0 0 20 0 1 0 " + std::to_string(p.startTime) +
           " 2211840 " + std::to_string(p.residentPages) +
           " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 1 0 0 0 0 0\n";
}

inline void writeProcess(const FixtureRoot& root, const FixtureProcess& p) {
    const QString folder = QStringLiteral("proc/%1/").arg(p.pid);
    root.write(folder + QStringLiteral("stat"), statLine(p));
    root.write(folder + QStringLiteral("statm"),
               "540 " + std::to_string(p.residentPages) + " 100 10 0 200 0\n");
    const std::string id = std::to_string(p.uid);
    root.write(folder + QStringLiteral("status"),
               "Name:\t" + p.comm + "\nUmask:\t0022\nState:\tS (sleeping)\nPid:\t" +
                   std::to_string(p.pid) + "\nUid:\t" + id + '\t' + id + '\t' + id + '\t' + id +
                   "\nGid:\t100\t100\t100\t100\n");
    root.write(folder + QStringLiteral("cmdline"), p.commandLine);
}

/// Descriptor @p fd of process @p pid: its fd/<fd> link to @p target (a path, or what the
/// kernel writes for things without one, "socket:[4421]"), and its fdinfo text.
inline void writeDescriptor(const FixtureRoot& root, pid_t pid, int fd, const std::string& target,
                            std::string_view fdinfo) {
    const QString folder = root.path() + QStringLiteral("/proc/%1/fd").arg(pid);
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string link = (folder + QStringLiteral("/%1").arg(fd)).toStdString();
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
    root.write(QStringLiteral("proc/%1/fdinfo/%2").arg(pid).arg(fd), fdinfo);
}

inline void removeProcess(const FixtureRoot& root, pid_t pid) {
    for (const char* file : {"stat", "statm", "status", "cmdline"}) {
        root.remove(QStringLiteral("proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    }
    QDir(root.path() + QStringLiteral("/proc/%1").arg(pid)).removeRecursively();
}

} // namespace velto::test
