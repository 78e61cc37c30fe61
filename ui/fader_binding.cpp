/*
 * Gives each fader the model's value at its index, then wires both ways: moved calls set_value,
 * and value_changed for that index comes back through show_value, which never emits moved, so
 * nothing echoes.
 */
#include "fader_binding.h"

#include "fader.h"
#include "fader_model.h"

namespace ui {

void bind_faders(console::FaderModel &model, std::span<Fader *const> faders)
{
    for (std::size_t i = 0; i < faders.size(); ++i) {
        Fader *fader = faders[i];
        const int idx = static_cast<int>(i);
        fader->show_value(model.value(idx));
        QObject::connect(fader, &Fader::moved, &model,
            [&model, idx](int value) { model.set_value(idx, value); });
        QObject::connect(&model, &console::FaderModel::value_changed, fader,
            [fader, idx](int changed, int value) {
                if (changed == idx)
                    fader->show_value(value);
            });
    }
}

} // namespace ui
