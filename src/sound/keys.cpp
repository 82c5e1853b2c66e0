// The keyboard polls, in the game's own values.
#include "sound/keys.h"

#include "machine/pc.h"

namespace kel {

uint8_t key_waiting() {
    return pc::key_waiting() ? 255 : 0;
}

uint8_t read_key() {
    return pc::read_key();
}

} // namespace kel
