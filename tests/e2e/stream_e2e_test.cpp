#include "file_text.h"
#include "quendal_process.h"
#include "temp_dir.h"
#include "udp_receiver.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::eventually;
using test_support::QuendalProcess;
using Packet = std::vector<std::uint8_t>;

namespace {

class StreamE2eTest : public ::testing::Test
{
protected:
    test_support::TempDir data;
    test_support::TempDir scratch;
    // Binds the Art-Net port on loopback before each test starts the console.
    test_support::UdpReceiver receiver { "127.0.0.1", 6454 };

    std::unique_ptr<QuendalProcess> start(QuendalProcess::Options options = {})
    {
        // The child's stdout goes to a file in the scratch folder, which output() later reads.
        return std::make_unique<QuendalProcess>(
            QUENDAL_EXE, data.path(), scratch.path() / "stdout", options);
    }
    Packet next_packet(std::chrono::milliseconds wait = 5s)
    {
        auto packet = receiver.receive(wait);
        // Throwing turns a missing packet into a test failure instead of an empty vector.
        if (!packet)
            throw std::runtime_error("no packet arrived");
        return *packet;
    }
    // The latest of the packets that already arrived; empty if none did.
    Packet last_packet()
    {
        Packet last;
        // A zero wait drains only packets already queued, so the loop ends as soon as the queue is
        // empty.
        while (auto more = receiver.receive(0ms))
            last = *more;
        return last;
    }
    static bool silent(const Packet &packet)
    {
        return std::all_of(packet.begin() + 18, packet.end(), [](auto b) { return b == 0; });
    }
};

} // namespace

TEST_F(StreamE2eTest, FirstRunStreamsSilenceAndStopsWithABlackout)
{
    auto quendal = start();
    // The profile file's appearance marks the end of the start-up writes.
    ASSERT_TRUE(eventually([&] { return fs::exists(data.path() / "sliderProfile.json"); }, 10s));
    const auto files_ready = std::chrono::steady_clock::now();

    const Packet first = next_packet();
    // The stream starts 100 ms after start-up, which comes after the files.
    EXPECT_GE(std::chrono::steady_clock::now() - files_ready, 100ms);
    EXPECT_EQ(first.size(), 530u);
    // The first packet carries sequence 0, so nothing went out earlier.
    EXPECT_EQ(first[12], 0);
    EXPECT_TRUE(silent(first));
    for (const char *name : { "settings.json", "positions.json", "sliderProfile.json" })
        EXPECT_TRUE(fs::is_regular_file(data.path() / name)) << name;
    EXPECT_TRUE(fs::is_directory(data.path() / "sliderSaves"));

    const auto first_arrived = std::chrono::steady_clock::now();
    // Sequence numbers 1 to 5 must follow with no gap.
    for (int sequence = 1; sequence <= 5; ++sequence)
        EXPECT_EQ(next_packet()[12], sequence);
    // Each tick is armed 30 ms after the previous send, never sooner.
    EXPECT_GE(std::chrono::steady_clock::now() - first_arrived, 5 * 30ms - 5ms);

    quendal->signal(SIGTERM);
    ASSERT_EQ(quendal->wait(10s), 0);
    const Packet last = last_packet();
    // The last packet must be a full 530 bytes, not a fragment.
    ASSERT_EQ(last.size(), 530u);
    EXPECT_TRUE(silent(last));
    // An empty stdout means no send error was printed.
    EXPECT_EQ(quendal->output(), "");
}

TEST_F(StreamE2eTest, SavedPositionsGoOutInTheFirstPacketAndComeBackAtExit)
{
    const std::string positions = "[255, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7]";
    test_support::put(data.path() / "positions.json", positions);
    auto quendal = start();

    const Packet first = next_packet();
    EXPECT_EQ(first[12], 0);
    // Positions map to channels in order: the first two values land at bytes 18 and 19, and the
    // sixteenth at byte 33.
    EXPECT_EQ(first[18], 255);
    EXPECT_EQ(first[19], 128);
    EXPECT_EQ(first[33], 7);

    quendal->signal(SIGINT);
    ASSERT_EQ(quendal->wait(10s), 0);
    const Packet last = last_packet();
    EXPECT_TRUE(silent(last));
    // The file comes back byte for byte, because the seed already has the single-line layout that
    // the exit writes.
    EXPECT_EQ(test_support::slurp(data.path() / "positions.json"), positions);
}

TEST_F(StreamE2eTest, StopBeforeTheStreamStartsSendsExactlyOneBlackout)
{
    auto quendal = start();
    // The files exist before the 100 ms stream timer is even armed.
    ASSERT_TRUE(eventually([&] { return fs::exists(data.path() / "settings.json"); }, 10s));
    quendal->signal(SIGTERM);
    ASSERT_EQ(quendal->wait(10s), 0);

    const Packet only = next_packet();
    // With sequence 0 and silent data, the only packet is the stop's blackout.
    EXPECT_EQ(only[12], 0);
    EXPECT_TRUE(silent(only));
    EXPECT_FALSE(receiver.receive(200ms));
}

TEST_F(StreamE2eTest, TheStreamFollowsTheStoredAddress)
{
    // Loopback answers any 127.x.y.z address, so a second receiver can listen on 127.0.0.2.
    test_support::UdpReceiver other { "127.0.0.2", 6454 };
    test_support::put(data.path() / "settings.json", R"({"ip": "127.0.0.2", "maximized": false})");
    auto quendal = start();
    ASSERT_TRUE(other.receive(5s));
    // The default receiver stays quiet, showing that the stream does not also go to 127.0.0.1.
    EXPECT_FALSE(receiver.receive(100ms));
    quendal->signal(SIGHUP);
    EXPECT_EQ(quendal->wait(10s), 0);
}

TEST_F(StreamE2eTest, FilesThatCannotBeCreatedStopStartupWithStatusOne)
{
    fs::create_directory(data.path() / "sliderSaves");
    QuendalProcess::Options options;
    options.read_only_data_dir = true;
    // Root writes anywhere, so the program runs as an unprivileged user then.
    if (::geteuid() == 0)
        options.user = 65534;
    auto quendal = start(options);

    // The error box waits for the operator; a stop request dismisses it.
    ASSERT_TRUE(eventually([&] { return quendal->catches(SIGTERM); }, 10s));
    EXPECT_FALSE(quendal->wait(300ms)) << "the box stays until it is dismissed";
    quendal->signal(SIGTERM);
    EXPECT_EQ(quendal->wait(10s), 1);
    // No settings file and no packet: start-up stopped before it wrote anything or streamed.
    EXPECT_FALSE(fs::exists(data.path() / "settings.json"));
    EXPECT_FALSE(receiver.receive(100ms));
}

TEST_F(StreamE2eTest, AStdoutWithNoReaderCostsNeitherTheBlackoutNorTheFiles)
{
    // A name the resolver rejects: every tick writes a "Send error:" line
    // into the dead pipe.
    test_support::put(data.path() / "settings.json", R"({"ip": "a..b", "maximized": false})");
    QuendalProcess::Options options;
    options.stdout_reader_gone = true;
    auto quendal = start(options);
    ASSERT_TRUE(eventually([&] { return quendal->catches(SIGTERM); }, 10s));
    // The process must still be running 500 ms after start-up while its stdout has no reader.
    EXPECT_FALSE(quendal->wait(500ms)) << "the first diagnostic line must not end the process";
    quendal->signal(SIGTERM);
    ASSERT_EQ(quendal->wait(10s), 0);
    // Written at exit on one line; the first run wrote it indented.
    EXPECT_EQ(test_support::slurp(data.path() / "positions.json"),
        "[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]");
}

TEST_F(StreamE2eTest, AStopSignalTheParentIgnoredStaysIgnored)
{
    QuendalProcess::Options options;
    options.ignored_signals = { SIGINT };
    auto quendal = start(options);
    next_packet();
    ASSERT_TRUE(eventually([&] { return quendal->catches(SIGTERM); }, 10s));
    // The handler is installed for SIGTERM but not for SIGINT, so SIGINT's inherited ignore
    // disposition is kept.
    EXPECT_FALSE(quendal->catches(SIGINT));

    quendal->signal(SIGINT);
    EXPECT_FALSE(quendal->wait(200ms));
    // Drains the backlog so that the next packet is one sent after the SIGINT.
    while (receiver.receive(0ms)) { }
    EXPECT_NO_THROW(next_packet()) << "still streaming after SIGINT";

    quendal->signal(SIGTERM);
    ASSERT_EQ(quendal->wait(10s), 0);
    // The SIGTERM that follows still ends with a blackout.
    const Packet last = last_packet();
    EXPECT_TRUE(silent(last));
}
