#include "diagnostic.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hidden-characters.h"
#include "messages.h"

namespace {

constexpr int lineMax = 2048;  // the longest line written, its line end included
constexpr char cutStr[] = "...";

// showUtf8 tells whether characters past ASCII are shown as themselves: where the text written
// is UTF-8 (a UTF-8 locale, Windows), a name's valid UTF-8 is; elsewhere every byte past ASCII
// is shown by its value, as the terminal's character set is not known.
bool showUtf8;

// hidden tells whether a character is one that a reader cannot see or that changes the text around
// it (see hidden-characters.h: the C1 controls, the marks and overrides of writing direction, the
// invisible spaces, joiners and fillers, the tags, the private-use characters, the noncharacters).
// Such a character is shown by the values of its bytes, as a control character is.
bool hidden(unsigned long code) {
    constexpr int count = sizeof hiddenRanges / sizeof hiddenRanges[0];
    int low = 0;
    int high = count;
    while (low < high) {  // the first range that does not end before code
        const int middle = low + (high - low) / 2;
        if (hiddenRanges[middle].last < code) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < count && hiddenRanges[low].first <= code;
}

// characterLength is the length of the character that text (of length bytes, at least 1)
// starts with when it is well-formed UTF-8 (the shortest form, no surrogate, at most U+10FFFF)
// past ASCII and not hidden, else 0.
int characterLength(const char *text, int length) {
    const auto lead = static_cast<unsigned char>(text[0]);
    int bytes = 0;
    unsigned long code = 0;
    unsigned long least = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        bytes = 2, code = lead & 0x1fu, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        bytes = 3, code = lead & 0x0fu, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        bytes = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (bytes > length) {
        return 0;
    }
    for (int i = 1; i < bytes; i++) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xc0u) != 0x80) {
            return 0;
        }
        code = code << 6 | (next & 0x3fu);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || hidden(code)) {
        return 0;
    }
    return bytes;
}

// Unit is what text (of length bytes, at least 1) starts with, as shown: printable ASCII, or in
// UTF-8 a character shown as itself, taking its own bytes; any other byte alone, taking 4
// (\xNN).
struct Unit {
    int bytes;
    int shown;
};

Unit unitAt(const char *text, int length) {
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte >= 0x20 && byte < 0x7f) {
        return {1, 1};
    }
    const int character = showUtf8 ? characterLength(text, length) : 0;
    return character > 0 ? Unit{character, character} : Unit{1, 4};
}

int shownLength(const char *text, int length) {
    int shown = 0;
    for (int i = 0; i < length;) {
        const Unit unit = unitAt(text + i, length - i);
        shown += unit.shown;
        i += unit.bytes;
    }
    return shown;
}

// append appends length bytes of text to the line as shown; the caller has made room.
void append(char *line, int *at, const char *text, int length) {
    for (int i = 0; i < length;) {
        const Unit unit = unitAt(text + i, length - i);
        if (unit.shown == unit.bytes) {
            std::memcpy(line + *at, text + i, static_cast<unsigned>(unit.bytes));
            *at += unit.bytes;
        } else {
            *at += std::snprintf(line + *at, 5, "\\x%02x", static_cast<unsigned char>(text[i]));
        }
        i += unit.bytes;
    }
}

// writeLine writes "program: [name[place]: ]reason" and the line end, place being what follows
// the name (":LINE:COLUMN", or nothing). A name too long for the line keeps its start and its
// end around "..."; the reason is cut only when it alone fills the line.
void writeLine(const char *name, const char *reason, const char *place = "") {
    showUtf8 = writesUtf8();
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
            for (int shown = 0; head < nameLength;) {
                const Unit unit = unitAt(name + head, nameLength - head);
                if (shown + unit.shown > half) {
                    break;
                }
                shown += unit.shown;
                head += unit.bytes;
            }
            // The end: from the first whole character after which the rest fits.
            int tail = head;
            for (int rest = shownLength(name + head, nameLength - head); tail < nameLength && rest > half;) {
                const Unit unit = unitAt(name + tail, nameLength - tail);
                rest -= unit.shown;
                tail += unit.bytes;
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
