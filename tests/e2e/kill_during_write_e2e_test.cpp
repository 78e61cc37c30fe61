#include "file_text.h"
#include "json_text.h"
#include "quendal_process.h"
#include "safe_write.h"
#include "temp_dir.h"
#include "udp_receiver.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using storage::Json;
using test_support::eventually;
using test_support::QuendalProcess;

namespace {

constexpr int ROUNDS = 50;
// The shutdown pauses 50 ms after its blackout before it writes anything,
// and then syncs each file to disk; the kills fall in the 100 ms after that
// pause, which spans the three writes.
constexpr int KILL_FROM_US = 50000;
constexpr int KILL_UNTIL_US = 150000;

std::vector<fs::path> temporaries(const fs::path &folder)
{
    std::vector<fs::path> found;
    for (const auto &entry : fs::directory_iterator(folder)) {
        if (storage::is_temporary_name(entry.path().filename().string()))
            found.push_back(entry.path());
    }
    return found;
}

// The file must parse and hold what was seeded: the program changes none of
// these values, so its own write and the seeded file agree on them.
void expect_intact(const fs::path &file, const std::function<bool(const Json &)> &holds_the_seed)
{
    Json parsed;
    try {
        parsed = storage::parse_json(test_support::slurp(file));
    } catch (const std::exception &error) {
        ADD_FAILURE() << file << ": " << error.what();
        return;
    }
    EXPECT_TRUE(holds_the_seed(parsed)) << file << ": " << parsed.dump();
}

} // namespace

// SIGTERM starts the orderly shutdown, which writes all three files; a
// SIGKILL up to 50 ms later lands before, during or after those writes.
TEST(KillDuringWriteE2eTest, EveryFileStaysWholeAndNoTemporaryOutlivesTheNextStart)
{
    test_support::TempDir data;
    test_support::TempDir scratch;
    // Takes the stream, so that no send fails on a port nobody listens on.
    test_support::UdpReceiver receiver { "127.0.0.1", 6454 };
    const fs::path settings = data.path() / "settings.json";
    const fs::path profile = data.path() / "sliderProfile.json";
    const fs::path positions = data.path() / "positions.json";
    const std::string seeded_settings =
        R"({"ip": "127.0.0.1", "maximized": false, "geometry": "300x200+10+10",)"
        R"( "colorBackground": "#000000", "colorAccent": "#1a1a1a", "colorText": "#ffffff"})";
    Json seeded_profile = Json::array();
    for (int i = 0; i < 16; ++i)
        seeded_profile.push_back(
            { { "name", "F" + std::to_string(i) }, { "font_size", 12 }, { "color", "#1a1a1a" } });
    const Json seeded_positions = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };

    std::mt19937 random(std::random_device {}());
    std::uniform_int_distribution<int> kill_after_us(KILL_FROM_US, KILL_UNTIL_US);
    int killed_with_temporaries = 0;
    int positions_rewritten = 0;
    int profile_rewritten = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round starts from the seed on one line, so that a rewrite shows.
        test_support::put(settings, seeded_settings);
        test_support::put(profile, seeded_profile.dump());
        test_support::put(positions, seeded_positions.dump());
        {
            QuendalProcess quendal(QUENDAL_EXE, data.path(), scratch.path() / "stdout");
            ASSERT_TRUE(eventually([&] { return quendal.catches(SIGTERM); }, 10s));
            quendal.signal(SIGTERM);
            std::this_thread::sleep_for(std::chrono::microseconds(kill_after_us(random)));
            quendal.signal(SIGKILL);
            ASSERT_TRUE(quendal.wait(10s));
        }
        if (!temporaries(data.path()).empty())
            ++killed_with_temporaries;
        // The seed has no blanks; the exit-time layout has.
        if (test_support::slurp(positions).find(' ') != std::string::npos)
            ++positions_rewritten;
        if (test_support::slurp(profile).find('\n') != std::string::npos)
            ++profile_rewritten;
        expect_intact(settings, [](const Json &value) {
            return value.is_object() && value.value("ip", "") == "127.0.0.1"
                && value.value("colorAccent", "") == "#1a1a1a";
        });
        expect_intact(profile, [&](const Json &value) { return value == seeded_profile; });
        expect_intact(positions, [&](const Json &value) { return value == seeded_positions; });
        if (HasFailure())
            return;
    }
    RecordProperty("rounds_that_left_temporaries", killed_with_temporaries);
    RecordProperty("rounds_that_rewrote_positions", positions_rewritten);
    RecordProperty("rounds_that_rewrote_the_profile", profile_rewritten);

    // One orderly run: its start clears what the kills left behind.
    QuendalProcess quendal(QUENDAL_EXE, data.path(), scratch.path() / "stdout");
    ASSERT_TRUE(eventually([&] { return quendal.catches(SIGTERM); }, 10s));
    quendal.signal(SIGTERM);
    EXPECT_EQ(quendal.wait(10s), 0);
    EXPECT_EQ(temporaries(data.path()), std::vector<fs::path> {});
    EXPECT_EQ(temporaries(data.path() / "sliderSaves"), std::vector<fs::path> {});
}
