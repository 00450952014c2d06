#include "wholefile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
constexpr int createFlags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT;
constexpr int createMode = _S_IREAD | _S_IWRITE;

// errno for the Windows error of a failed system call, so every failure reads the same way.
int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    default:
        return EIO;
    }
}

// MoveFileEx replaces an existing file in one step; a folder at that name stays and fails it.
bool renameOver(const char *from, const char *to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0) {
        return true;
    }
    errno = errnoOf(GetLastError());
    return false;
}
#else
constexpr int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
constexpr int createMode = 0666;  // less the umask, as for any new file

bool renameOver(const char *from, const char *to) { return std::rename(from, to) == 0; }
#endif

// Writes all size bytes, going on after a partial write; false with errno set on failure.
bool writeAll(int fd, const char *bytes, int size) {
    while (size > 0) {
        const auto written = write(fd, bytes, static_cast<unsigned>(size));
        if (written < 0) {
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<int>(written);
    }
    return true;
}

}  // namespace

ReadStatus readFileStart(const char *path, void *buffer, int most, int *got) {
    std::FILE *in = std::fopen(path, "rb");
    if (in == nullptr) {
        return openFailed;
    }
    (void)std::setvbuf(in, nullptr, _IONBF, 0);
    *got = static_cast<int>(std::fread(buffer, 1, static_cast<unsigned>(most), in));
    const bool failed = std::ferror(in) != 0;
    const int readErrno = errno;
    (void)std::fclose(in);  // only read: nothing is lost if closing fails
    errno = readErrno;
    return failed ? readError : readDone;
}

int replaceFile(const char *path, const void *bytes, int size) {
    char tempStr[replacePathMax + sizeof tempSuffixStr];
    const std::size_t pathLength = std::strlen(path);
    if (pathLength > replacePathMax) {
        errno = ENAMETOOLONG;
        return -1;
    }
    (void)std::snprintf(tempStr, sizeof tempStr, "%s%s", path, tempSuffixStr);  // fits: checked above

    int fd = open(tempStr, createFlags, createMode);
    if (fd < 0 && errno == EEXIST) {
        // Left by a run that was killed: never written through, removed and made anew.
        (void)unlink(tempStr);
        fd = open(tempStr, createFlags, createMode);
    }
    if (fd < 0) {
        return -1;
    }
    bool done = writeAll(fd, static_cast<const char *>(bytes), size);
    int failure = errno;
    if (close(fd) != 0 && done) {
        done = false;
        failure = errno;
    }
    if (done && !renameOver(tempStr, path)) {
        done = false;
        failure = errno;
    }
    if (!done) {
        (void)unlink(tempStr);  // the target is untouched; the cause is what gets reported
        errno = failure;
        return -1;
    }
    return 0;
}
