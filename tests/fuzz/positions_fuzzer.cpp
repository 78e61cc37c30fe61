#include "fuzz_input.h"
#include "positions_file.h"

using storage::FADER_COUNT;

// Covers the start-up reader and the strict snapshot reader on the same
// input, since the two must agree wherever the snapshot is accepted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::InputFile input;
    const std::filesystem::path &path = input.hold(data, size);
    const auto positions = storage::read_positions(path);
    const storage::SnapshotRead snapshot = storage::read_snapshot(path);

    for (const auto &value : positions)
        fuzz::check(!value || (*value >= 0 && *value <= 255));
    fuzz::check(snapshot.values.size() <= FADER_COUNT);
    for (const int value : snapshot.values)
        fuzz::check(value >= 0 && value <= 255);
    fuzz::check(snapshot.error.has_value() != (snapshot.values.size() == FADER_COUNT));
    fuzz::check(!snapshot.error || !snapshot.error->empty());
    // Every value the snapshot took, start-up takes the same.
    for (std::size_t i = 0; i < snapshot.values.size(); ++i)
        fuzz::check(positions[i] == snapshot.values[i]);
    return 0;
}
