#ifndef QUILLONFILE_WEB_ZIP_NAME_H
#define QUILLONFILE_WEB_ZIP_NAME_H

#include <string>

namespace web {

// A host name's bytes (Shift_JIS, as the run creates the file) as the
// zip's UTF-8 name: each character decoded as the checker decodes it, and
// each byte that starts no character written as %XX, as are '%' itself, so
// that no two names meet and every name leads back to its bytes; '\'
// and ':', which a zip reader could take for a way out of its folder; the
// control characters and DEL, which unzip would drop; and a ';' that
// unzip would take for the start of a version number and drop with it.
std::string zipName(const std::string& bytes);

// The name the page saves entry `entry`'s bytes under, from the host
// name's bytes: its zip name, with each character a browser would change
// in the name of a file it saves (< > " | ? * / anywhere, and dots, spaces,
// '~' and the ideographic space at either end) written as %XX of its
// bytes too, so that the saved file's name still leads back to the
// entry's; a name the run cannot write at all (empty, "." or "..") by the
// entry's number.
std::string savedName(const std::string& bytes, int entry);

// An image's own name (UTF-8, as the page was handed the file) as the
// page's downloads take it, escaped as a member's saved name is: each
// character a browser would change there, and '%', as %XX of its UTF-8
// bytes.
std::string savedImageName(const std::string& name);

}  // namespace web

#endif
