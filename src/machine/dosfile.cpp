// The DOS file services behind pc.h: the data files of the game's folder, read as DOS
// binary or text streams, and replaced whole so that a failure never loses the old file.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/dosfile.h"
#include "machine/machine.h"

namespace pc {

namespace {

FileFaults g_faults;

// The folder part of a data file's path, for making a rename durable.
std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Writes all of `data`, or as much as the disk (or an injected fault) takes.
bool write_all(int fd, const uint8_t* data, int size) {
    const int limit = g_faults.short_write_bytes >= 0 && g_faults.short_write_bytes < size
                          ? g_faults.short_write_bytes
                          : size;
    int done = 0;
    while (done < limit) {
        const ssize_t w = ::write(fd, data + done, size_t(limit - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += int(w);
    }
    return done == size;
}

} // namespace

FileFaults& file_faults() {
    return g_faults;
}

int read_data_file(const char* name, uint8_t* buffer, int capacity, FileMode mode) {
    std::string path = machine().data_path(name);
    if (path.empty()) return -1;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    // DOS cannot open a folder as a file; here fopen would, and read nothing from it.
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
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
    const std::string temp = path + ".new";
    if (g_faults.fail_create) return false;

    // A stale temporary file (from a run that died part-way) is removed first, and the new
    // one is created exclusively, so that nothing planted under that name is written through.
    ::unlink(temp.c_str());
    struct stat old {};
    const bool had_old = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (had_old) ::fchmod(fd, old.st_mode & 07777); // the player's permissions survive

    bool ok = write_all(fd, data, size);
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && !g_faults.fail_rename && std::rename(temp.c_str(), path.c_str()) == 0) {
        // Make the rename itself durable where the folder can be opened.
        const int dfd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        if (Host* h = machine().host()) h->on_file_written(machine(), name);
        return true;
    }
    ::unlink(temp.c_str());
    return false;
}

} // namespace pc
