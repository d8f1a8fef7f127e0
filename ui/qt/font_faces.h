#pragma once
// The faces the viewer's fonts ask for, as CP932 names (the form FontRequest carries).
// Defined in a file of their own, compiled with CP932 literals, because Qt's files are not.

extern const char ROW_FACE_NAME[];      // served by Liberation Mono
extern const char HEADING_FACE_NAME[];  // served by IPAMincho
