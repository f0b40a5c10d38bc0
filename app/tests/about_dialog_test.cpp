// The about box's credits without a display: each line names what this build compiles
// against (and the zlib it runs against); the libraries it only credits keep their texts.
#include "app/about_dialog.h"

#include <gtest/gtest.h>

#include <OpenColorIO/OpenColorABI.h>
#include <boost/version.hpp>
#include <tinyxml.h>
#include <zlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace about_dialog_test {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(AboutCredits, NameTheVersionsOfThisBuild) {
    const std::string text = FXR::AboutDialog::creditsText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_GE(lines.size(), 20u);

    // "1_74" names major and minor; the patch level is the macro's last two digits.
    std::string boost = BOOST_LIB_VERSION;
    std::replace(boost.begin(), boost.end(), '_', '.');
    EXPECT_EQ(lines[0], "Using boost version " + boost + "." + std::to_string(BOOST_VERSION % 100));
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Using LIBTIFF, Version 4.1.0");
    EXPECT_EQ(lines[3], "Copyright (c) 1988-1996 Sam Leffler");
    EXPECT_EQ(lines[4], "Copyright (c) 1991-1996 Silicon Graphics, Inc.");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "Using libjpeg version 9c  14-Jan-2018");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], std::string("Compiled against zlib ") + ZLIB_VERSION + ", running against zlib " + zlibVersion());
    EXPECT_EQ(lines[9], "");
    std::ostringstream tinyxml;
    tinyxml << "Using tinyxml version " << TIXML_MAJOR_VERSION << '.' << TIXML_MINOR_VERSION << '.'
            << TIXML_PATCH_VERSION;
    EXPECT_EQ(lines[10], tinyxml.str());
    EXPECT_EQ(lines[11], "");
    EXPECT_EQ(lines[12], std::string("Using OpenColorIO [") + OCIO_VERSION + "]");
    EXPECT_EQ(lines[13], "");
    EXPECT_EQ(lines[14], "Using The OpenGL Extension Wrangler Library");
    // Four lines of its notice, an empty line, the notice of the code it contains.
    for (size_t i = 15; i < 19; ++i) EXPECT_FALSE(lines[i].empty()) << i;
    EXPECT_EQ(lines[19], "");
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_FALSE(lines[20].empty());
}

}  // namespace about_dialog_test
}  // namespace
