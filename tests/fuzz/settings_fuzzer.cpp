#include "fuzz_input.h"
#include "settings_file.h"

using storage::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::InputFile input;
    const std::string text(reinterpret_cast<const char *>(data), size);
    const storage::SettingsLoad load = storage::read_settings(input.hold(data, size));

    fuzz::check(load.settings.is_object());
    const Json defaults = storage::default_settings();
    for (auto known = defaults.begin(); known != defaults.end(); ++known)
        fuzz::check(load.settings.contains(known.key()));
    // Only a file with something in it can be worth a backup, and then whole.
    fuzz::check(!load.damaged_bytes || (!text.empty() && *load.damaged_bytes == text));
    if (load.damaged_bytes)
        fuzz::check(load.write_back && load.settings == defaults);
    bool usable = false;
    try {
        usable = storage::parse_json(text).is_object();
    } catch (const Json::exception &) { }
    fuzz::check(usable || text.empty() || load.damaged_bytes);
    // Left alone means taken exactly as it was.
    if (!load.write_back)
        fuzz::check(load.settings == storage::parse_json(text));

    // Whatever was loaded must write out and read back the same.
    fuzz::check(storage::parse_json(storage::dump_indented(load.settings)) == load.settings);
    fuzz::check(storage::parse_json(storage::dump_one_line(load.settings)) == load.settings);
    for (const char byte : storage::dump_indented(load.settings))
        fuzz::check((static_cast<unsigned char>(byte) & 0x80) == 0);
    return 0;
}
