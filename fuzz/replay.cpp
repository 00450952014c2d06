// fuzz-replay runs a fuzz target's LLVMFuzzerTestOneInput once on each file of the folders
// (or files) it is given, in the order of their names, as libFuzzer runs a corpus without
// mutating it: built with g++ and no libFuzzer, for ctest. A wrong answer aborts in the
// target, as under libFuzzer; the name of the file is said first, so the failing input is
// named. A folder with no file in it is a failure, so that a replay of nothing cannot pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

// LLVMFuzzerMutate is libFuzzer's own mutation, which a target's custom mutator calls. A
// replay never mutates, so nothing calls it here; it is defined for the custom mutator to link.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t * /*data*/, std::size_t /*size*/,
                                        std::size_t /*maxSize*/) {
    (void)std::fprintf(stderr, "fuzz-replay: a replay does not mutate\n");
    std::abort();
}

namespace {

namespace fs = std::filesystem;

// filesIn lists path itself if it is a file, or the files in the folder path, by name.
std::vector<fs::path> filesIn(const fs::path &path) {
    std::vector<fs::path> files;
    if (!fs::is_directory(path)) {
        files.push_back(path);
        return files;
    }
    for (const fs::directory_entry &entry : fs::directory_iterator(path)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// replay runs the target on the bytes of file, or returns false if it cannot be read.
bool replay(const fs::path &file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    // Held in a buffer of exactly its size, so that the target reading one byte past the input
    // is caught by a sanitizer build as under libFuzzer.
    std::vector<std::uint8_t> bytes(error ? 0 : size);
    if (error ||
        !in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        (void)std::fprintf(stderr, "fuzz-replay: %s: cannot be read\n", file.c_str());
        return false;
    }
    (void)std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
    (void)std::fflush(stdout);
    (void)LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        (void)std::fprintf(stderr, "usage: fuzz-replay FOLDER|FILE...\n");
        return 2;
    }
    if (LLVMFuzzerInitialize != nullptr) {
        (void)LLVMFuzzerInitialize(&argc, &argv);
    }
    int replayed = 0;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-') {
            continue;  // an option LLVMFuzzerInitialize added for libFuzzer
        }
        std::error_code error;
        if (!fs::exists(argv[i], error)) {
            (void)std::fprintf(stderr, "fuzz-replay: %s: not found\n", argv[i]);
            return 1;
        }
        const std::vector<fs::path> files = filesIn(argv[i]);
        if (files.empty()) {
            (void)std::fprintf(stderr, "fuzz-replay: %s: no file to replay\n", argv[i]);
            return 1;
        }
        for (const fs::path &file : files) {
            if (!replay(file)) {
                return 1;
            }
            replayed++;
        }
    }
    (void)std::printf("fuzz-replay: %d inputs, each answered right\n", replayed);
    return 0;
}
