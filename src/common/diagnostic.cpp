#include "diagnostic.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "messages.h"

namespace {

constexpr int lineMax = 2048;  // the longest line written, its line end included
constexpr char cutStr[] = "...";

// Whether bytes past ASCII are shown as themselves: in a translated text they are its
// characters, and names are shown in the same character set; in English every such byte is
// shown by its value.
bool keepHighBytes;

// How many bytes a byte takes as shown: printable ASCII (and, translated, any byte past it) as
// itself, anything else as \xNN.
int shownWidth(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte < 0x7f) || (keepHighBytes && byte >= 0x80) ? 1 : 4;
}

int shownLength(const char *text, int length) {
    int shown = 0;
    for (int i = 0; i < length; i++) {
        shown += shownWidth(text[i]);
    }
    return shown;
}

// Appends length bytes of text to the line as shown; the caller has made room.
void append(char *line, int *at, const char *text, int length) {
    for (int i = 0; i < length; i++) {
        if (shownWidth(text[i]) == 1) {
            line[(*at)++] = text[i];
        } else {
            *at += std::snprintf(line + *at, 5, "\\x%02x", static_cast<unsigned char>(text[i]));
        }
    }
}

// Writes "program: [name[place]: ]reason" and the line end, place being what follows the name
// (":LINE:COLUMN", or nothing). A name too long for the line keeps its start and its end
// around "..."; the reason is cut only when it alone fills the line.
void writeLine(const char *name, const char *reason, const char *place = "") {
    keepHighBytes = translating();
    char line[lineMax];
    int at = std::snprintf(line, 64, "%s: ", programName);
    int reasonLength = static_cast<int>(std::strlen(reason));
    if (name != nullptr) {
        const int nameLength = static_cast<int>(std::strlen(name));
        const int placeLength = static_cast<int>(std::strlen(place));
        const int room = lineMax - at - placeLength - 2 - shownLength(reason, reasonLength) - 1;
        if (shownLength(name, nameLength) <= room) {
            append(line, &at, name, nameLength);
        } else {
            const int half = (room - static_cast<int>(sizeof cutStr - 1)) / 2;  // negative: no room at all
            int head = 0;
            for (int shown = 0; head < nameLength && shown + shownWidth(name[head]) <= half; head++) {
                shown += shownWidth(name[head]);
            }
            int tail = nameLength;
            for (int shown = 0; tail > head && shown + shownWidth(name[tail - 1]) <= half; tail--) {
                shown += shownWidth(name[tail - 1]);
            }
            append(line, &at, name, head);
            append(line, &at, cutStr, sizeof cutStr - 1);
            append(line, &at, name + tail, nameLength - tail);
        }
        append(line, &at, place, placeLength);
        append(line, &at, ": ", 2);
    }
    while (at + shownLength(reason, reasonLength) + 1 > lineMax) {
        reasonLength--;  // only a reason of some thousand bytes
    }
    append(line, &at, reason, reasonLength);
    line[at++] = '\n';
    tellLine(line, at);
}

}  // namespace

void tellLine(const char *line, int length) {
#ifdef _WIN32
    (void)writeText(stderr, line, length);  // nothing to do if this fails
#else
    (void)std::fwrite(line, 1, static_cast<unsigned>(length), stderr);
#endif
}

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, so the format attribute checks every call
void complain(const char *format, ...) {
    char message[lineMax];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    writeLine(nullptr, message);
}

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, so the format attribute checks every call
void complainAbout(const char *name, const char *format, ...) {
    char reason[512];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    writeLine(name, reason);
}

void complainAt(const char *name, int line, int column, const char *reason) {
    char place[32];
    (void)std::snprintf(place, sizeof place, ":%d:%d", line, column);
    writeLine(name, reason, place);
}

void complainErrno(const char *name, const char *note) {
    const int error = errno;
    (void)translating();  // the user's locale first, so that the reason is in its language too
    const char *reason = systemReason(error);
    if (note == nullptr) {
        complainAbout(name, "%s", reason);
    } else {
        complainAbout(name, "%s (%s)", reason, note);
    }
}
