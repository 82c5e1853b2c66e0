// The headless host needs nothing beyond what every session does: it presents nothing and
// never waits for the wall clock, so a tick costs only the game's own work.
#include "platform/headless/headless_host.h"
