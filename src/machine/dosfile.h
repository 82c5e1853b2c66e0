// Faults that tests can inject into the data-file writer.
#pragma once

#include "machine/os_files.h"

namespace pc {

using FileFaults = os::WriteFaults;
FileFaults& file_faults();

} // namespace pc
