// Which bitmaps the packer packs, under which record numbers, in which order.
#ifndef QJBMP_INPUTS_H
#define QJBMP_INPUTS_H

#include <string>
#include <vector>

// Input is one bitmap to pack: its record number, the file and how the user named it.
struct Input {
    std::string number;  // 0 to 7 decimal digits
    std::string path;    // the file to read
    std::string given;   // how the user named it, for diagnostics: the operand or the path
};

// parseOperand turns one operand into an input: NUMBER=PATH gives NUMBER to PATH, and a path
// whose file name is qjbmp<number>.bmp (or .png or .gif) gives that number. Returns false with
// the reason in why for any other operand.
bool parseOperand(const std::string &operand, Input *input, std::string *why);

// listBitmapFolder collects every bitmap in the folder qjimg that the unpacker could have
// written, ordered by the number's value, then its length, the empty number first. Names that
// look like a bitmap's but are not one, and bitmap names that are not regular files (symbolic
// links among them, whatever they lead to), are told on standard error and skipped. Returns
// false with the reason in why when the folder cannot be listed.
bool listBitmapFolder(std::vector<Input> *inputs, std::string *why);

#endif
