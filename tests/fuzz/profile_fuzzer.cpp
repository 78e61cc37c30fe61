/*
 * Loads each input as a profile through a real file, with a fixed accent. It then checks that
 * every list has one entry per fader, and that damaged input is kept whole and replaced by the
 * defaults. Last, it checks that the profile, once written out, reads back field for field.
 */
#include "fuzz_input.h"
#include "profile_file.h"

using storage::FADER_COUNT;
using storage::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::InputFile input;
    const Json accent = "#1a1a1a";
    const std::string text(reinterpret_cast<const char *>(data), size);
    const storage::ProfileLoad load = storage::read_profile(input.hold(data, size), accent);
    const storage::Profile &profile = load.profile;

    fuzz::check(profile.names.size() == FADER_COUNT && profile.fonts.size() == FADER_COUNT
        && profile.colors.size() == FADER_COUNT);
    // A backup of damaged bytes only comes from a non-empty file, and it holds that file byte for
    // byte.
    fuzz::check(!load.damaged_bytes || (!text.empty() && *load.damaged_bytes == text));
    if (load.damaged_bytes) {
        const storage::Profile defaults = storage::default_profile(accent);
        fuzz::check(profile.names == defaults.names && profile.fonts == defaults.fonts
            && profile.colors == defaults.colors);
    }

    // The file form holds exactly the three lists and reads back the same.
    const Json written =
        storage::parse_json(storage::dump_indented(storage::profile_to_json(profile)));
    fuzz::check(written.is_array() && written.size() == FADER_COUNT);
    for (std::size_t i = 0; i < FADER_COUNT; ++i) {
        // Exactly three members per fader, so nothing extra is written.
        fuzz::check(written[i].size() == 3);
        fuzz::check(written[i]["name"] == profile.names[i]);
        fuzz::check(written[i]["font_size"] == profile.fonts[i]);
        fuzz::check(written[i]["color"] == profile.colors[i]);
    }
    return 0;
}
