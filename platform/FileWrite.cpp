#include "platform/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct Temporary {
    std::string named;  // as the caller named it, for the messages
    std::string path;   // the file put in place: a link's target when the path named a link
    std::string temporary;
    std::string_view bytes;
    bool hadOld = false;
    struct stat old {};
};

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool fail(WriteFailure& failure, const std::string& path, std::string reason) {
    failure.path = path;
    failure.reason = std::move(reason);
    return false;
}

bool failWith(WriteFailure& failure, const std::string& path, int error) {
    return fail(failure, path, std::strerror(error));
}

// Where the new file goes, and what is there now. A link is followed, as an editor saving
// through it would, so that the link stays and its target is replaced.
bool findTarget(const std::string& path, Temporary& target, WriteFailure& failure) {
    if (path.empty() || path.back() == '/') {
        return failWith(failure, path, path.empty() ? ENOENT : EISDIR);
    }
    target.named = path;
    target.path = path;
    struct stat seen {};
    if (lstat(path.c_str(), &seen) != 0) {
        return errno == ENOENT ? true : failWith(failure, path, errno);
    }
    if (S_ISLNK(seen.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) == nullptr) {
            // A link to nothing yet: the link itself is replaced.
            return errno == ENOENT ? true : failWith(failure, path, errno);
        }
        target.path = resolved;
        if (stat(resolved, &seen) != 0) {
            return failWith(failure, path, errno);
        }
    }
    if (S_ISDIR(seen.st_mode)) {
        return failWith(failure, path, EISDIR);
    }
    if (!S_ISREG(seen.st_mode)) {
        return fail(failure, path, "not a regular file");
    }
    target.hadOld = true;
    target.old = seen;
    return true;
}

long long millisecondsOf(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// The new file's time, later than the old one's even within the same millisecond.
bool stampAfterOld(int descriptor, const Temporary& target) {
    struct stat now {};
    if (fstat(descriptor, &now) != 0) {
        return false;
    }
    if (!target.hadOld || millisecondsOf(now.st_mtim) > millisecondsOf(target.old.st_mtim)) {
        return true;
    }
    const long long later = millisecondsOf(target.old.st_mtim) + 1;
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(later / 1000), (later % 1000) * 1000000}};
    return futimens(descriptor, times) == 0;
}

// A name of this process's own beside the file; an old temporary left by a killed save of an
// earlier process with the same id is passed over.
int createTemporary(Temporary& target) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = folderOf(target.path);
    const std::string base = target.path.substr(target.path.rfind('/') + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        target.temporary = folder + "/." + base + "." + std::to_string(getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)) + ".tmp";
        const int descriptor = open(target.temporary.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The temporary, complete and on the disk. On failure it is removed.
bool writeTemporary(Temporary& target, WriteFailure& failure) {
    const int descriptor = createTemporary(target);
    if (descriptor < 0) {
        target.temporary.clear();
        return failWith(failure, target.named, errno);
    }
    bool ok = true;
    int error = 0;
    std::string reason;
    if (target.hadOld && fchmod(descriptor, target.old.st_mode & 07777) != 0) {
        ok = false;
        error = errno;
    }
    if (ok && !writeAll(descriptor, target.bytes)) {
        ok = false;
        error = errno;
    }
    if (ok && !stampAfterOld(descriptor, target)) {
        ok = false;
        error = errno;
    }
    if (ok && fsync(descriptor) != 0) {
        ok = false;
        error = errno;
    }
    struct stat written {};
    if (ok && fstat(descriptor, &written) != 0) {
        ok = false;
        error = errno;
    }
    if (ok && written.st_size != static_cast<off_t>(target.bytes.size())) {
        ok = false;
        reason = "the disk kept " + std::to_string(written.st_size) + " of " +
                 std::to_string(target.bytes.size()) + " bytes";
    }
    if (close(descriptor) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(target.temporary.c_str());
        target.temporary.clear();
        return reason.empty() ? failWith(failure, target.named, error)
                              : fail(failure, target.named, reason);
    }
    return true;
}

void removeTemporaries(const std::vector<Temporary>& targets) {
    for (const Temporary& target : targets) {
        if (!target.temporary.empty()) {
            unlink(target.temporary.c_str());
        }
    }
}

// So that the renames survive a power cut, not only the files' contents. A file system that
// cannot sync a folder (EINVAL) keeps its entries by other means.
bool syncFolder(const std::string& folder, int& error) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        error = errno;
        return false;
    }
    const bool synced = fsync(descriptor) == 0 || errno == EINVAL || errno == EROFS;
    error = errno;
    close(descriptor);
    return synced;
}

}  // namespace

bool replaceFiles(std::span<const NewFile> files, WriteFailure& failure) {
    std::vector<Temporary> targets(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        targets[i].bytes = files[i].bytes;
        if (!findTarget(files[i].path, targets[i], failure)) {
            return false;
        }
    }
    for (Temporary& target : targets) {
        if (!writeTemporary(target, failure)) {
            removeTemporaries(targets);
            return false;
        }
    }
    // Renames within one folder fail only when the folder itself changed under us; the files
    // renamed by then stay new.
    for (Temporary& target : targets) {
        if (rename(target.temporary.c_str(), target.path.c_str()) != 0) {
            const int error = errno;
            removeTemporaries(targets);
            return failWith(failure, target.named, error);
        }
        target.temporary.clear();
    }
    std::set<std::string> folders;
    for (const Temporary& target : targets) {
        folders.insert(folderOf(target.path));
    }
    for (const std::string& folder : folders) {
        int error = 0;
        if (!syncFolder(folder, error)) {
            return fail(failure, files.front().path,
                        std::string("written, but its folder could not be synced (") +
                            std::strerror(error) + ")");
        }
    }
    return true;
}

bool replaceFile(const std::string& path, std::string_view bytes, WriteFailure& failure) {
    const NewFile file{path, bytes};
    return replaceFiles(std::span<const NewFile>(&file, 1), failure);
}

}  // namespace platform
