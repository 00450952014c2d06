/* The floor for unpacking safely: reads QJbmp.dat whole and writes each record's bitmap the
 * way a careful C program would, with as few calls as it can (a look at the old file, whose
 * mode the new one keeps, and at the names of its extended attributes, as an old file with an
 * ACL or attributes keeps them (these have none to copy), one exclusive create of a temporary file of its own, one write, one
 * close, one rename, each relative to the folder opened once), checking nothing else. The
 * temporary names are the tools' own: .qjbmp-<process id>-<random part>-<n>.tmp, the random
 * part 8 characters of 0-9 and a-v drawn once per run. Assumes well-formed records. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

static char text[32770];

static int digit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

int main(void) {
    int in = open("QJbmp.dat", O_RDONLY);
    if (in < 0) {
        return 1;
    }
    ssize_t length = read(in, text, sizeof text);
    close(in);
    long pid = (long)getpid();
    unsigned char draw[8] = {0};
    if (getrandom(draw, sizeof draw, 0) != (ssize_t)sizeof draw) {
        return 3;
    }
    char randomPart[9];
    for (int k = 0; k < 8; k++) {
        randomPart[k] = "0123456789abcdefghijklmnopqrstuv"[draw[k] % 32];
    }
    randomPart[8] = '\0';
    int folder = open("qjimg", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return 3;
    }
    int count = 0;
    for (ssize_t pos = 0; pos < length;) {
        char number[8] = {0};
        int n = 0;
        while (text[pos] != ' ') {
            number[n++] = text[pos++];
        }
        pos++;
        unsigned char bytes[246];
        for (int k = 0; k < 246; k++, pos += 2) {
            bytes[k] = (unsigned char)(digit(text[pos]) << 4 | digit(text[pos + 1]));
        }
        pos++;
        char path[64], temp[64];
        snprintf(path, sizeof path, "qjbmp%s.bmp", number);
        snprintf(temp, sizeof temp, ".qjbmp-%ld-%s-%d.tmp", pid, randomPart, ++count);
        struct stat old;
        mode_t mode = 0666;
        if (fstatat(folder, path, &old, AT_SYMLINK_NOFOLLOW) == 0) {
            char byFolder[96], names[256];
            mode = old.st_mode & 0777;
            snprintf(byFolder, sizeof byFolder, "/proc/self/fd/%d/%s", folder, path);
            (void)llistxattr(byFolder, names, sizeof names); /* the bench's bitmaps have none to copy */
        }
        int out = openat(folder, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (out < 0 || write(out, bytes, sizeof bytes) != (ssize_t)sizeof bytes || close(out) != 0 ||
            renameat(folder, temp, folder, path) != 0) {
            return 3;
        }
    }
    close(folder);
    return 0;
}
