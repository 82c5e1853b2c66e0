// The DOS file services behind pc.h: the data files of the game's folder (or of memory),
// read as DOS binary or text streams, replaced whole so that a failure never loses the old
// file, and shared with other copies of the game under a lock. The calls into the system
// are in os_files.cpp.
#include <cstdio>
#include <string>

#include "machine/dosfile.h"
#include "machine/machine.h"
#include "machine/os_files.h"

namespace pc {

namespace {

// Delivers a file's bytes as DOS reads them: all of them in binary mode; in text mode CR LF
// as LF, and nothing from the first Ctrl-Z on. `next` gives the file's next byte, or EOF.
template <class NextByte>
int read_stream(NextByte next, uint8_t* buffer, int capacity, FileMode mode) {
    int n = 0;
    if (mode == FileMode::Binary) {
        for (int c = 0; n < capacity && (c = next()) != EOF;) buffer[n++] = uint8_t(c);
        return n;
    }
    int c = next();
    while (n < capacity && c != EOF && c != 26) {
        int after = next();
        if (c == 13 && after == 10) { // CR LF reads as LF
            c = after;
            after = next();
        }
        buffer[n++] = uint8_t(c);
        c = after;
    }
    return n;
}

int read_memory_file(const MemoryFiles& files, const char* name, uint8_t* buffer, int capacity,
                     FileMode mode) {
    const MemoryFile* f = files.find(name);
    if (!f) return -1;
    size_t at = 0;
    return read_stream([&] { return at < f->bytes.size() ? int(f->bytes[at++]) : EOF; }, buffer,
                       capacity, mode);
}

} // namespace

FileFaults& file_faults() {
    return os::write_faults();
}

int read_data_file(const char* name, uint8_t* buffer, int capacity, FileMode mode) {
    const std::string path = machine().data_path(name);
    if (path.empty()) return -1;
    if (const MemoryFiles* files = machine().memory_files())
        return read_memory_file(*files, name, buffer, capacity, mode);
    // DOS opens only files: a folder, a FIFO or a device here is as good as missing, and
    // none of them is ever waited on.
    std::string why;
    std::FILE* f = os::open_regular_file(path, why);
    if (!f) {
        if (Host* h = machine().host()) h->on_file_unreadable(machine(), name, why.c_str());
        return -1;
    }
    const int n = read_stream([f] { return std::fgetc(f); }, buffer, capacity, mode);
    std::fclose(f);
    return n;
}

bool replace_data_file(const char* name, const uint8_t* data, int size) {
    const std::string path = machine().data_path(name);
    if (path.empty() || size < 0 || (size > 0 && !data)) return false;
    if (MemoryFiles* files = machine().memory_files())
        files->put(name, data, size_t(size)); // memory takes every byte, at once
    else if (os::replace_file(path, data, size_t(size)) == os::Replaced::Failed)
        return false;
    if (Host* h = machine().host()) h->on_file_written(machine(), name);
    return true;
}

void Host::begin_file_update(Machine& m, const char* name) {
    // Files in memory are this process's alone; there is no folder to lock.
    if (m.memory_files()) return;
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
