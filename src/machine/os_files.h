// The operating system's file calls that the machine and the hosts make, all in this one
// place so that another system's versions can sit beside them: regular files opened
// without waiting on a FIFO, files created new, whole files replaced safely, the advisory
// lock of a folder, and the folder the program itself lives in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace os {

// Opens the regular file at `path` for reading in binary. Null when it cannot be opened or
// is anything but a regular file (a folder, a FIFO, a device), with `why` saying which;
// a FIFO is never waited on.
std::FILE* open_regular_file(const std::string& path, std::string& why);

// Creates `path` anew for writing in binary: null (errno EEXIST) when the name is taken,
// whatever by, a symbolic link included, so nothing is ever written through it.
std::FILE* create_new_file(const std::string& path);

// Writes `size` bytes of `data` as the whole of the file `path`, created or truncated (a
// FIFO or a device is written as it is). False with `why` set when it could not; a regular
// file that could not be written whole is removed, so no empty or cut file stays behind.
// With `create_new`, a name that is taken (errno EEXIST), a link included, is refused.
bool write_file(const std::string& path, const uint8_t* data, size_t size, std::string& why,
                bool create_new = false);

// Cuts the open file `f` to `size` bytes.
bool cut_file(std::FILE* f, uint64_t size);

// Writes `size` bytes of `data` to a new file named `prefix` + six random letters and digits
// + `suffix`, made by this call (no file of another writer is ever written over), and makes
// sure it is on disk; `path` is its name. False when that cannot be done; no part of the new
// file is left then.
bool write_unique_file(const std::string& prefix, const std::string& suffix, const uint8_t* data,
                       size_t size, std::string& path);

// Reads the whole regular file at `path` (as open_regular_file opens it) into `text`. False
// with `why` set when it cannot be opened, is not a regular file or is larger than
// `max_bytes`.
bool read_regular_file(const std::string& path, size_t max_bytes, std::string& text,
                       std::string& why);

// Makes a new folder of this program's own for scratch files, in $TMPDIR (or /tmp), named
// `label` and six random characters; empty when none can be made.
std::string make_private_folder(const std::string& label);

// Runs `body` in a copy of this process (which `body` ends) and waits for it; the copy's
// exit status, or -1 when it could not run or did not exit.
int run_in_child(const std::function<void()>& body);

// Faults that tests can inject into replace_file and write_unique_file.
struct WriteFaults {
    bool fail_create = false;   // no new file can be made in the folder
    int short_write_bytes = -1; // >= 0: the disk takes only this many bytes of a file
    bool fail_rename = false;   // the finished temporary file cannot be put in place
    bool fail_in_place = false; // the file cannot be rewritten in place either
};
WriteFaults& write_faults();
// How many of `size` bytes a file's write may put on the disk: all of them, unless a short
// write is injected.
size_t bytes_the_disk_takes(size_t size);

enum class Replaced {
    Whole,   // renamed over the old file: at every moment the old or the new one was there
    InPlace, // the folder took no new file; the file itself was rewritten and flushed
    Failed,  // nothing written; the old file is as it was (unless rewriting in place failed)
};
// Replaces the file at `path` with `size` bytes of `data`. The bytes go to a temporary file
// of this writer's own beside it, reach the disk, and are then renamed over `path`. When the
// folder takes no new file (or refuses the rename) but `path` itself can be written, it is
// rewritten in place instead. The old file's permissions carry over.
Replaced replace_file(const std::string& path, const uint8_t* data, size_t size);

// Waits for the advisory lock of the folder `dir` (empty: the current folder) and holds it
// until unlock_folder. Another program asking for the same lock waits meanwhile; every
// lock of a process ends with it. -1 when no lock can be had there (the caller goes on
// without one).
int lock_folder(const std::string& dir);
void unlock_folder(int handle);

// The folder part of a file's path: "." for a plain name.
std::string folder_of(const std::string& path);

// The folder this program's executable lives in, or empty when the system does not say.
std::string executable_dir();

// Windows: the player's own application data folder (roaming), where a Windows game keeps
// what it writes. Empty elsewhere, and when the system does not say.
std::string app_data_dir();

// Whether output may be written to `path`: it names no folder, its folder exists, and the
// file (or, for a new one, its folder) can be written. `why` says what stands in the way.
bool can_write_output(const std::string& path, std::string& why);

// Whether `a` and `b` name the same existing file.
bool same_file(const std::string& a, const std::string& b);

} // namespace os
