// Data files held in memory in place of the data folder, for runs that must leave the disk
// alone (the asset tool's previews) or read far faster than files allow (fuzzing). The file
// services read and replace them exactly as they do files: text streams, names, faults.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct MemoryFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct MemoryFiles {
    std::vector<MemoryFile> files;

    const MemoryFile* find(std::string_view name) const {
        for (const MemoryFile& f : files)
            if (f.name == name) return &f;
        return nullptr;
    }
    // Puts `size` bytes under `name`, in place of what it held.
    void put(std::string_view name, const uint8_t* data, size_t size) {
        for (MemoryFile& f : files)
            if (f.name == name) {
                f.bytes.assign(data, data + size);
                return;
            }
        files.push_back({std::string(name), std::vector<uint8_t>(data, data + size)});
    }
};

} // namespace pc
