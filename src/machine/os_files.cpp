// The POSIX side of os_files.h.
#include "machine/os_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace os {

namespace {

// Opens without waiting on a FIFO or a terminal line, then goes back to blocking I/O.
int open_no_wait(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    // The flag matters only while opening; the other flags are read back and kept, so only
    // O_NONBLOCK is cleared and later reads and writes wait as usual.
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Asks the open descriptor and not the path, so the answer holds for the very file about to be
// read or written, even if the name changes hands meanwhile. `why` may be null.
bool is_regular(int fd, std::string* why) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    if (S_ISREG(st.st_mode)) return true;
    if (why) *why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
    return false;
}

// Writes all of `data` from `offset` on, or as much as the disk (or an injected fault) takes.
bool write_all(int fd, const uint8_t* data, size_t size, off_t offset) {
    // With 100 bytes to write and an injected limit of 40, the loop stops at 40 and the final
    // comparison with `size` reports failure, just as a full disk would.
    const size_t limit = bytes_the_disk_takes(size);
    size_t done = 0;
    while (done < limit) {
        const ssize_t w = ::pwrite(fd, data + done, limit - done, offset + off_t(done));
        // A signal arrived before any byte was written, so the same piece is tried again.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += size_t(w);
    }
    return done == size;
}

// A new file named `prefix` + six random letters and digits + `suffix`, made by this call and
// no other: a name that is taken, whatever by, is passed over.
int create_unique(const std::string& prefix, const std::string& suffix, std::string& path) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Seeded once per process, with the process id in the high 32 bits. A forked copy inherits the
    // generator's state and may draw the same names; O_EXCL below is what keeps two writers apart.
    static std::mt19937_64 random(std::random_device{}() ^ uint64_t(::getpid()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = prefix;
        // sizeof counts the closing NUL, so one is taken off to leave the 62 letters and digits.
        for (int i = 0; i < 6; ++i) path += kLetters[random() % (sizeof kLetters - 1)];
        path += suffix;
        const int fd = ::open(
            path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
        // Only a taken name is worth another draw. Other errors, such as a folder without write
        // permission, would meet each name alike and go back at once with errno set.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// A new file of this writer's own beside `path`, named `path` + "." + six random letters.
int make_temporary(const std::string& path, std::string& temp) {
    if (write_faults().fail_create) {
        errno = EACCES;
        return -1;
    }
    return create_unique(path + ".", "", temp);
}

// Flushing a file does not promise that its name in the folder is on disk, so the folder is
// flushed too. This is best effort: the callers have already flushed the bytes, and errors here
// are not reported.
void sync_folder(const std::string& path) {
    const int dfd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

// The folder refuses a new file: write over the old one's bytes and cut it to size. Only an
// existing regular file is rewritten; none is created here.
bool rewrite_in_place(const std::string& path, const uint8_t* data, size_t size) {
    if (write_faults().fail_in_place) return false;
    const int fd = open_no_wait(path, O_WRONLY);
    if (fd < 0) return false;
    // The type is checked first, so a device or FIFO gets no bytes. The cut comes after the write:
    // 200 bytes over an old 300 would otherwise leave the last 100 old ones behind.
    bool ok = is_regular(fd, nullptr) && write_all(fd, data, size, 0) &&
              ::ftruncate(fd, off_t(size)) == 0 && ::fsync(fd) == 0;
    // Closing can report a write error that came late, so it counts against success.
    if (::close(fd) != 0) ok = false;
    return ok;
}

} // namespace

std::FILE* open_regular_file(const std::string& path, std::string& why) {
    const int fd = open_no_wait(path, O_RDONLY);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    if (!is_regular(fd, &why)) {
        ::close(fd);
        return nullptr;
    }
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return f;
}

std::FILE* create_new_file(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
}

bool write_file(const std::string& path, const uint8_t* data, size_t size, std::string& why,
                bool create_new) {
    const int flags =
        create_new ? O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW : O_WRONLY | O_CREAT | O_TRUNC;
    const int fd = open_no_wait(path, flags);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // Remembered for the failure path below, which removes a regular file but must leave a device
    // or FIFO in its place.
    const bool regular = is_regular(fd, nullptr);
    size_t done = 0;
    while (done < size) {
        // Plain write, not pwrite as in write_all, because a FIFO has no offsets to write at.
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            why = w < 0 ? std::strerror(errno) : "nothing more could be written";
            break;
        }
        done += size_t(w);
    }
    // A close error is looked at only when all the bytes went out, so it does not hide an earlier
    // reason in `why`.
    if (::close(fd) != 0 && done == size) {
        why = std::strerror(errno);
        done = 0;
    }
    if (done == size) return true;
    if (regular) ::unlink(path.c_str());
    return false;
}

// The stream is flushed first; bytes still in its buffer would otherwise land after the cut and
// lengthen the file again.
bool cut_file(std::FILE* f, uint64_t size) {
    return std::fflush(f) == 0 && ::ftruncate(::fileno(f), off_t(size)) == 0;
}

bool write_unique_file(const std::string& prefix, const std::string& suffix, const uint8_t* data,
                       size_t size, std::string& path) {
    if (size > 0 && !data) return false;
    const int fd = write_faults().fail_create ? -1 : create_unique(prefix, suffix, path);
    if (fd < 0) return false;
    bool ok = write_all(fd, data, size, 0) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(path.c_str());
        return false;
    }
    sync_folder(path);
    return true;
}

std::string make_private_folder(const std::string& label) {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's within this string, so the pattern becomes the folder's name.
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + label + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

int run_in_child(const std::function<void()>& body) {
    std::fflush(nullptr); // nothing buffered is written twice
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        body();
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child killed by a signal has no exit status and gives -1; one whose `body` returned gives
    // 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Replaced replace_file(const std::string& path, const uint8_t* data, size_t size) {
    if (size > 0 && !data) return Replaced::Failed;
    struct stat old {};
    // Stays false for a missing path or a non-regular one, which rules out both in-place fallbacks
    // below.
    const bool had_old = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    std::string temp;
    const int fd = make_temporary(path, temp);
    if (fd < 0)
        return had_old && rewrite_in_place(path, data, size) ? Replaced::InPlace : Replaced::Failed;
    if (had_old) ::fchmod(fd, old.st_mode & 07777); // the player's permissions survive

    // The bytes must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    bool ok = write_all(fd, data, size, 0) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        return Replaced::Failed;
    }
    if (write_faults().fail_rename || std::rename(temp.c_str(), path.c_str()) != 0) {
        // errno is saved before unlink can change it. An injected fault counts as EIO, so it ends
        // in Failed and does not try the rewrite in place.
        const int why = write_faults().fail_rename ? EIO : errno;
        ::unlink(temp.c_str());
        // A folder that lets us make files but not replace this one (sticky, not ours).
        if (had_old && (why == EACCES || why == EPERM) && rewrite_in_place(path, data, size))
            return Replaced::InPlace;
        return Replaced::Failed;
    }
    sync_folder(path); // makes the rename itself durable
    return Replaced::Whole;
}

int lock_folder(const std::string& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int r;
    // The lock belongs to this open descriptor, so the descriptor itself is the handle and stays
    // open while the lock is held. A wait broken by a signal starts again.
    while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void unlock_folder(int handle) {
    // A failed lock_folder's -1 may be passed straight back.
    if (handle < 0) return;
    ::flock(handle, LOCK_UN);
    ::close(handle);
}

// "a/b.kel" gives "a", "/b.kel" gives "/" and "b.kel" gives ".".
std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string executable_dir() {
    char buf[4096];
    // readlink adds no closing NUL, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return folder_of(std::string(buf, size_t(n)));
}

std::string app_data_dir() {
    return {};
}

bool can_write_output(const std::string& path, std::string& why) {
    if (path.empty()) {
        why = "no file named";
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            why = "it is a folder";
            return false;
        }
        if (::access(path.c_str(), W_OK) != 0) {
            why = std::strerror(errno);
            return false;
        }
        return true;
    }
    // ENOENT may mean a new file or a missing folder; the checks below tell them apart.
    if (errno != ENOENT) {
        why = std::strerror(errno);
        return false;
    }
    const std::string dir = folder_of(path);
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = "there is no folder " + dir;
        return false;
    }
    // Making a file needs both write and search permission on its folder.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        why = "the folder " + dir + " cannot be written: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Compares device and inode, so different spellings, symbolic links and hard links to one file all
// match.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace os
