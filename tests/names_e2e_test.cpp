// The temporary files' names: taken ones never hinder a run, and a temporary name fits
// wherever its target's name fits, up to the longest paths the systems take.
#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "e2e.h"
#include "pidone.h"
#include "records.h"

namespace {

// Names with the run's own process id, 200 leftovers of killed runs in containers, and the
// first 200 names the run draws found taken too: every program still makes its file, and says
// nothing of an output that exists.
TEST(Names, AnyNumberOfTakenNamesNeverHindersARun) {
    SKIP_WITHOUT_PID_NAMESPACE();
    const struct {
        const std::string &program;
        std::string output;
    } cases[] = {
        {unpackTool, "qjimg/qjbmp1.bmp"},
        {packTool, "QJbmp.dat"},
        {sheetTool, "QJbmp.png"},
    };
    for (const auto &c : cases) {
        const Folder folder;
        folder.write(c.program == packTool ? "qjimg/qjbmp1.bmp" : "QJbmp.dat",
                     c.program == packTool ? asText(countingBitmap(17)) : dataFile(1, 1));
        const int create = ordinalAsPidOne(folder, c.program, "openat", temporaryFragment(1));
        ASSERT_GT(create, 0) << c.output;
        const std::string made = folder.read(c.output);
        fs::remove(folder.path(c.output));
        const std::string leftoverFolder = fs::path(c.output).parent_path().string();
        for (int n = 1; n <= 200; n++) {
            char random[9];
            (void)std::snprintf(random, sizeof random, "%08x", static_cast<unsigned>(n * 2654435761U));
            folder.write((leftoverFolder.empty() ? "" : leftoverFolder + "/") + ".qjbmp-1-" + random + "-" +
                             std::to_string(n) + ".tmp",
                         "a leftover");
        }
        auto expected = folder.contents();
        const Result result =
            folder.run("unshare", pidOneRun(c.program),
                       tracedAsPidOne({"-o", "/dev/null", "-e", "trace=openat", "-e",
                                       "inject=openat:error=EEXIST:when=" + std::to_string(create) + ".." +
                                           std::to_string(create + 199)}));
        EXPECT_EQ(result.status, 0) << c.output << ": " << result.err;
        EXPECT_EQ(result.err, "") << c.output;
        expected[c.output] = made;
        EXPECT_EQ(folder.contents(), expected) << c.output << ": the leftovers as they were";
    }
}

// packNewThenReplaced packs into target where there is no file yet, then again with -f over
// it: each run must end 0, and then check is called with "new" or "replaced".
void packNewThenReplaced(const Folder &folder, const std::string &target,
                         const std::function<void(const std::string &)> &check) {
    for (const bool force : {false, true}) {
        const std::string how = force ? "replaced" : "new";
        std::vector<std::string> args = {"-o", target};
        if (force) {
            args.insert(args.begin(), "-f");
        }
        const Result result = folder.run(packTool, args);
        EXPECT_EQ(result.status, 0) << how << ": " << result.err;
        check(how);
    }
}

// openDeep opens the folder at path below folder, which may be longer than the system takes in
// one path, one name at a time; -1 when a name is missing. With create, missing folders are
// made.
int openDeep(const Folder &folder, const std::string &path, bool create) {
    int at = open(folder.path("").c_str(), O_PATH | O_DIRECTORY);
    std::istringstream names(path);
    for (std::string name; at >= 0 && std::getline(names, name, '/');) {
        if (create) {
            (void)mkdirat(at, name.c_str(), 0755);
        }
        const int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
        (void)close(at);
        at = next;
    }
    return at;
}

// namesIn gives the names in a folder opened by openDeep, which it closes.
std::vector<std::string> namesIn(int at) {
    std::vector<std::string> found;
    DIR *folder = fdopendir(at);
    for (const dirent *entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") {
            found.emplace_back(entry->d_name);
        }
    }
    (void)closedir(folder);
    return found;
}

// A target whose own path fits the system's limit (4,095 characters on Linux) works, however
// little room its folder leaves for a temporary name. The folders are removed one by one, as
// their paths are too long for one call.
TEST(Names, ATargetPathOf4083To4095CharactersIsWrittenAndReplaced) {
    if (onWindows) {
        GTEST_SKIP() << "Windows paths of this length need a long-path-aware system";
    }
    for (const std::size_t length : {4083U, 4090U, 4095U}) {
        const Folder folder;
        folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
        std::string deep;
        for (int i = 0; i < 15; i++) {
            deep += std::string(255, static_cast<char>('a' + i)) + "/";
        }
        deep += std::string(length - deep.size() - 8, 'z') + "/";
        const std::string target = deep + "out.dat";
        ASSERT_EQ(target.size(), length);
        const int made = openDeep(folder, deep, true);
        ASSERT_GE(made, 0);
        (void)close(made);
        packNewThenReplaced(folder, target, [&](const std::string &how) {
            EXPECT_EQ(namesIn(openDeep(folder, deep, false)), std::vector<std::string>{"out.dat"})
                << length << ", " << how << ": the output and no temporary file";
        });
        const int at = openDeep(folder, deep, false);
        char bytes[600] = {};
        const int file = openat(at, "out.dat", O_RDONLY);
        const auto got = read(file, bytes, sizeof bytes);
        (void)close(file);
        (void)close(at);
        EXPECT_EQ(std::string(bytes, got > 0 ? static_cast<std::size_t>(got) : 0),
                  record("1", countingBitmap(1)))
            << length;
        // Down and back up: the deepest folder emptied, then each folder removed from its parent.
        std::vector<std::string> names;
        std::istringstream parts(deep);
        for (std::string name; std::getline(parts, name, '/');) {
            names.push_back(name);
        }
        int inner = openDeep(folder, deep, false);
        (void)unlinkat(inner, "out.dat", 0);
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            const int parent = openat(inner, "..", O_RDONLY | O_DIRECTORY);
            (void)close(inner);
            EXPECT_EQ(unlinkat(parent, name->c_str(), AT_REMOVEDIR), 0) << *name;
            inner = parent;
        }
        (void)close(inner);
    }
}

TEST(Names, ATemporaryNameFitsWhereverItsTargetsNameFits) {
    if (onWindows) {
        GTEST_SKIP() << "Windows paths of this length need a long-path-aware system";
    }
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
    const std::string longest(255, 'd');  // the most a Linux file system takes
    const Result result = folder.run(packTool, {"-o", longest});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.read(longest), record("1", countingBitmap(1)));
    EXPECT_TRUE(noTemporaryFile(folder));
}

// Windows takes 259 characters in a path of its plain API. An output whose path fits, in a
// folder that leaves too little room for the temporary file's name, is written and replaced.
// On Linux the same path is short.
TEST(Names, AnOutputWhoseTemporaryPathPassesWindowsLimitIsWritten) {
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
    const std::string name = "o.dat";
    const std::string sub(255 - 1 - name.size(), 'f');  // the path as given: 255 characters
    fs::create_directory(folder.path(sub));
    const std::string target = sub + "/" + name;
    packNewThenReplaced(folder, target, [&](const std::string &how) {
        EXPECT_EQ(folder.read(target), record("1", countingBitmap(1))) << how;
        EXPECT_TRUE(noTemporaryFile(folder)) << how;
    });
}

}  // namespace
