// The headless host: no window, no sound device, virtual time as fast as the machine runs.
#pragma once

#include "platform/host/session.h"

namespace host {

class HeadlessHost : public Session {
  public:
    explicit HeadlessHost(const Options& options) : Session(withHeadless(options)) {}

  private:
    static Options withHeadless(Options o) {
        o.headless = true;
        return o;
    }
};

} // namespace host
