#ifndef QUILLONFILE_CHECK_CONSOLE_H
#define QUILLONFILE_CHECK_CONSOLE_H

#include <string>

// The checker's text meets the host: a file per host, console_posix.cpp and
// console_windows.cpp.

// Writes UTF-8 `text` to standard output when it is a console that takes
// text other than as bytes (a Windows console, given wide characters, so
// that it shows right whatever its code page); sets `written` to whether
// all of it was, errno telling why not. False when standard output is no
// such console and the text must go through the stream as bytes.
bool writeToConsole(const std::string& text, bool& written);

#endif
