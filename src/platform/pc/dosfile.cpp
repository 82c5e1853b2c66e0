// The DOS file services behind pc.h: the data files of the game's folder, read as DOS
// binary or text streams, and replaced whole so that a failure never loses the old file.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/pc/dosfile.h"
#include "platform/pc/machine.h"

namespace pc {

namespace {
FileFaults g_faults;
} // namespace

FileFaults& file_faults() {
    return g_faults;
}

int read_data_file(const char* name, uint8_t* buffer, int capacity, FileMode mode) {
    std::string path = machine().data_path(name);
    if (path.empty()) return -1;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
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
    std::string path = machine().data_path(name);
    if (path.empty() || size < 0) return false;
    std::string temp = path + ".new";
    if (g_faults.fail_create) return false;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    int limit = g_faults.short_write_bytes >= 0 && g_faults.short_write_bytes < size
                    ? g_faults.short_write_bytes
                    : size;
    int done = 0;
    while (done < limit) {
        ssize_t w = ::write(fd, data + done, size_t(limit - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += int(w);
    }
    ok = done == size;
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && !g_faults.fail_rename && std::rename(temp.c_str(), path.c_str()) == 0) {
        // Make the rename itself durable where the folder can be opened.
        std::string dir = machine().data_dir().empty() ? "." : machine().data_dir();
        int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        if (Host* h = machine().host()) h->on_file_written(machine(), name);
        return true;
    }
    std::remove(temp.c_str());
    return false;
}

} // namespace pc
