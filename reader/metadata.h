#pragma once
// The reader's filter lets no call stat or test a path by name, so that the reader
// learns nothing of other files. Its libraries still ask about their own file by name
// (HDF5 lstat()s it on every open, libnetcdf stat()s it, a failed open is told apart
// with access()): this process's stat, lstat, fstat, fstatat and access answer the
// file given here from a descriptor of it, opened before the sandbox closes. Other paths
// go to the kernel as before, which refuses them once the filter is loaded.

// From now on `path` (kept, not copied) is answered from a descriptor opened now.
void answer_metadata_of(const char* path);
