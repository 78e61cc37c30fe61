#pragma once

#include "profile_file.h"

#include <QObject>

#include <array>

namespace console {

constexpr int FADER_COUNT = static_cast<int>(storage::FADER_COUNT);
constexpr int FADER_MAX = 255;

// The 16 faders as every surface sees them: their values, and their names,
// label sizes and trough colours as loaded. The mouse, the keys, a restored
// snapshot and any remote all write here; widgets and the output follow the
// signals, so no surface needs to know about another.
class FaderModel : public QObject
{
    Q_OBJECT
public:
    explicit FaderModel(QObject *parent = nullptr);

    int value(int idx) const;
    std::array<int, FADER_COUNT> values() const { return _values; }
    // Values outside 0..255 are clamped; an index outside 0..15 is ignored.
    // Emits value_changed once, and only when the value actually changes, so
    // an observer that writes back what it was told ends the round trip.
    void set_value(int idx, int value);

    const storage::Profile &profile() const { return _profile; }
    // Needs FADER_COUNT entries in each list.
    void set_profile(storage::Profile profile);

signals:
    void value_changed(int idx, int value);
    void profile_changed();

private:
    std::array<int, FADER_COUNT> _values {};
    storage::Profile _profile;
};

} // namespace console
