// The run without a screen.
#include "platform/host/no_screen_host.h"

#include <cstdio>

namespace host {

// Accepts every mode but 320x200 VGA; the first refusal prints the reason once, and the flag makes
// the next pace() end the process.
bool NoScreenHost::takes_mode(pc::Machine& m, uint8_t mode) {
    (void)m;
    if (mode != pc::kModeVga320x200) return true;
    if (!refused_) {
        std::fprintf(stderr, "kel: cannot open a window: %s\n", why_.c_str());
        std::fflush(stderr);
    }
    refused_ = true;
    return false;
}

void NoScreenHost::pace(pc::Machine& m) {
    if (refused_) exit_process(m, 1);
}

} // namespace host
