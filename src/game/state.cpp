// The game's one record of variables and its save buffers.
#include "game/state.h"

#include <cstring>

#include "data/assets.h"
#include "data/hiscores.h"
#include "display/page.h"
#include "display/palette.h"
#include "libc/rand.h"

namespace kel {

GameState game;
uint8_t well_save[kWellSaveBytes];
uint8_t cell_save[3][kCellBytes];

void reset_all_state() {
    game = GameState{};
    std::memset(well_save, 0, sizeof well_save);
    std::memset(cell_save, 0, sizeof cell_save);
    reset_pages();
    reset_palette_animation();
    reset_assets();
    reset_high_scores();
    srand(1);
}

} // namespace kel
