#pragma once
// Writes a text to disk with CR LF line ends, as safely as the target allows.

#include <string>
#include <string_view>

// Every "\n" becomes "\r\n"; nothing else changes. The save succeeds exactly where opening
// `path` for writing would: the target is opened as any program opens it (permissions,
// protected links, a dangling link creates its target, a FIFO without a reader fails).
// A regular file of the user's own with one name, in a folder the user may write, is
// replaced whole by a rename, keeping its permission bits and group; any other target is
// written in place through the open descriptor, its space reserved first.
// 0 when the whole text is written, 1 on any failure. On failure no temporary file is left,
// a file this call created is removed, and a replaced file is unchanged.
int write_text_file(const std::string& path, std::string_view text);

// The same bytes, for a stream such as standard output: 0 or 1.
int write_crlf(int fd, std::string_view text);

// Whether both paths name one existing file (the same device and inode, links followed).
bool same_file(const std::string& a, const std::string& b);
