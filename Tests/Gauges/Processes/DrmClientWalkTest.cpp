#include "ProcessCore/DrmClientWalk.h"

#include "DrmFdinfoTexts.h"
#include "ProcessFixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velto {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kGameRenderA = 9288864723;
constexpr std::uint64_t kGameRenderB = 9738864723;

// A walk over a fixture root whose steady clock the test moves by hand.
class DrmClientWalkTest : public testing::Test {
protected:
    void descriptor(pid_t pid, int fd, std::string_view fixture,
                    const std::string& device = "/dev/dri/renderD128") {
        test::writeDescriptor(root, pid, fd, device, test::fdinfoFixture(fixture));
    }

    std::vector<std::uint64_t> clientIds(const DrmClientWalk::Reading& reading) {
        std::vector<std::uint64_t> ids;
        for (const DrmClient& client : reading.clients) {
            ids.push_back(client.key.id);
        }
        return ids;
    }

    static std::uint64_t render(const DrmClient& client) {
        for (const DrmEngineUse& engine : client.engines) {
            if (engine.name == "render") {
                return engine.busyNanoseconds;
            }
        }
        return 0;
    }

    test::FixtureRoot root;
    std::chrono::steady_clock::time_point now{1000s};
    DrmClientWalk walk{root.folder(), [this] { return now; }};
};

TEST_F(DrmClientWalkTest, AClientOnSeveralDescriptorsOrProcessesCountsOnceAtItsLargest) {
    descriptor(100, 5, "i915-game-a.txt");
    descriptor(100, 6, "i915-game-b.txt", "/dev/dri/card0"); // dup()ed, read a moment later
    descriptor(101, 4, "i915-game-a.txt");                   // a child after fork()
    descriptor(102, 3, "i915-compositor-a.txt");
    // Not a DRM device: its fdinfo is never opened, whatever it says.
    descriptor(102, 4, "amdgpu-game-a.txt", "socket:[4421]");
    const DrmClientWalk::Reading& reading = walk.read();
    EXPECT_TRUE(reading.taken);
    EXPECT_FALSE(reading.someProcessesUnread);
    EXPECT_EQ(walk.descriptorCount(), 4u);
    EXPECT_EQ(clientIds(reading), (std::vector<std::uint64_t>{3, 7}));
    EXPECT_EQ(render(reading.clients[1]), kGameRenderB);
}

TEST_F(DrmClientWalkTest, FoundDescriptorsAreReadAloneUntilTheNextScan) {
    descriptor(100, 5, "i915-game-a.txt");
    descriptor(102, 3, "i915-compositor-a.txt");
    walk.read();
    EXPECT_FALSE(walk.previous().taken) << "nothing before the first reading";
    EXPECT_EQ(walk.scanCount(), 1u);

    // A process that opens the GPU after the scan waits for the next one.
    descriptor(103, 8, "xe-browser-a.txt");
    test::writeDescriptor(root, 100, 5, "/dev/dri/renderD128",
                          test::fdinfoFixture("i915-game-b.txt"));
    now += 1s;
    EXPECT_EQ(clientIds(walk.read()), (std::vector<std::uint64_t>{3, 7}));
    EXPECT_EQ(walk.scanCount(), 1u);
    EXPECT_EQ(render(walk.read().clients[1]), kGameRenderB) << "each reading reads afresh";
    EXPECT_TRUE(walk.previous().taken);

    // The compositor ends: its descriptor is forgotten at once, not at the next scan.
    test::removeProcess(root, 102);
    now += 1s;
    EXPECT_EQ(clientIds(walk.read()), (std::vector<std::uint64_t>{7}));
    EXPECT_EQ(walk.descriptorCount(), 1u);

    now += DrmClientWalk::kRescanPeriod;
    EXPECT_EQ(clientIds(walk.read()), (std::vector<std::uint64_t>{4, 7}));
    EXPECT_EQ(walk.scanCount(), 2u);

    walk.reset();
    walk.read();
    EXPECT_EQ(walk.scanCount(), 3u) << "a reset walk scans on its next reading";
    EXPECT_FALSE(walk.previous().taken);
}

TEST_F(DrmClientWalkTest, CountersThatFallAreHeldUntilTheyCatchUp) {
    descriptor(100, 5, "i915-game-b.txt");
    walk.read();
    descriptor(100, 5, "i915-game-a.txt");
    EXPECT_EQ(render(walk.read().clients.at(0)), kGameRenderB);
    test::writeDescriptor(root, 100, 5, "/dev/dri/renderD128",
                          test::i915Fdinfo(7, kGameRenderB + 1));
    EXPECT_EQ(render(walk.read().clients.at(0)), kGameRenderB + 1);
}

TEST_F(DrmClientWalkTest, ProcessesWhoseDescriptorsCannotBeListedAreFlagged) {
    descriptor(100, 5, "i915-game-a.txt");
    // Ended between the listing of /proc and the look at its descriptors.
    root.write(QStringLiteral("proc/101/stat"), "");
    EXPECT_FALSE(walk.read().someProcessesUnread) << "a process that ended hides nothing";
    // A folder that cannot be opened as one: what another user's process gives.
    root.write(QStringLiteral("proc/102/fd"), "");
    now += DrmClientWalk::kRescanPeriod;
    const DrmClientWalk::Reading& reading = walk.read();
    EXPECT_TRUE(reading.someProcessesUnread);
    EXPECT_EQ(clientIds(reading), (std::vector<std::uint64_t>{7}));
}

// The real /proc as a user who is not root: pid 1's descriptors are closed to it.
TEST_F(DrmClientWalkTest, OnTheRealProcOtherUsersProcessesAreUnread) {
    const auto unreadAsUser = [] {
        DrmClientWalk system("/");
        return system.read().someProcessesUnread;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(unreadAsUser());
        return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // nobody
        const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(!dropped ? 2 : unreadAsUser() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DrmClientWalkTest, WithoutAProcFolderNoReadingIsTaken) {
    DrmClientWalk nowhere((root.path() + QStringLiteral("/missing")).toStdString());
    const DrmClientWalk::Reading& reading = nowhere.read();
    EXPECT_FALSE(reading.taken);
    EXPECT_TRUE(reading.clients.empty());
}

} // namespace
} // namespace velto
