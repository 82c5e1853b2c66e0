// The page takes no snapshots (its picture is read back through window.kel instead), so
// the PNG writer the sessions share is not linked in.
#include "platform/host/png_writer.h"

namespace host {

bool encode_indexed_png(const uint8_t*, int, int, const uint8_t (*)[3], std::vector<uint8_t>&) {
    return false;
}

bool write_indexed_png(const std::string&, const uint8_t*, int, int, const uint8_t (*)[3],
                       std::string& why) {
    why = "the page writes no pictures";
    return false;
}

} // namespace host
