// Which Windows paths go to the wide API in the long form: the edges of the length, and the
// forms of a path that begins with two backslashes.
#include "longpath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A full path of length characters that begins with start, padded with a's.
std::u16string pathOf(const std::u16string &start, std::size_t length) {
    std::u16string path = start;
    path.resize(length, u'a');
    return path;
}

TEST(LongPath, TheFormFollowsTheLengthAndTheStart) {
    const struct {
        std::u16string start;
        std::size_t length;
        LongForm form;
    } cases[] = {
        {u"C:\\", 3, LongForm::asItStands},
        {u"C:\\", 259, LongForm::asItStands},  // MAX_PATH less its zero still fits
        {u"C:\\", 260, LongForm::local},
        {u"C:\\", 32000, LongForm::local},
        {u"\\\\server\\share\\", 259, LongForm::asItStands},
        {u"\\\\server\\share\\", 260, LongForm::share},
        {u"\\\\?\\C:\\", 260, LongForm::asItStands},  // a device path already
        {u"\\\\.\\C:\\", 260, LongForm::asItStands},
        {u"\\x\\", 260, LongForm::local},  // one backslash: the current drive's root
    };
    for (const auto &c : cases) {
        const std::u16string path = pathOf(c.start, c.length);
        EXPECT_EQ(longFormOf(path.c_str(), path.size()), c.form)
            << std::string(c.start.begin(), c.start.end()) << " at " << c.length;
    }
}

}  // namespace
