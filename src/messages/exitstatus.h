// The exit statuses every program ends with. Each program's man page says what they mean for
// it; the numbers are the same across all of them.
#ifndef QJBMP_EXITSTATUS_H
#define QJBMP_EXITSTATUS_H

enum ExitStatus {
    exitDone = 0,
    // An input cannot be opened or read; for the unpacker, the data file cannot be opened.
    exitUnreadable = 1,
    // Bad usage or input (for the unpacker, a data file that is unreadable or not a run of
    // records); nothing written.
    exitRefused = 2,
    // The output could not be written, and an earlier file is as it was (the unpacker's bitmap
    // files written before it are whole); or it was written but its folder could not be
    // flushed, which the diagnostic says.
    exitWriteFailed = 3,
};

#endif
