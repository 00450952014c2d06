/* For the tests under wine: holds a file open the way a Windows program that has it in use
 * does, sharing it with no one, for a while. Usage: holdfile FILE MARKER MILLISECONDS. Once the
 * file is open it creates MARKER, so that a test knows the file is now busy, and after the
 * time closes the file and ends 0; 2 when the file cannot be opened. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char **argv) {
    HANDLE file;
    FILE *marker;
    if (argc != 4) {
        return 2;
    }
    file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return 2;
    }
    marker = fopen(argv[2], "w");
    if (marker == NULL || fclose(marker) != 0) {
        return 2;
    }
    Sleep((DWORD)atoi(argv[3]));
    CloseHandle(file);
    return 0;
}
