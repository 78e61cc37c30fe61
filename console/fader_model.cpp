/*
 * Keeps sixteen fader values and one profile. set_value checks the index, clamps the value and
 * signals only a real change, while set_profile replaces the whole profile and then emits
 * profile_changed.
 */
#include "fader_model.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace console {

FaderModel::FaderModel(QObject *parent) : QObject(parent) { }

int FaderModel::value(int idx) const
{
    // An out-of-range index reads as 0, the same as an untouched fader, since _values starts
    // zeroed.
    if (idx < 0 || idx >= FADER_COUNT)
        return 0;
    return _values[static_cast<std::size_t>(idx)];
}

void FaderModel::set_value(int idx, int value)
{
    if (idx < 0 || idx >= FADER_COUNT)
        return;
    const int clamped = std::clamp(value, 0, FADER_MAX);
    int &held = _values[static_cast<std::size_t>(idx)];
    if (held == clamped)
        return;
    held = clamped;
    emit value_changed(idx, clamped);
}

void FaderModel::set_profile(storage::Profile profile)
{
    assert(profile.names.size() == storage::FADER_COUNT
        && profile.fonts.size() == storage::FADER_COUNT
        && profile.colors.size() == storage::FADER_COUNT);
    _profile = std::move(profile);
    emit profile_changed();
}

} // namespace console
