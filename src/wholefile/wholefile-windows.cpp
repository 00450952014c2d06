// Whole files on Windows: wholefile.h's replacement through the wide API, its paths in the
// \\?\ form where they pass 259 characters, and reading with a wait for a busy file.
#define _CRT_RAND_S  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): rand_s, msvcrt's way
                     // to the system's random source

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <io.h>
#include <windows.h>

#include "longpath.h"
#include "wholefile-platform.h"

namespace wholefile {
namespace {

// widePathMax is the longest path of Windows' wide API, which a path takes in the \\?\ form.
constexpr DWORD widePathMax = 32767;

// fullWide holds the target's whole path, then the folder's with the temporary name after it;
// targetWide and tempWide the target's and the temporary file's paths as the wide API is given
// them.
wchar_t fullWide[widePathMax + 1];
wchar_t targetWide[widePathMax + 1];
wchar_t tempWide[widePathMax + 1];

// errnoOf gives errno for the Windows error of a failed system call, so every failure reads the
// same way.
int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;  // another program has the file open: "in use", not "access denied"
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

// replacing is the section a replacement runs inside. Ctrl-C, Ctrl-Break and closing the
// console take it and keep it while the process ends, so the run stops between two
// replacements, never inside one.
CRITICAL_SECTION replacing;

BOOL WINAPI stopBetweenReplacements(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        EnterCriticalSection(&replacing);
    }
    return FALSE;  // on to the system's own handler, which ends the process
}

// systemDraw draws from rand_s, msvcrt's door to the system's random source (RtlGenRandom), so
// the exe imports no other DLL for it. Where it fails, the clock, the ids and an address make a
// draw that is no random source but still differs between most runs: a name that is taken is
// only skipped.
std::uint64_t systemDraw() {
    unsigned high = 0;
    unsigned low = 0;
    if (rand_s(&high) == 0 && rand_s(&low) == 0) {
        return static_cast<std::uint64_t>(high) << 32U | low;
    }
    LARGE_INTEGER counter{};
    (void)QueryPerformanceCounter(&counter);
    return static_cast<std::uint64_t>(counter.QuadPart) ^ static_cast<std::uint64_t>(GetTickCount()) << 40U ^
           static_cast<std::uint64_t>(GetCurrentThreadId()) << 20U ^
           reinterpret_cast<std::uintptr_t>(&counter);
}

bool isPlainFile(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// waitedForABusyFile waits for a busy file. While another program has a file open or is
// replacing it (another run reading a bitmap, say), Windows refuses to open or replace it for a
// moment: a sharing violation, or "access denied" for a file that is there. Such a step is
// tried again, for at most about two seconds in all: waits of 1, 2, 4 ... 1024 ms. A folder, or
// a file that is not there, is answered at once. Returns false when it is time to give up;
// *wait starts at 0.
bool waitedForABusyFile(DWORD error, DWORD attributes, DWORD *wait) {
    if (error != ERROR_SHARING_VIOLATION && (error != ERROR_ACCESS_DENIED || !isPlainFile(attributes))) {
        return false;
    }
    *wait = *wait == 0 ? 1 : 2 * *wait;
    if (*wait > 1024) {
        return false;
    }
    Sleep(*wait);
    return true;
}

// inUse tells whether another program has the file at path open in a way that keeps it from being
// replaced: an open for deletion, which any program that lets others delete the file lets
// through, meets a sharing violation. Windows refuses such a replacement as "access denied",
// as it refuses one that the file's permissions forbid.
bool inUse(const wchar_t *path) {
    const HANDLE probe = CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        (void)CloseHandle(probe);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// fullPathOf gives the whole of path, converted from the ANSI code page as the system's ...A
// functions convert it, in fullWide: its length, or 0 with errno set.
DWORD fullPathOf(const char *path) {
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, tempWide, widePathMax + 1) == 0) {
        errno = errnoOf(GetLastError());
        return 0;
    }
    const DWORD length = GetFullPathNameW(tempWide, widePathMax + 1, fullWide, nullptr);
    if (length == 0 || length > widePathMax) {
        errno = length == 0 ? errnoOf(GetLastError()) : ENAMETOOLONG;
        return 0;
    }
    return length;
}

// forWideApi copies the whole path full, of length characters, into out as the wide API takes
// it: in the long form where longFormOf says so (longpath.h), which has no such limit.
static_assert(plainPathMax == MAX_PATH - 1);
bool forWideApi(const wchar_t *full, DWORD length, wchar_t *out) {
    const wchar_t *prefix = L"";
    const wchar_t *rest = full;
    switch (longFormOf(full, length)) {
    case LongForm::asItStands:
        break;
    case LongForm::local:
        prefix = L"\\\\?\\";
        break;
    case LongForm::share:
        prefix = L"\\\\?\\UNC\\";
        rest = full + 2;
        break;
    }
    const std::size_t prefixLength = std::wcslen(prefix);
    const std::size_t restLength = length - static_cast<std::size_t>(rest - full);
    if (prefixLength + restLength > widePathMax) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::wmemcpy(out, prefix, prefixLength);
    std::wmemcpy(out + prefixLength, rest, restLength);
    out[prefixLength + restLength] = L'\0';
    return true;
}

// lookAtTarget looks at the target: Windows files have no mode bits or owner to keep. A
// read-only file is not replaced, as Windows' own programs do not replace one; the look fails
// then with EACCES.
bool lookAtTarget() {
    const DWORD attributes = GetFileAttributesW(targetWide);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        errno = errnoOf(error);
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

// createTemp creates the run's next temporary file in the folder that ends at folderLength in
// fullWide (its path in tempWide), or gives INVALID_HANDLE_VALUE with errno set.
HANDLE createTemp(DWORD folderLength) {
    char name[tempNameMax + 1];
    for (long tries = 0; tries < tempTries; tries++) {
        const int nameLength = nextTempName(name);
        for (int i = 0; i <= nameLength; i++) {
            fullWide[folderLength + static_cast<DWORD>(i)] = static_cast<unsigned char>(name[i]);
        }
        if (!forWideApi(fullWide, folderLength + static_cast<DWORD>(nameLength), tempWide)) {
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE file =
            CreateFileW(tempWide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            errno = errnoOf(error);
            return INVALID_HANDLE_VALUE;
        }
        newRandomPart();
    }
    errno = EAGAIN;
    return INVALID_HANDLE_VALUE;
}

// moveIntoPlace puts the temporary file at the target's name: MoveFileEx replaces an existing
// file in one step, or with keepExisting refuses to; a folder at that name stays and fails it.
// With flushed it returns once the move is on the disk.
bool moveIntoPlace(ReplaceMode mode, Durability durability) {
    const DWORD flags = (mode == replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0) |
                        (durability == flushed ? MOVEFILE_WRITE_THROUGH : 0);
    for (DWORD wait = 0;;) {
        if (MoveFileExW(tempWide, targetWide, flags) != 0) {
            return true;
        }
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(targetWide);
        if (!waitedForABusyFile(error, attributes, &wait)) {
            // A folder at the target's name refuses the move as "access denied", and so does a
            // file that another program has open.
            const bool folder =
                attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (error == ERROR_ACCESS_DENIED) {
                errno = folder ? EISDIR : isPlainFile(attributes) && inUse(targetWide) ? EBUSY : EACCES;
            } else {
                errno = errnoOf(error);
            }
            return false;
        }
    }
}

}  // namespace

}  // namespace wholefile

// stopOnSignals does nothing here: a console program is ended by Ctrl-C until its first
// replacement sets its own handler.
void stopOnSignals() {}

namespace wholefile {

void prepareRun() {
    startNames(GetCurrentProcessId(), systemDraw());
    InitializeCriticalSection(&replacing);
    (void)SetConsoleCtrlHandler(stopBetweenReplacements, TRUE);
}

// endRun has nothing to close: each replacement is by path, and keeps nothing open.
void endRun() {}

namespace {

// regularOnly keeps what the system opened if it is a file on a disk, to be read; a pipe, or a
// device such as NUL or CON (which msvcrt opens as it opens any file), is closed again unread.
std::FILE *regularOnly(std::FILE *in, ReadStatus *status, FileKind *kind) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): msvcrt gives a stream's handle as an integer
    const DWORD type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in))));
    if (type == FILE_TYPE_DISK) {
        return in;
    }
    (void)std::fclose(in);  // only opened: nothing to lose
    *status = notRegular;
    *kind = type == FILE_TYPE_PIPE ? pipeFile : type == FILE_TYPE_CHAR ? deviceFile : otherFile;
    errno = 0;
    return nullptr;
}

}  // namespace

std::FILE *openToRead(const char *path, ReadStatus *status, FileKind *kind) {
    *status = openFailed;
    for (DWORD wait = 0;;) {
        std::FILE *in = std::fopen(path, "rb");
        if (in != nullptr) {
            return regularOnly(in, status, kind);
        }
        if (errno != EACCES) {
            return nullptr;
        }
        // msvcrt gives EACCES for a sharing violation and for "access denied" alike; Windows's
        // own error tells them apart.
        const DWORD error = GetLastError();
        const int failure = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? EBUSY : errno;
        if (!waitedForABusyFile(ERROR_ACCESS_DENIED, GetFileAttributesA(path), &wait)) {
            errno = failure;
            return nullptr;
        }
    }
}

ReplaceStatus replaceTarget(const char *path, const void *bytes, int size, ReplaceMode mode,
                            Durability durability) {
    const DWORD length = fullPathOf(path);
    if (length == 0) {
        return notReplaced;
    }
    DWORD folderLength = length;
    while (folderLength > 0 && fullWide[folderLength - 1] != L'\\') {
        folderLength--;
    }
    if (!forWideApi(fullWide, length, targetWide) || (mode == replaceExisting && !lookAtTarget())) {
        return notReplaced;
    }
    EnterCriticalSection(&replacing);
    const HANDLE file = createTemp(folderLength);
    if (file == INVALID_HANDLE_VALUE) {
        LeaveCriticalSection(&replacing);
        return notReplaced;
    }
    bool done = writeAll(static_cast<const char *>(bytes), size, [file](const char *some, int count) {
        DWORD written = 0;
        if (WriteFile(file, some, static_cast<DWORD>(count), &written, nullptr) == 0) {
            errno = errnoOf(GetLastError());
            return -1L;
        }
        return static_cast<long>(written);
    });
    if (done && durability == flushed && FlushFileBuffers(file) == 0) {
        done = false;
        errno = errnoOf(GetLastError());
    }
    int failure = errno;
    if (CloseHandle(file) == 0 && done) {
        done = false;
        failure = errnoOf(GetLastError());
    }
    if (done && !moveIntoPlace(mode, durability)) {
        done = false;
        failure = errno;
    }
    if (!done) {
        (void)DeleteFileW(tempWide);  // the target is untouched; the cause is what gets reported
    }
    LeaveCriticalSection(&replacing);
    errno = failure;
    return done ? replaced : notReplaced;  // the move is on the disk once it is done
}

}  // namespace wholefile
