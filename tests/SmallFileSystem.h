#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// A small tmpfs of the test's own, mounted over a folder in a mount namespace of the calling
// thread's own (and of the processes it starts), so that nothing stays mounted on the machine
// and no other process sees it. It can be filled to its last byte, as a full disk is. Needs
// root, as CI has; ready() is false otherwise and why() says so, for GTEST_SKIP. Main thread:
// the namespace is the calling thread's.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(std::string folder, std::size_t bytes = 256 * 1024)
        : folder_(std::move(folder)) {
        if (geteuid() != 0) {
            why_ = "mounting a small file system to fill needs root (CI runs the tests as root)";
            return;
        }
        mkdir(folder_.c_str(), 0755);
        // Private, so that the mount made next never reaches the machine's own namespace.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_ = std::string("no mount namespace of the test's own: ") + std::strerror(errno);
            return;
        }
        const std::string options = "size=" + std::to_string(bytes);
        if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("no tmpfs could be mounted: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallFileSystem() {
        if (mounted_) {
            umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool ready() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& folder() const { return folder_; }

    // Fills the rest with files of a page each, and the last page's bytes with one more.
    bool fill() {
        mkdir(fillerFolder().c_str(), 0755);
        const std::string page(4096, 'f');
        while (true) {
            const std::string name = fillerFolder() + "/" + std::to_string(fillers_.size());
            const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (descriptor < 0) {
                return errno == ENOSPC;
            }
            fillers_.push_back(name);
            const ssize_t written = write(descriptor, page.data(), page.size());
            close(descriptor);
            if (written != static_cast<ssize_t>(page.size())) {
                return written >= 0 || errno == ENOSPC;
            }
        }
    }
    // Room for one small file again.
    void freePage() {
        if (!fillers_.empty()) {
            unlink(fillers_.front().c_str());
            fillers_.erase(fillers_.begin());
        }
    }

    // All the room back.
    void unfill() {
        while (!fillers_.empty()) {
            freePage();
        }
    }

  private:
    std::string fillerFolder() const { return folder_ + "/.filler"; }

    std::string folder_;
    std::string why_;
    bool mounted_ = false;
    std::vector<std::string> fillers_;
};

// A file's bytes, for checking that one stayed as it was.
inline std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every name in a folder, hidden ones too, so that a temporary left behind is seen.
inline std::vector<std::string> namesIn(const std::string& folder, const std::string& skip = "") {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != skip) {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}
