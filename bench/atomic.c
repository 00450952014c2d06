/* The floor for unpacking safely: reads QJbmp.dat whole and writes each record's bitmap the
 * way a careful C program would, with as few calls as it can (a look at the old file, whose
 * mode the new one keeps, one exclusive create of a temporary file of its own, one write, one
 * close, one rename), checking nothing else. Assumes well-formed records. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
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
        snprintf(path, sizeof path, "./qjimg/qjbmp%s.bmp", number);
        snprintf(temp, sizeof temp, "./qjimg/.qjbmp-%ld-%d.tmp", pid, ++count);
        struct stat old;
        mode_t mode = lstat(path, &old) == 0 ? old.st_mode & 0777 : 0666;
        int out = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (out < 0 || write(out, bytes, sizeof bytes) != (ssize_t)sizeof bytes || close(out) != 0 ||
            rename(temp, path) != 0) {
            return 3;
        }
    }
    return 0;
}
