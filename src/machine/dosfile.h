// Faults that tests can inject into the data-file writer.
#pragma once

namespace pc {

struct FileFaults {
    bool fail_create = false;   // the new file cannot be created
    int short_write_bytes = -1; // >= 0: the disk takes only this many bytes
    bool fail_rename = false;   // the finished file cannot be put in place
};
FileFaults& file_faults();

} // namespace pc
