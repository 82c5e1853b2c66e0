// What os_files.h offers on top of the system's own calls, the same on every system.
#include <cstdio>
#include <string>

#include "machine/os_files.h"

namespace os {

// One set for the whole process, handed out by reference so that a test's change reaches later
// writes.
WriteFaults& write_faults() {
    static WriteFaults faults;
    return faults;
}

size_t bytes_the_disk_takes(size_t size) {
    const int limit = write_faults().short_write_bytes;
    // A limit of 40 turns 100 into 40 but leaves 30 as it is.
    return limit >= 0 && size_t(limit) < size ? size_t(limit) : size;
}

bool read_regular_file(const std::string& path, size_t max_bytes, std::string& text,
                       std::string& why) {
    std::FILE* f = open_regular_file(path, why);
    if (!f) return false;
    text.clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Checked before appending, so `text` never outgrows the limit; exactly `max_bytes` is
        // accepted.
        if (text.size() + n > max_bytes) {
            std::fclose(f);
            why = "it is larger than " + std::to_string(max_bytes) + " bytes";
            return false;
        }
        text.append(buf, n);
    }
    // fread returns 0 both at the end and on an error; ferror tells which, and must be asked
    // before the stream is closed.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) why = "it cannot be read to its end";
    return !failed;
}

} // namespace os
