#include "file_text.h"
#include "quendal_process.h"
#include "temp_dir.h"
#include "udp_receiver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::eventually;
using test_support::QuendalProcess;
using Packet = std::vector<std::uint8_t>;

namespace {

// The test name server answers every *.test name with this address.
constexpr const char *ANSWER = "127.0.0.10";
constexpr const char *NAME_SERVER = "127.0.0.53";
// NAME_SERVER:53 as /proc/net/udp spells it.
constexpr const char *NAME_SERVER_SOCKET = "3500007F:0035";
constexpr const char *NOT_RESOLVED_YET = "Send error: node.test: name not resolved yet";
const char *const FILES[] = { "settings.json", "positions.json", "sliderProfile.json" };

// Whether a socket is bound on NAME_SERVER:53.
bool name_server_bound()
{
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == NAME_SERVER_SOCKET && state == "07")
            return true;
    }
    return false;
}

// The test name server (a Python script) in a process of its own.
class SlowResolver
{
public:
    SlowResolver(const fs::path &log, const std::vector<std::string> &mode)
    {
        std::vector<std::string> args { "python3", SLOW_RESOLVER, "--bind", NAME_SERVER, "--answer",
            ANSWER, "--log", log.string() };
        args.insert(args.end(), mode.begin(), mode.end());
        std::vector<char *> argv;
        argv.reserve(args.size() + 1);
        for (auto &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const bool system_python = fs::exists("/usr/bin/python3");
        _pid = ::fork();
        if (_pid < 0)
            throw std::system_error(errno, std::generic_category(), "fork");
        if (_pid == 0) {
            // A test run that is killed must not leave port 53 taken.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (system_python)
                ::execv("/usr/bin/python3", argv.data());
            else
                ::execvp("python3", argv.data());
            ::_exit(127);
        }
        if (!eventually([&] { return !running() || name_server_bound(); }, 10s) || !running())
            throw std::runtime_error("the test name server did not start listening");
    }
    ~SlowResolver() { kill(); }
    SlowResolver(const SlowResolver &) = delete;
    SlowResolver &operator=(const SlowResolver &) = delete;

    void kill()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
            _pid = -1;
        }
    }

private:
    bool running() const { return ::waitpid(_pid, nullptr, WNOHANG) == 0; }

    pid_t _pid = -1;
};

class SlowResolverE2eTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: port 53 and a mount namespace for resolv.conf";
        if (!fs::exists(SLOW_RESOLVER))
            GTEST_SKIP() << "no test name server at " << SLOW_RESOLVER;
        test_support::put(resolv_conf, "");
        if (const std::string why = test_support::own_resolv_conf_unavailable(resolv_conf);
            !why.empty())
            GTEST_SKIP() << "no resolv.conf of its own for the console: " << why;
        if (name_server_bound())
            GTEST_SKIP() << "another program listens on " << NAME_SERVER << ":53";
        receiver.emplace(ANSWER, 6454);
    }

    std::unique_ptr<SlowResolver> start_resolver(
        const fs::path &log, const std::vector<std::string> &mode)
    {
        return std::make_unique<SlowResolver>(log, mode);
    }

    // The console streams to `ip` and looks names up at the test name
    // server with these resolv.conf options.
    std::unique_ptr<QuendalProcess> start_console(
        const std::string &ip, const std::string &resolver_options)
    {
        test_support::put(resolv_conf,
            "nameserver " + std::string(NAME_SERVER) + "\noptions " + resolver_options + "\n");
        test_support::put(
            data.path() / "settings.json", R"({"ip": ")" + ip + R"(", "maximized": false})");
        QuendalProcess::Options options;
        options.resolv_conf = resolv_conf;
        return std::make_unique<QuendalProcess>(
            QUENDAL_EXE, data.path(), scratch.path() / "stdout", options);
    }

    Packet next_packet(std::chrono::milliseconds wait = 5s)
    {
        auto packet = receiver->receive(wait);
        if (!packet)
            throw std::runtime_error("no packet arrived");
        return *packet;
    }

    // The last packet that arrived, once the console has gone.
    std::optional<Packet> last_packet()
    {
        std::optional<Packet> last;
        while (auto more = receiver->receive(0ms))
            last = std::move(more);
        return last;
    }

    // Removes the files the console read at start-up, so that finding them
    // after the stop shows that the stop wrote them.
    void remove_files()
    {
        for (const char *name : FILES)
            fs::remove(data.path() / name);
    }

    void expect_files_written()
    {
        for (const char *name : FILES)
            EXPECT_TRUE(fs::is_regular_file(data.path() / name)) << name;
    }

    static std::vector<std::string> lines(const std::string &text)
    {
        std::vector<std::string> all;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        return all;
    }

    static bool silent(const Packet &packet)
    {
        return packet.size() == 530
            && std::all_of(packet.begin() + 18, packet.end(), [](auto b) { return b == 0; });
    }

    // A tick that failed or was skipped leaves a gap in the sequence numbers.
    static void expect_follows(const Packet &previous, const Packet &packet)
    {
        ASSERT_EQ(packet.size(), 530u);
        ASSERT_EQ(packet[12], (previous[12] + 1) % 256);
    }

    // Receives `count` more packets, each following on from `previous`.
    void expect_consecutive(Packet &previous, int count)
    {
        auto arrived = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            const Packet packet = next_packet();
            const auto now = std::chrono::steady_clock::now();
            ASSERT_NO_FATAL_FAILURE(expect_follows(previous, packet)) << "packet " << i;
            // Only a sanity bound: a send that waited for a look-up would
            // take a second.
            ASSERT_LT(now - arrived, 200ms) << "packet " << i;
            previous = packet;
            arrived = now;
        }
    }

    test_support::TempDir data;
    test_support::TempDir scratch;
    fs::path resolv_conf = scratch.path() / "resolv.conf";
    std::optional<test_support::UdpReceiver> receiver;
};

} // namespace

TEST_F(SlowResolverE2eTest, ALateAnswerStartsTheStreamWithoutStallingIt)
{
    const fs::path log = scratch.path() / "queries.log";
    auto resolver = start_resolver(log, { "--delay", "1" });
    const auto started = std::chrono::steady_clock::now();
    // A one-second timeout would race the one-second answer and lose it.
    auto quendal = start_console("node.test", "timeout:2 attempts:1");

    const Packet first = next_packet(10s);
    remove_files();
    // Every tick until the answer failed with the same line and used up its
    // sequence number.
    const auto before = lines(quendal->output());
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.size(), first[12]);
    for (const auto &line : before)
        ASSERT_EQ(line, NOT_RESOLVED_YET);

    Packet previous = first;
    ASSERT_NO_FATAL_FAILURE(expect_consecutive(previous, 20));
    EXPECT_EQ(lines(quendal->output()).size(), before.size());

    quendal->signal(SIGTERM);
    ASSERT_EQ(quendal->wait(5s), 0);
    const auto last = last_packet();
    ASSERT_TRUE(last);
    EXPECT_TRUE(silent(*last));
    expect_files_written();

    // One look-up after another, each a second long, not one per tick.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - started);
    EXPECT_LE(
        lines(test_support::slurp(log)).size(), static_cast<std::size_t>(seconds.count()) + 2);
}

TEST_F(SlowResolverE2eTest, AStuckLookUpKeepsTheLastAddressAndDoesNotHoldUpTheStop)
{
    auto resolver = start_resolver(scratch.path() / "answering.log", { "--delay", "0" });
    // A look-up at a silent server takes ten seconds, far beyond this test.
    auto quendal = start_console("node.test", "timeout:5 attempts:2");
    Packet previous = next_packet(10s);
    remove_files();
    const std::string output = quendal->output();

    // While no server listens, look-ups are refused at once; then one hangs
    // at the server that never answers.
    resolver->kill();
    const fs::path never_log = scratch.path() / "never.log";
    resolver = start_resolver(never_log, { "--never" });
    ASSERT_TRUE(eventually([&] { return !test_support::slurp(never_log).empty(); }, 10s));

    // Not one tick lost since the first packet, and a second more of them.
    while (auto more = receiver->receive(0ms)) {
        ASSERT_NO_FATAL_FAILURE(expect_follows(previous, *more));
        previous = *more;
    }
    ASSERT_NO_FATAL_FAILURE(expect_consecutive(previous, 35));
    EXPECT_EQ(quendal->output(), output) << "no send failed";

    quendal->signal(SIGTERM);
    // Far less than what is left of the stuck look-up's ten seconds.
    ASSERT_EQ(quendal->wait(5s), 0);
    const auto last = last_packet();
    ASSERT_TRUE(last);
    EXPECT_TRUE(silent(*last));
    expect_files_written();
}

TEST_F(SlowResolverE2eTest, ANameTooLongIsNeverLookedUpNorQuotedInFull)
{
    std::string name;
    while (name.size() < 300)
        name += "segment-of-a-very-long-host-name.";
    name += "test";
    const fs::path log = scratch.path() / "queries.log";
    auto resolver = start_resolver(log, { "--delay", "0" });
    auto quendal = start_console(name, "timeout:1 attempts:1");

    ASSERT_TRUE(eventually([&] { return lines(quendal->output()).size() >= 3; }, 10s));
    ASSERT_TRUE(eventually([&] { return quendal->catches(SIGTERM); }, 10s));
    remove_files();
    quendal->signal(SIGTERM);
    ASSERT_EQ(quendal->wait(5s), 0);

    const auto output = lines(quendal->output());
    for (const auto &line : std::set<std::string>(output.begin(), output.end())) {
        EXPECT_EQ(line.rfind("Send error: ", 0), 0u) << line;
        EXPECT_LT(line.size(), 200u) << line;
    }
    EXPECT_FALSE(last_packet()) << "not even the blackout has an address";
    expect_files_written();
    EXPECT_NE(test_support::slurp(data.path() / "settings.json").find(name), std::string::npos)
        << "the name is kept as typed";

    // A query of our own shows the server was listening and logging all along.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(probe, 0);
    const std::uint8_t query[] = { 0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, //
        5, 'p', 'r', 'o', 'b', 'e', 4, 't', 'e', 's', 't', 0, 0, 1, 0, 1 };
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(53);
    ::inet_pton(AF_INET, NAME_SERVER, &to.sin_addr);
    ::sendto(probe, query, sizeof query, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    ::close(probe);
    ASSERT_TRUE(eventually([&] { return !test_support::slurp(log).empty(); }, 5s));
    const auto queries = lines(test_support::slurp(log));
    ASSERT_EQ(queries.size(), 1u) << test_support::slurp(log);
    EXPECT_NE(queries[0].find(" probe.test 1"), std::string::npos) << queries[0];
}
