#pragma once

#include <span>

namespace console {
class FaderModel;
}

namespace ui {

class Fader;

// Keeps `faders` (in fader index order) and the model in step: the
// operator's moves go to the model and the model's changes come back to the
// faders, each move once. The connections end with either side.
void bind_faders(console::FaderModel &model, std::span<Fader *const> faders);

} // namespace ui
