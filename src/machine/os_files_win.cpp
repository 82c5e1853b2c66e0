// The Windows side of os_files.h. Paths are in the code page of the C library's narrow
// calls (UTF-8 under kel.exe's manifest), so the system's narrow calls take them as they
// are. Files are opened sharing everything, so that another copy of the game may read the
// table, and replace it, while this one has it open.
#include "machine/os_files.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <io.h>
#include <iterator>
#include <random>
#include <string>

namespace os {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system's commonest refusals in the C library's words, the same on every system; the
// system's own words for the rest.
std::string describe(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return std::strerror(EACCES);
    default:
        break;
    }
    char text[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             error, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.')) --n;
    return n ? std::string(text, n) : "error " + std::to_string(error);
}

bool is_folder(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A stream over an open handle, which it then owns.
std::FILE* to_stream(HANDLE h, int flags, const char* mode) {
    const int fd = _open_osfhandle(intptr_t(h), flags);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, mode);
    if (!f) _close(fd);
    return f;
}

// Writes all of `data`, or as much as the disk (or an injected fault) takes.
bool write_all(HANDLE h, const uint8_t* data, size_t size) {
    const size_t limit = bytes_the_disk_takes(size);
    size_t done = 0;
    while (done < limit) {
        const DWORD chunk = DWORD(std::min<size_t>(limit - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, data + done, chunk, &written, nullptr) || written == 0) break;
        done += written;
    }
    return done == size;
}

// A new file named `prefix` + six random letters and digits + `suffix`, made by this call.
HANDLE create_unique(const std::string& prefix, const std::string& suffix, std::string& path) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937_64 random(std::random_device{}() ^ uint64_t(GetCurrentProcessId()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = prefix;
        for (int i = 0; i < 6; ++i) path += kLetters[random() % (sizeof kLetters - 1)];
        path += suffix;
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        const DWORD e = GetLastError();
        if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

// A new file of this writer's own beside `path`, named `path` + "." + six random letters.
HANDLE make_temporary(const std::string& path, std::string& temp) {
    if (write_faults().fail_create) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return create_unique(path + ".", "", temp);
}

// The folder refuses a new file: write over the old one's bytes and cut it to size. Only an
// existing file on a disk is rewritten; none is created here.
bool rewrite_in_place(const std::string& path, const uint8_t* data, size_t size) {
    if (write_faults().fail_in_place) return false;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileType(h) == FILE_TYPE_DISK && write_all(h, data, size) &&
                    SetEndOfFile(h) && FlushFileBuffers(h);
    return CloseHandle(h) && ok;
}

// Who a file or folder is, whatever its path's spelling: its volume and its index there.
bool identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return ok;
}

// Held folder locks, by the number lock_folder hands out. They never nest, so a few do.
HANDLE g_locks[8] = {};

// A wide name in the narrow calls' code page, or "" when it cannot be said in it.
std::string narrow(const wchar_t* wide, int length) {
    if (length <= 0) return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(size_t(n), '\0');
    BOOL lossy = FALSE;
    WideCharToMultiByte(CP_ACP, 0, wide, length, s.data(), n, nullptr,
                        GetACP() == CP_UTF8 ? nullptr : &lossy);
    return lossy ? std::string() : s;
}

} // namespace

std::FILE* open_regular_file(const std::string& path, std::string& why) {
    if (is_folder(path)) {
        why = "it is a folder";
        return nullptr;
    }
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = describe(GetLastError());
        return nullptr;
    }
    // A device (CON, NUL, COM1) or a pipe is as good as missing.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        why = "it is not a regular file";
        return nullptr;
    }
    std::FILE* f = to_stream(h, _O_RDONLY | _O_BINARY, "rb");
    if (!f) why = std::strerror(errno);
    return f;
}

std::FILE* create_new_file(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        errno = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? EEXIST : EACCES;
        return nullptr;
    }
    return to_stream(h, _O_WRONLY | _O_BINARY, "wb");
}

bool write_file(const std::string& path, const uint8_t* data, size_t size, std::string& why,
                bool create_new) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           create_new ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        const bool taken = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
        errno = taken ? EEXIST : EACCES;
        why = taken ? std::strerror(EEXIST) : describe(e);
        return false;
    }
    const bool regular = GetFileType(h) == FILE_TYPE_DISK;
    size_t done = 0;
    while (done < size) {
        const DWORD chunk = DWORD(std::min<size_t>(size - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, data + done, chunk, &written, nullptr) || written == 0) {
            why = written == 0 && GetLastError() == ERROR_SUCCESS ? "nothing more could be written"
                                                                  : describe(GetLastError());
            break;
        }
        done += written;
    }
    if (!CloseHandle(h) && done == size) {
        why = describe(GetLastError());
        done = 0;
    }
    if (done == size) return true;
    if (regular) DeleteFileA(path.c_str());
    return false;
}

bool cut_file(std::FILE* f, uint64_t size) {
    return std::fflush(f) == 0 && _chsize_s(_fileno(f), int64_t(size)) == 0;
}

bool write_unique_file(const std::string& prefix, const std::string& suffix, const uint8_t* data,
                       size_t size, std::string& path) {
    if (size > 0 && !data) return false;
    HANDLE h =
        write_faults().fail_create ? INVALID_HANDLE_VALUE : create_unique(prefix, suffix, path);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = write_all(h, data, size) && FlushFileBuffers(h);
    if (!CloseHandle(h)) ok = false;
    if (!ok) DeleteFileA(path.c_str());
    return ok;
}

std::string make_private_folder(const std::string& label) {
    wchar_t wide[MAX_PATH + 1];
    const DWORD n = GetTempPathW(DWORD(std::size(wide)), wide);
    if (n == 0 || n > MAX_PATH) return {};
    const std::string temp = narrow(wide, int(n));
    if (temp.empty()) return {};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 random(std::random_device{}() ^ uint64_t(GetCurrentProcessId()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string dir = temp + label + "-";
        for (int i = 0; i < 6; ++i) dir += kLetters[random() % (sizeof kLetters - 1)];
        if (CreateDirectoryA(dir.c_str(), nullptr)) return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

// Windows cannot copy a running process: the body cannot run elsewhere, and the caller hears
// that it could not run.
int run_in_child(const std::function<void()>& body) {
    (void)body;
    return -1;
}

Replaced replace_file(const std::string& path, const uint8_t* data, size_t size) {
    if (size > 0 && !data) return Replaced::Failed;
    const DWORD old = GetFileAttributesA(path.c_str());
    const bool had_old = old != INVALID_FILE_ATTRIBUTES && !(old & FILE_ATTRIBUTE_DIRECTORY);
    std::string temp;
    HANDLE h = make_temporary(path, temp);
    if (h == INVALID_HANDLE_VALUE)
        return had_old && rewrite_in_place(path, data, size) ? Replaced::InPlace : Replaced::Failed;

    bool ok = write_all(h, data, size) && FlushFileBuffers(h);
    if (!CloseHandle(h)) ok = false;
    if (!ok) {
        DeleteFileA(temp.c_str());
        return Replaced::Failed;
    }
    // A read-only table stays as the player left it: the replacement is refused.
    if (write_faults().fail_rename ||
        !MoveFileExA(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD why = write_faults().fail_rename ? ERROR_WRITE_FAULT : GetLastError();
        DeleteFileA(temp.c_str());
        // A table another program holds open without sharing its deletion cannot be
        // replaced, but may still be written.
        if (had_old && why == ERROR_ACCESS_DENIED && !(old & FILE_ATTRIBUTE_READONLY) &&
            rewrite_in_place(path, data, size))
            return Replaced::InPlace;
        return Replaced::Failed;
    }
    return Replaced::Whole;
}

// Windows locks no folders: a named mutex stands in, named after the folder's identity so
// that every spelling of its path meets the same one. A copy that dies holding it leaves it
// abandoned, and the next one to wait takes it over, as a lock ends with its process.
int lock_folder(const std::string& dir) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!identity(dir.empty() ? "." : dir, info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    char name[96];
    std::snprintf(name, sizeof name, "Local\\kel-folder-%08lx-%08lx%08lx",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh),
                  static_cast<unsigned long>(info.nFileIndexLow));
    for (int slot = 0; slot < int(std::size(g_locks)); ++slot) {
        if (g_locks[slot]) continue;
        HANDLE m = CreateMutexA(nullptr, FALSE, name);
        if (!m) return -1;
        const DWORD r = WaitForSingleObject(m, INFINITE);
        if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) {
            CloseHandle(m);
            return -1;
        }
        g_locks[slot] = m;
        return slot;
    }
    return -1;
}

void unlock_folder(int handle) {
    if (handle < 0 || handle >= int(std::size(g_locks)) || !g_locks[handle]) return;
    ReleaseMutex(g_locks[handle]);
    CloseHandle(g_locks[handle]);
    g_locks[handle] = nullptr;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    if (slash == 2 && path[1] == ':') return path.substr(0, 3); // a drive's root
    return path.substr(0, slash);
}

std::string executable_dir() {
    wchar_t wide[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, wide, DWORD(std::size(wide)));
    if (n == 0 || n >= std::size(wide)) return {};
    const std::string path = narrow(wide, int(n));
    return path.empty() ? path : folder_of(path);
}

std::string app_data_dir() {
    PWSTR wide = nullptr;
    std::string dir;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &wide) == S_OK)
        dir = narrow(wide, int(wcslen(wide)));
    CoTaskMemFree(wide);
    return dir;
}

bool can_write_output(const std::string& path, std::string& why) {
    if (path.empty()) {
        why = "no file named";
        return false;
    }
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
        if (a & FILE_ATTRIBUTE_DIRECTORY) {
            why = "it is a folder";
            return false;
        }
        if (a & FILE_ATTRIBUTE_READONLY) {
            why = std::strerror(EACCES);
            return false;
        }
        return true;
    }
    const DWORD e = GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) {
        why = describe(e);
        return false;
    }
    const std::string dir = folder_of(path);
    if (!is_folder(dir)) {
        why = "there is no folder " + dir;
        return false;
    }
    return true;
}

bool same_file(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    return identity(a, ia) && identity(b, ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

} // namespace os
