// Error reporting: the check after file operations, the table of I/O error texts, the
// error-box prompt, the heap-error handler, the full-catalogue message and the write test.
#pragma once

#include <cstddef>
#include <string>

namespace vexa::console {

// Takes the pending I/O result of the DOS layer (leaving 0 pending). When it is not 0: the
// error box with the code's text and "  Press any key to continue", a key, the screen back,
// and true. When it is 0: nothing is shown and the result is false.
bool IoFailed();

// The text of an I/O result code; a code the table does not list gives "Unknown Error #"
// and the code in decimal.
std::string IoErrorText(int code);

// Writes the code's text at the cursor and ends the line.
void ShowIoError(int code);

// Writes "  Press any key to continue" at the cursor, waits for one key (a key without a
// character is taken whole), sets the window to the work area (columns 2-79, rows 6-23) and
// puts back the screen saved by OpenErrorBox. The text colours stay.
void PressAnyKey();

// The record heap calls this when it cannot meet a request of `size` bytes, and then yields
// nothing to its caller itself: shows the three heap-error lines in the error box and waits
// for a key. Nothing is freed, nothing is retried.
void HeapErrorHandler(std::size_t size);

// The full-catalogue message in the error box; it takes two keys before the screen returns.
void ShowIndexError();

// The write test: true when a scratch file can be created, closed and erased again in the
// current directory of the current drive. The file is "zyxwkzjq.q9z", or while that name is
// taken the next of a few like it; it is created exclusively, so no file already there (a
// link, a hard link to a file elsewhere) is ever opened, emptied or erased, and only the file
// the test made is erased. When every name is taken, the directory's permissions and mount
// decide without a file being made. Takes its own I/O results at once
// and shows nothing; a code that was pending before the test is pending again afterwards, and
// no other is left.
bool DiskWritable();

}  // namespace vexa::console
