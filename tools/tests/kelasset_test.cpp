// Tests of kelasset: the data files it builds, the sheets it exports and imports.
#include "kelasset.h"

#include <gtest/gtest.h>

namespace {

using namespace kelasset;

TEST(Build, WritesTheFourFilesAtTheirSizes) {
    fs::path out = fs::path(::testing::TempDir()) / "kelasset_build";
    fs::remove_all(out);
    build(KEL_ASSETS_DIR, out, false);
    EXPECT_EQ(read_file(out / "plate.kel").size(), kBlockFileBytes);
    EXPECT_EQ(read_file(out / "alpha.kel").size(), kGlyphFileBytes);
    EXPECT_EQ(read_file(out / "plate.plt").size(), kPaletteFileBytes);
    EXPECT_EQ(read_file(out / "hiscores.kel").size(), kScoreFileBytes);
}

} // namespace
