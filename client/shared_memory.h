#pragma once
// Memory that a reader process writes in place: a memfd, mapped shared here. It is sized
// once and sealed at that size before any reader gets it, so that a reader can neither
// shrink it under this process's mapping (a SIGBUS at the next read) nor grow it.
// Taking it costs no resident memory; pages come as they are written.

#include <cstddef>
#include <memory>

class SharedMemory {
public:
    // An empty memfd; null when none can be made.
    static std::shared_ptr<SharedMemory> create(const char* name);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Sizes, seals and maps it, once: false when it cannot.
    bool map(size_t size);
    int fd() const { return fd_; }
    char* base() const { return base_; }
    size_t size() const { return size_; }

private:
    SharedMemory() = default;
    int fd_ = -1;
    char* base_ = nullptr;
    size_t size_ = 0;
};
