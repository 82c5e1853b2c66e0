// A windowed run with no screen to show the game on (no display, or none that anybody can
// see). The game starts as always, reading its four data files (a missing one says so
// first); when it asks for the graphics mode the display refuses it, the game says
// "Requires a VGA monitor to play.", and the run ends with status 1 at its first wait:
// nobody could see, play or even quit it.
#pragma once

#include <string>

#include "platform/host/session.h"

namespace host {

class NoScreenHost final : public Session {
  public:
    // `why` says what stood in the window's way; it goes to standard error with the game's
    // message.
    NoScreenHost(const Options& options, std::string why)
        : Session(options), why_(std::move(why)) {}

    bool takes_mode(pc::Machine& m, uint8_t mode) override;

  protected:
    void pace(pc::Machine& m) override;

  private:
    std::string why_;
    bool refused_ = false;
};

} // namespace host
