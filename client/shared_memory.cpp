/*
 * Owns a memfd and its one shared mapping: create makes it empty, a single successful map gives it
 * its size, and the destructor releases both.
 */
#include "client/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

std::shared_ptr<SharedMemory> SharedMemory::create(const char* name) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    std::shared_ptr<SharedMemory> memory(new SharedMemory);
    memory->fd_ = fd;
    return memory;
}

SharedMemory::~SharedMemory() {
    if (base_ != nullptr) ::munmap(base_, size_);
    if (fd_ >= 0) ::close(fd_);
}

bool SharedMemory::map(size_t size) {
    if (base_ != nullptr || size == 0) return false;
    // Sizing must precede sealing, as F_SEAL_GROW would refuse the ftruncate. F_SEAL_SEAL then
    // fixes the set of seals.
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 ||
        ::fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return false;
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (base == MAP_FAILED) return false;
    base_ = static_cast<char*>(base);
    size_ = size;
    return true;
}
