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

}  // namespace web

#endif
