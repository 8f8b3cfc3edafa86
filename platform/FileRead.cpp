#include "platform/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

FileRead outcome(FileRead::Outcome kind, int error = 0) {
    FileRead result;
    result.outcome = kind;
    result.error = error;
    return result;
}

}  // namespace

FileRead readRegularFile(const std::string& path, std::size_t largest) {
    // A socket cannot be opened at all and a FIFO only waits for a writer: ask first.
    struct stat seen {};
    if (stat(path.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
        return outcome(FileRead::Outcome::NotRegular);
    }
    // O_NONBLOCK, so that what took the name's place since is opened without waiting.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return outcome(FileRead::Outcome::CannotOpen, errno);
    }
    FileRead result;
    if (fstat(descriptor, &seen) != 0) {
        result = outcome(FileRead::Outcome::CannotRead, errno);
    } else if (!S_ISREG(seen.st_mode)) {
        result = outcome(FileRead::Outcome::NotRegular);
    } else if (static_cast<unsigned long long>(seen.st_size) > largest) {
        result = outcome(FileRead::Outcome::TooLarge);
    } else {
        result.outcome = FileRead::Outcome::Read;
        // Room for one byte more than the file holds, so that its end is seen in one pass; a
        // file growing meanwhile is read on up to one byte past the limit.
        result.bytes.resize(std::min(static_cast<std::size_t>(seen.st_size), largest) + 1);
        std::size_t filled = 0;
        while (true) {
            if (filled == result.bytes.size()) {
                if (filled > largest) {
                    break;
                }
                result.bytes.resize(std::min(2 * filled, largest + 1));
            }
            const ssize_t got =
                ::read(descriptor, result.bytes.data() + filled, result.bytes.size() - filled);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                result = outcome(FileRead::Outcome::CannotRead, errno);
                break;
            }
            if (got == 0) {
                break;
            }
            filled += static_cast<std::size_t>(got);
        }
        if (result.outcome == FileRead::Outcome::Read) {
            result.bytes.resize(filled);
            if (filled > largest) {
                result = outcome(FileRead::Outcome::TooLarge);
            }
        }
    }
    close(descriptor);
    return result;
}

}  // namespace platform
