#include "clips/ClipExport.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clips/ClipStoreError.h"

namespace clips {

namespace {

// Tries of a fresh name before giving up: each clashes only with a file already there.
constexpr int kNameAttempts = 100;

[[noreturn]] void throwCannotCreate(const std::string& fileName, int error) {
    throw ClipStoreError::cannotCreate(absolutePath(fileName), std::strerror(error));
}

// ".<name>.XXXXXX" in the folder of `fileName`, with six random letters or digits.
std::string siblingName(const std::string& fileName, std::mt19937& random) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t slash = fileName.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    std::string name = fileName.substr(0, base) + '.' + fileName.substr(base) + '.';
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int i = 0; i < 6; ++i)
        name += kLetters[pick(random)];
    return name;
}

// Our new file until it has taken the target's name: removed when it goes out of scope before then.
class PendingFile {
public:
    // Creates the file beside `fileName`; throws cannotCreate for `fileName` when it cannot.
    explicit PendingFile(const std::string& fileName) {
        std::random_device seed;
        std::mt19937 random(seed());
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string path = siblingName(fileName, random);
            // O_EXCL: a file of our own, never whatever someone put at that name (O_EXCL also refuses a
            // symbolic link there; O_NOFOLLOW says so again).
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0) {
                m_file = ExportedFile(fd);
                m_path = std::move(path);
                return;
            }
            if (errno != EEXIST)
                throwCannotCreate(fileName, errno);
        }
        throwCannotCreate(fileName, EEXIST);
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() {
        if (!m_file)
            return;
        // Only if the name still holds our file: in a folder others may write to it could have been
        // replaced meanwhile, and their file is not ours to remove.
        struct stat ours {};
        struct stat named {};
        if (::fstat(m_file.get(), &ours) == 0 && ::lstat(m_path.c_str(), &named) == 0 &&
            ours.st_dev == named.st_dev && ours.st_ino == named.st_ino)
            ::unlink(m_path.c_str());
    }

    int fd() const { return m_file.get(); }

    // Moves the file over `fileName` and hands its descriptor over; throws cannotCreate for `fileName`
    // when the name cannot be taken (the file is then removed by the destructor).
    ExportedFile renameOver(const std::string& fileName) {
        if (::rename(m_path.c_str(), fileName.c_str()) != 0)
            throwCannotCreate(fileName, errno);
        return std::move(m_file);
    }

private:
    ExportedFile m_file;
    std::string m_path;
};

} // namespace

std::string absolutePath(const std::string& fileName) {
    if (fileName.starts_with('/'))
        return fileName;
    std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    if (!folder)
        return fileName;
    std::string path(folder.get());
    if (!path.ends_with('/'))
        path += '/';
    return path + fileName;
}

ExportedFile exportToFile(std::span<const std::byte> bytes, const std::string& fileName) {
    PendingFile file(fileName);
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.fd(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw ClipStoreError::writeFailed();
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return file.renameOver(fileName);
}

} // namespace clips
