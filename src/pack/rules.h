// What the packer takes and refuses, and the text it makes: for qjbmp-pack and for the web
// page, which packs by the same rules with the same messages.
#ifndef QJBMP_RULES_H
#define QJBMP_RULES_H

#include <string>
#include <vector>

// bitmapOfFile makes a file's bytes a record's bitmap: a file of exactly 246 bytes as it stands
// unless it is a PNG or GIF picture (takenAsItStands says which); any other converted as a
// picture. Returns false with the reason in why.
bool bitmapOfFile(const unsigned char *file, int size, unsigned char *bitmap, std::string *why);

// asItStandsWarning is what to tell of a file that bitmapOfFile takes as it stands though it is
// no 16x16 16-colour bitmap (a record may hold any 246 bytes); empty for any other file.
std::string asItStandsWarning(const unsigned char *file, int size);

// findRepeatedNumber returns the index of a number that repeats an earlier one (and that
// earlier one's index in *first), or -1 when every number is different.
int findRepeatedNumber(const std::vector<std::string> &numbers, int *first);

// repeatedNumberReason says why two inputs (named as the user gave them) may not both give the
// record number.
std::string repeatedNumberReason(const std::string &first, const std::string &second,
                                 const std::string &number);

// noRecordsReason says why no data file is made of no records at all.
std::string noRecordsReason();

// sizeReason says why records with these numbers do not fit into a data file; empty when they
// do.
std::string sizeReason(const std::vector<std::string> &numbers);

// packText makes the data file's text for the records (their numbers, and their bitmaps one
// after the other), each ending with LF or with crlf CR LF, and checked with the unpacker's own
// code. Returns false with the reason in why when the text would be refused.
bool packText(const std::vector<std::string> &numbers, const unsigned char *bitmaps, bool crlf,
              std::string *text, std::string *why);

#endif
