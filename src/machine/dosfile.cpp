// The DOS file services behind pc.h: the data files of the game's folder, read as DOS
// binary or text streams, replaced whole so that a failure never loses the old file, and
// shared with other copies of the game under a lock. The calls into the system are in
// os_files.cpp.
#include <cstdio>
#include <string>

#include "machine/dosfile.h"
#include "machine/machine.h"
#include "machine/os_files.h"

namespace pc {

FileFaults& file_faults() {
    return os::write_faults();
}

int read_data_file(const char* name, uint8_t* buffer, int capacity, FileMode mode) {
    const std::string path = machine().data_path(name);
    if (path.empty()) return -1;
    // DOS opens only files: a folder, a FIFO or a device here is as good as missing, and
    // none of them is ever waited on.
    std::string why;
    std::FILE* f = os::open_regular_file(path, why);
    if (!f) {
        if (Host* h = machine().host()) h->on_file_unreadable(machine(), name, why.c_str());
        return -1;
    }
    int n = 0;
    if (mode == FileMode::Binary) {
        if (capacity > 0) n = int(std::fread(buffer, 1, size_t(capacity), f));
    } else {
        int c = std::fgetc(f);
        while (n < capacity && c != EOF && c != 26) {
            int next = std::fgetc(f);
            if (c == 13 && next == 10) { // CR LF reads as LF
                c = next;
                next = std::fgetc(f);
            }
            buffer[n++] = uint8_t(c);
            c = next;
        }
    }
    std::fclose(f);
    return n;
}

bool replace_data_file(const char* name, const uint8_t* data, int size) {
    const std::string path = machine().data_path(name);
    if (path.empty() || size < 0 || (size > 0 && !data)) return false;
    if (os::replace_file(path, data, size_t(size)) == os::Replaced::Failed) return false;
    if (Host* h = machine().host()) h->on_file_written(machine(), name);
    return true;
}

void Host::begin_file_update(Machine& m, const char* name) {
    if (folder_lock_ < 0) folder_lock_ = os::lock_folder(m.dir_of(name));
}

void Host::end_file_update(Machine& m, const char* name) {
    (void)m, (void)name;
    os::unlock_folder(folder_lock_);
    folder_lock_ = -1;
}

void lock_data_file(const char* name) {
    if (Host* h = machine().host()) h->begin_file_update(machine(), name);
}

void unlock_data_file(const char* name) {
    if (Host* h = machine().host()) h->end_file_update(machine(), name);
}

} // namespace pc
