#pragma once

#include <cstddef>
#include <string>

// Reading a file the user named, in a way that can never wait: a FIFO, a device or a socket is
// refused before it is opened for reading (and again after, should the name have changed in
// between), and a file larger than the caller allows is refused before a byte of it is read.
namespace platform {

struct FileRead {
    enum class Outcome { Read, CannotOpen, NotRegular, TooLarge, CannotRead };
    Outcome outcome = Outcome::CannotOpen;
    std::string bytes;  // when Read
    int error = 0;      // errno, when CannotOpen or CannotRead
};

// Any thread but the audio thread.
FileRead readRegularFile(const std::string& path, std::size_t largest);

}  // namespace platform
