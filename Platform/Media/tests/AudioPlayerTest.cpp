/*
 * Tests AudioPlayer with its null output and with a real PulseAudio daemon that runs only for the
 * test. PulseServer keeps the daemon in a temporary folder, and ScopedEnv leads the client library
 * there, or to a socket nobody serves, before the player is opened. Silent PCM of known length
 * goes in, and Written must report its duration in units of 100 ns.
 */
#include "TestFiles.h"

#include <Media/AudioPlayer.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace mcmedia;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
    // literals.
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        // A variable that was unset is removed again, since an empty value is not the same as
        // none.
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// A private PulseAudio daemon with a null sink, living in a temporary folder.
class PulseServer {
public:
    PulseServer()
    {
        const std::string env = "HOME=" + mctest::Quote(m_dir.Path()) +
                                " XDG_RUNTIME_DIR=" + mctest::Quote(m_dir.Path()) +
                                " XDG_CONFIG_HOME=" + mctest::Quote(m_dir.File("config"));
        // -D returns once the daemon is ready to take clients.
        m_running = mctest::Run("env " + env + " pulseaudio -D -n --exit-idle-time=-1 --disallow-exit " +
                                "--use-pid-file=yes --log-target=file:" + mctest::Quote(m_dir.File("log")) +
                                " --load='module-null-sink sink_name=mc_test' --load='module-native-protocol-unix "
                                "auth-anonymous=1 socket=" + m_dir.File("native") + "'");
    }
    ~PulseServer()
    {
        // The daemon has detached itself, so its process id comes from the file it keeps under
        // XDG_RUNTIME_DIR. Without a readable id there is nothing to stop.
        std::ifstream pidFile(m_dir.File("pulse/pid"));
        pid_t pid = 0;
        if (!(pidFile >> pid) || pid <= 0)
            return;
        // The system calls directly: older C library headers declare the wrappers without C linkage.
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        // A pidfd stays bound to one process, even if its number is given out again.
        if (fd < 0 || syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0) != 0) {
            if (fd >= 0)
                close(fd);
            return;
        }
        // A pidfd turns readable when its process ends, which works although the daemon is no
        // child of this one. The wait comes before m_dir is destroyed.
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 5000);  // the daemon's exit, bounded
        close(fd);
    }
    bool Running() const { return m_running; }
    std::string Address() const { return "unix:" + m_dir.File("native"); }
    std::string Home() const { return m_dir.Path(); }

private:
    mctest::TempDir m_dir;
    bool m_running = false;
};

} // namespace

TEST(AudioPlayer, NullSinkConsumesAndCounts)
{
    AudioPlayer player;
    std::vector<uint8_t> pcm(4410 * 4);  // 0.1 s of 44.1 kHz stereo
    EXPECT_EQ(player.Write(pcm.data(), pcm.size()).code(), MediaErrc::WrongState);
    ASSERT_TRUE(player.Open(44100, 2, "test", false));
    EXPECT_EQ(player.Kind(), AudioOutputKind::Null);
    ASSERT_TRUE(player.Write(pcm.data(), pcm.size()));
    // 4,410 frames at 44.1 kHz last 0.1 s, which is 1,000,000 units.
    EXPECT_EQ(player.Written(), 1000000);
    // A stereo 16-bit frame has 4 bytes, so 6 bytes would split one.
    EXPECT_EQ(player.Write(pcm.data(), 6).code(), MediaErrc::InvalidArgument);
    ASSERT_TRUE(player.Drain());
    ASSERT_TRUE(player.Flush());
    player.Close();
    EXPECT_EQ(player.Kind(), AudioOutputKind::None);
    EXPECT_EQ(player.Open(0, 2).code(), MediaErrc::InvalidArgument);
}

TEST(AudioPlayer, PlaysThroughAPulseAudioServerWhenOneAnswers)
{
    // Declared first and so destroyed last: the player goes and the environment is restored before
    // the daemon stops.
    PulseServer server;
    ASSERT_TRUE(server.Running()) << "no PulseAudio server could be started (Debian package pulseaudio)";
    ScopedEnv address("PULSE_SERVER", server.Address());
    ScopedEnv home("HOME", server.Home());
    ScopedEnv config("XDG_CONFIG_HOME", server.Home() + "/config");
    AudioPlayer player;
    ASSERT_TRUE(player.Open(48000, 1, "test"));
    EXPECT_EQ(player.Kind(), AudioOutputKind::PulseAudio);
    std::vector<uint8_t> pcm(4800 * 2);
    ASSERT_TRUE(player.Write(pcm.data(), pcm.size()));
    ASSERT_TRUE(player.Drain());  // the null sink played it out
    EXPECT_EQ(player.Written(), 1000000);
    ASSERT_TRUE(player.Flush());
}

TEST(AudioPlayer, FallsBackToTheNullSinkWithoutAServer)
{
    mctest::TempDir dir;
    // No process serves this socket, yet Open has to succeed with the null output.
    ScopedEnv address("PULSE_SERVER", "unix:" + dir.File("nobody-listens"));
    ScopedEnv home("HOME", dir.Path());
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    AudioPlayer player;
    ASSERT_TRUE(player.Open(48000, 1, "test"));
    EXPECT_EQ(player.Kind(), AudioOutputKind::Null);
    std::vector<uint8_t> pcm(480 * 2);
    ASSERT_TRUE(player.Write(pcm.data(), pcm.size()));
    ASSERT_TRUE(player.Drain());
    // 480 frames at 48 kHz last 10 ms, or 100,000 units.
    EXPECT_EQ(player.Written(), 100000);
}
